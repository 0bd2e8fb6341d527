#pragma once

// The stored form of a ChatGPT connection and the checks its tokens pass before they are kept:
// the token endpoint's reply and the OpenID id token, verified against the service's published
// RSA keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Date.h"
#include "core/base/JsonValue.h"

namespace mirl {

struct ChatGPTCredentials {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::string idToken;
    Date expiresAt;
    std::vector<std::string> scopes;

    bool hasScope(std::string_view scope) const;
};

struct ChatGPTRegistration {
    std::string clientID;
    std::optional<std::string> subject;
    std::optional<std::string> email;
    std::optional<ChatGPTCredentials> credentials;
};

constexpr const char* chatGPTDirectScope = "chatgpt.tokens.use.direct";
constexpr const char* chatGPTInvokeScope = "resource.invoke";

// The keyring form: the fields in order, absent optionals left out, dates as seconds since 2001.
std::string encodeRegistration(const ChatGPTRegistration& registration);
// Throws JsonError for text that isn't JSON, and the sign-in verification text for a record
// that lacks a required field.
ChatGPTRegistration decodeRegistration(std::string_view json);

// Credentials from the token endpoint's reply; throws the verification text for a reply that
// lacks or mangles a field.
ChatGPTCredentials credentialsFromTokenResponse(const JsonValue& response,
                                                const std::optional<ChatGPTCredentials>& previous,
                                                const std::string& idToken, Date now);

// base64url with or without padding; none for text that doesn't decode.
std::optional<std::string> decodeBase64URL(std::string_view text);
std::string derEncoded(unsigned char tag, std::string_view content);
std::string derInteger(std::string_view bigEndian);
bool keyMatches(const JsonValue& key, const std::string& keyID);

struct ChatGPTIdentity {
    std::string subject;
    std::optional<std::string> email;
};

// The claims of an id token's payload, checked against the issuer, client, nonce and subject
// expected, with 5 seconds of clock leeway; throws the verification text.
ChatGPTIdentity validateIDTokenClaims(const JsonValue& claims, const std::string& issuer,
                                      const std::string& clientID, const std::optional<std::string>& nonce,
                                      const std::optional<std::string>& subject, Date now);
// An RS256 id token verified with the matching key of the key set, then its claims checked.
ChatGPTIdentity verifyIDToken(std::string_view token, std::string_view keySet, const std::string& issuer,
                              const std::string& clientID, const std::optional<std::string>& nonce,
                              const std::optional<std::string>& subject, Date now);

}  // namespace mirl
