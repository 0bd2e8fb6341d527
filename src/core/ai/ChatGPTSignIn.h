#pragma once

// The parts of the ChatGPT sign-in that need no network: the attempt's random secrets, the
// authorization page's address with its PKCE challenge, the check of the redirect that comes
// back, and the form bodies of the token requests.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Date.h"

namespace mirl {

class UserDefaults;

struct ChatGPTSignInAttempt {
    std::string state;
    std::string nonce;
    std::string verifier;
    Date created;

    // Fresh secrets, made at `now`; throws the verification text when the generator fails.
    static ChatGPTSignInAttempt make(Date now);
};

struct ChatGPTAuthorization {
    std::string code;
    std::string clientID;
};

constexpr const char* chatGPTPlaceholderClientID = "dynamic_agent_client";
constexpr const char* chatGPTScope =
    "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
constexpr const char* chatGPTSignInFailedMessage =
    "the ChatGPT sign-in couldn’t be verified. please try again.";
constexpr const char* chatGPTSignInDeclinedMessage =
    "ChatGPT sign-in was declined. you can connect again when you’re ready.";

// 32 random bytes in base64url without padding: 43 characters.
std::string randomURLSafeToken();
// The S256 challenge of a PKCE code verifier.
std::string pkceChallenge(std::string_view verifier);

// The installation's agent host id ("urn:uuid:" and a lower-case UUID), made once and kept in
// the settings.
std::string chatGPTHostID(UserDefaults& defaults);

// What the authorization page needs to know of the account's registration when the sign-in
// began: none for a first sign-in.
struct ChatGPTRegistrationHint {
    std::string clientID;
    // The id token of the registration's credentials, when it holds some.
    std::optional<std::string> idToken;
};

std::string chatGPTAuthorizationURL(const std::string& authOrigin, const std::string& apiBase,
                                    const ChatGPTSignInAttempt& attempt, const std::string& redirectURL,
                                    const std::string& hostID,
                                    const std::optional<ChatGPTRegistrationHint>& registration);

// The authorization in the browser's redirect (its request target), or the failure's text thrown.
ChatGPTAuthorization authorizationFromCallback(std::string_view target, const ChatGPTSignInAttempt& attempt,
                                               const std::optional<std::string>& registeredClientID,
                                               Date now);

// An "application/x-www-form-urlencoded" body, its fields sorted by name.
std::string formURLEncoded(const std::map<std::string, std::string>& fields);

}  // namespace mirl
