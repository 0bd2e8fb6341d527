// An id token and a key set as the authorization server might send them: verification either
// gives a subject or refuses with the sign-in's verification text (or a JSON error).
#include "FuzzSupport.h"
#include "core/ai/ChatGPTCredentials.h"
#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatProviders.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    // The first line is the token, the rest the key set.
    const std::size_t split = text.find('\n');
    const std::string token(text.substr(0, split));
    const std::string keys =
        split == std::string_view::npos ? std::string("{\"keys\":[]}") : std::string(text.substr(split + 1));
    try {
        ChatGPTIdentity identity =
            verifyIDToken(token, keys, "https://auth.example", "client", "nonce", std::nullopt, Date{0});
        fuzz::require(!identity.subject.empty());
    } catch (const ChatGPTFailure& failure) {
        fuzz::require(std::string(failure.what()) == chatGPTSignInFailedMessage);
    } catch (const JsonError&) {
    }
    return 0;
}
