// The request target of the browser's redirect after a ChatGPT sign-in: it is either refused
// with one of the sign-in's texts or gives a code and a usable client id.
#include "FuzzSupport.h"
#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatProviders.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    const ChatGPTSignInAttempt attempt{"state", "nonce", "verifier", Date{0}};
    for (const std::optional<std::string>& registered :
         {std::optional<std::string>(), std::optional<std::string>("app")}) {
        try {
            ChatGPTAuthorization authorization =
                authorizationFromCallback(text, attempt, registered, Date{1});
            fuzz::require(!authorization.code.empty() && authorization.code.size() <= 8191);
            fuzz::require(!authorization.clientID.empty() &&
                          authorization.clientID != chatGPTPlaceholderClientID);
            fuzz::require(!registered || authorization.clientID == *registered);
        } catch (const ChatGPTFailure& failure) {
            const std::string message = failure.what();
            fuzz::require(message == chatGPTSignInFailedMessage || message == chatGPTSignInDeclinedMessage);
        }
    }
    return 0;
}
