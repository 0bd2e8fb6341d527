// A request head that reaches the sign-in's loopback listener: it is answered 200 exactly when it
// carries an authorization, and the answer is always a whole response.
#include "FuzzSupport.h"
#include "core/ai/ChatGPTLoopback.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    const ChatGPTSignInAttempt attempt{"state", "nonce", "verifier", Date{0}};
    ChatGPTCallbackOutcome outcome = handleChatGPTCallback(text, 8080, attempt, std::nullopt, Date{1});
    fuzz::require((outcome.status == 200) == outcome.authorization.has_value());
    fuzz::require(!(outcome.authorization && outcome.error));
    const std::string response = chatGPTCallbackResponse(outcome.status);
    fuzz::require(response.find("\r\n\r\n") != std::string::npos);
    return 0;
}
