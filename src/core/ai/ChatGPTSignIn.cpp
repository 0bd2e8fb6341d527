/*
 * Builds the pieces of a browser sign-in that need no network, and checks what the browser brings
 * back. An attempt carries three random tokens and its start time. The authorization address sends
 * the state and nonce as they are and the verifier only as its hash. The redirect is then tested
 * against the same attempt, so the caller has to keep that attempt until the redirect arrives. A
 * failed check throws instead of returning a partial result, and what comes back is a code paired
 * with the client id it belongs to.
 */
#include "core/ai/ChatGPTSignIn.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/base/Base64.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/base/UserDefaults.h"
#include "core/base/Uuid.h"

namespace mirl {

namespace {

constexpr const char* hostIDKey = "mirl.chatgpt.hostID";
constexpr const char* hostIDPrefix = "urn:uuid:";
constexpr const char* callbackPath = "/auth/callback";
// In seconds since the attempt was made. The bound is exclusive: a redirect at 299 seconds passes,
// one at 300 is refused.
constexpr double maxRedirectAge = 300;
constexpr std::size_t maxCodeCharacters = 8191;
constexpr std::size_t maxClientIDCharacters = 255;

// Failed checks share this one text, so the message doesn't tell which of them failed.
[[noreturn]] void signInUnverified() { throw ChatGPTFailure::message(chatGPTSignInFailedMessage); }

// Swaps the two base64 characters that have a meaning in URLs and drops the padding. 32 bytes give
// 44 base64 characters, the last one "=", so 43 remain.
std::string base64URLText(std::string_view bytes) {
    std::string text = base64Encode(bytes);
    std::string out;
    for (char c : text) {
        if (c == '=') continue;
        out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

// Returns -1 for a character that is no hex digit; callers test for a negative value.
int queryHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded, a "+" kept; none for a broken escape or text that isn't UTF-8.
std::optional<std::string> decodedQueryPart(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape cut off by the end of the text counts as broken: "%4" leaves `low` at -1. For
        // "%2F" the digits are 2 and 15, giving 47, which is "/".
        int high = i + 1 < text.size() ? queryHexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? queryHexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // The loop's own step passes the "%"; this passes the two digits.
        i += 2;
    }
    // Checked once everything is decoded, since one character may span several escapes, as
    // "%C3%A9" does.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace

std::string randomURLSafeToken() {
    unsigned char bytes[32];
    // RAND_bytes reports success only with 1. On any other result the buffer can't be relied on as
    // random, so no token is made from it.
    if (RAND_bytes(bytes, sizeof bytes) != 1) signInUnverified();
    return base64URLText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Hashes the verifier's characters as they are, not the bytes they encode, because the server
// repeats the hash on the text it is sent later.
std::string pkceChallenge(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        signInUnverified();
    return base64URLText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

ChatGPTSignInAttempt ChatGPTSignInAttempt::make(Date now) {
    ChatGPTSignInAttempt attempt;
    attempt.state = randomURLSafeToken();
    attempt.nonce = randomURLSafeToken();
    attempt.verifier = randomURLSafeToken();
    attempt.created = now;
    return attempt;
}

// A stored value is reused only when it is a string with the expected prefix. Anything else is
// replaced by a new id, which is saved before it is returned.
std::string chatGPTHostID(UserDefaults& defaults) {
    if (auto stored = defaults.value(hostIDKey);
        stored && stored->isString() && stored->asString().starts_with(hostIDPrefix))
        return stored->asString();
    std::string made = hostIDPrefix + asciiLowercased(Uuid::make().toString());
    defaults.set(hostIDKey, JsonValue(made));
    return made;
}

std::string chatGPTAuthorizationURL(const std::string& authOrigin, const std::string& apiBase,
                                    const ChatGPTSignInAttempt& attempt, const std::string& redirectURL,
                                    const std::string& hostID,
                                    const std::optional<ChatGPTRegistrationHint>& registration) {
    // The map sorts the parameters by name, so the same inputs give the same address.
    std::map<std::string, std::string> query{
        {"client_id", registration ? registration->clientID : chatGPTPlaceholderClientID},
        {"ext_agent_host_id", hostID},
        {"response_type", "code"},
        {"redirect_uri", redirectURL},
        {"scope", chatGPTScope},
        {"resource", apiBase},
        {"state", attempt.state},
        {"nonce", attempt.nonce},
        {"code_challenge_method", "S256"},
        {"code_challenge", pkceChallenge(attempt.verifier)},
    };
    // A registration without an id token sends neither hint.
    if (!registration)
        query["agent_name_hint"] = "mirl";
    else if (registration->idToken)
        query["id_token_hint"] = *registration->idToken;
    // A query item keeps ":" and "/" and writes a space as "%20".
    std::string url = authOrigin + "/api/accounts/authorize?";
    bool first = true;
    for (const auto& item : query) {
        if (!first) url += '&';
        first = false;
        url += percentEncodeUnreserved(item.first) + "=";
        std::string_view value = item.second;
        while (true) {
            // Each round encodes the text up to the next ":" or "/", then copies that mark
            // unencoded. "a:b/c d" becomes "a", ":", "b", "/", "c%20d". With no mark left, the
            // rest is encoded and the loop ends.
            std::size_t mark = value.find_first_of(":/");
            url += percentEncodeUnreserved(value.substr(0, mark));
            if (mark == std::string_view::npos) break;
            url += value[mark];
            value.remove_prefix(mark + 1);
        }
    }
    return url;
}

ChatGPTAuthorization authorizationFromCallback(std::string_view target, const ChatGPTSignInAttempt& attempt,
                                               const std::optional<std::string>& registeredClientID,
                                               Date now) {
    // The order of the checks matters: age and path first, then the query's form, then the state,
    // and only after that the reported error, the code and the client id.
    if (now.secondsSince(attempt.created) >= maxRedirectAge) signInUnverified();
    const std::string prefix = std::string(callbackPath) + "?";
    if (!target.starts_with(prefix)) signInUnverified();
    std::string_view query = target.substr(prefix.size());
    // A fragment is no part of the query.
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    std::map<std::string, std::string> items;
    std::size_t start = 0;
    // With "<=", a trailing "&" still yields one last empty pair, stored under an empty name.
    // After the last pair `start` is one past the end, which stops the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        std::size_t equals = pair.find('=');
        auto name = decodedQueryPart(pair.substr(0, equals));
        // A name without "=" gets an empty value, so a bare "code" is refused below as an empty
        // code.
        auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                      : decodedQueryPart(pair.substr(equals + 1));
        if (!name || !value) signInUnverified();
        // A repeated name is refused rather than one of its values being picked: "state=a&state=b"
        // fails here.
        if (!items.emplace(*name, *value).second) signInUnverified();
        start = end + 1;
    }
    auto state = items.find("state");
    if (state == items.end() || state->second != attempt.state) signInUnverified();
    // Looked at only after the state matched, so the declined text appears just for a redirect
    // that belongs to this attempt.
    if (items.contains("error")) throw ChatGPTFailure::message(chatGPTSignInDeclinedMessage);
    auto code = items.find("code");
    if (code == items.end() || code->second.empty() || code->second.size() > maxCodeCharacters)
        signInUnverified();
    std::string clientID;
    auto given = items.find("client_id");
    // With a known registration the redirect may leave out the client id, but one that differs is
    // refused. On a first sign-in the redirect is the only source of the id, so it must be there.
    if (registeredClientID) {
        if (given != items.end() && given->second != *registeredClientID) signInUnverified();
        clientID = *registeredClientID;
    } else {
        if (given == items.end()) signInUnverified();
        clientID = given->second;
    }
    // The placeholder only stands in until a real id is assigned, so getting it back means no
    // registration took place.
    if (clientID.empty() || clientID == chatGPTPlaceholderClientID || clientID.size() > maxClientIDCharacters)
        signInUnverified();
    return {code->second, clientID};
}

std::string formURLEncoded(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& field : fields) {
        // An empty body marks the first field. Even a field with empty name and value writes "=",
        // so later fields do get their "&".
        if (!body.empty()) body += '&';
        body += percentEncodeUnreserved(field.first) + "=" + percentEncodeUnreserved(field.second);
    }
    return body;
}

}  // namespace mirl
