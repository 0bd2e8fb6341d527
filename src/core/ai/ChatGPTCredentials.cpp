/*
 * Checks what the sign-in service returns and converts the accepted result to and from its stored
 * JSON. An id token passes through verifyIDToken, which picks the key, verifies the signature and
 * only then hands the payload to the claim checks. credentialsFromTokenResponse stores the id
 * token it is given without checking it, so verification belongs before that call. Refusals made
 * here throw one shared message, while text that isn't JSON raises the parser's own error. No
 * state is kept: the current time, the expected values and earlier credentials all come from the
 * caller.
 */
#include "core/ai/ChatGPTCredentials.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatProviders.h"
#include "core/base/Base64.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

// Seconds of clock difference tolerated in either direction by the time claims.
constexpr double tokenClockLeeway = 5;
// Counted in bytes of the decoded modulus: 256 bytes are 2048 bits.
constexpr std::size_t tokenSmallestModulus = 256;

// Never returns, which is why callers can dereference a pointer or optional right after a failed
// check has called it.
[[noreturn]] void tokenUnverified() { throw ChatGPTFailure::message(chatGPTSignInFailedMessage); }

JsonValue tokenCredentialsValue(const ChatGPTCredentials& c) {
    JsonValue value = JsonValue::object();
    value["accessToken"] = c.accessToken;
    if (c.refreshToken) value["refreshToken"] = *c.refreshToken;
    value["idToken"] = c.idToken;
    value["expiresAt"] = c.expiresAt.secondsSinceReferenceDate;
    // Written even when empty, because decodeRegistration refuses credentials without a scopes
    // array.
    JsonValue scopes = JsonValue::array();
    for (const auto& scope : c.scopes) scopes.push_back(scope);
    value["scopes"] = std::move(scopes);
    return value;
}

// Only a missing or non-text member is refused here; an empty string passes.
const std::string& tokenRequiredString(const JsonValue& object, std::string_view key) {
    const std::string* text = stringMember(object, key);
    if (!text) tokenUnverified();
    return *text;
}

// Absent and null both read as none, but a value of another type refuses the whole record instead
// of being dropped.
std::optional<std::string> tokenOptionalString(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    if (!value || value->isNull()) return std::nullopt;
    if (!value->isString()) tokenUnverified();
    return value->asString();
}

std::vector<std::string> tokenSplitScopes(const std::string& text) {
    std::vector<std::string> scopes;
    std::size_t start = 0;
    // Runs of spaces yield no empty scopes: "a  b" gives "a" and "b". The last word ends at
    // text.size(), which moves start one past it and stops the loop.
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        if (space > start) scopes.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return scopes;
}

struct tokenKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct tokenDigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// OpenSSL reads an RSA public key as a DER sequence (tag 0x30) of two integers, modulus first, so
// the raw numbers are wrapped in that form before parsing.
bool tokenVerifyRS256(const std::string& modulus, const std::string& exponent, std::string_view message,
                      const std::string& signature) {
    const std::string der = derEncoded(0x30, derInteger(modulus) + derInteger(exponent));
    // d2i_PublicKey advances the pointer it is given, hence a separate variable; `der` must stay
    // alive until the call returns.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<EVP_PKEY, tokenKeyFree> key(
        d2i_PublicKey(EVP_PKEY_RSA, nullptr, &bytes, long(der.size())));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, tokenDigestFree> context(EVP_MD_CTX_new());
    if (!context) return false;
    // Filled in by EVP_DigestVerifyInit and owned by the digest context, so it must not be freed
    // separately.
    EVP_PKEY_CTX* keyContext = nullptr;
    if (EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) != 1) return false;
    if (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1) return false;
    // The result is 1 for a match, 0 for a mismatch and can be negative on an error; comparing
    // with 1 keeps an error from counting as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

bool ChatGPTCredentials::hasScope(std::string_view scope) const {
    return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

std::string encodeRegistration(const ChatGPTRegistration& r) {
    JsonValue value = JsonValue::object();
    value["clientID"] = r.clientID;
    if (r.subject) value["subject"] = *r.subject;
    if (r.email) value["email"] = *r.email;
    if (r.credentials) value["credentials"] = tokenCredentialsValue(*r.credentials);
    return writeJson(value);
}

ChatGPTRegistration decodeRegistration(std::string_view json) {
    JsonValue value = parseJson(json);
    if (!value.isObject()) tokenUnverified();
    ChatGPTRegistration r;
    r.clientID = tokenRequiredString(value, "clientID");
    r.subject = tokenOptionalString(value, "subject");
    r.email = tokenOptionalString(value, "email");
    const JsonValue* credentials = value.find("credentials");
    if (credentials && !credentials->isNull()) {
        if (!credentials->isObject()) tokenUnverified();
        ChatGPTCredentials c;
        c.accessToken = tokenRequiredString(*credentials, "accessToken");
        c.refreshToken = tokenOptionalString(*credentials, "refreshToken");
        c.idToken = tokenRequiredString(*credentials, "idToken");
        auto expires = numberMember(*credentials, "expiresAt");
        const JsonValue* scopes = credentials->find("scopes");
        // Checked before `expires` is dereferenced and the array is walked. One scope that isn't
        // text refuses the record.
        if (!expires || !scopes || !scopes->isArray()) tokenUnverified();
        c.expiresAt = Date{*expires};
        for (const auto& scope : scopes->asArray()) {
            if (!scope.isString()) tokenUnverified();
            c.scopes.push_back(scope.asString());
        }
        r.credentials = std::move(c);
    }
    return r;
}

ChatGPTCredentials credentialsFromTokenResponse(const JsonValue& response,
                                                const std::optional<ChatGPTCredentials>& previous,
                                                const std::string& idToken, Date now) {
    const std::string* access = stringMember(response, "access_token");
    if (!access || access->empty()) tokenUnverified();
    const JsonValue* expiresIn = response.find("expires_in");
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // lifetimes.
    if (!expiresIn || !expiresIn->isNumber() || !(expiresIn->asDouble() > 0)) tokenUnverified();
    const std::string* type = stringMember(response, "token_type");
    // The token type is compared without regard to case, so "Bearer" and "bearer" both pass.
    if (!type || asciiLowercased(*type) != "bearer") tokenUnverified();
    ChatGPTCredentials c;
    c.accessToken = *access;
    // A refresh reply may leave out the scope when it hasn't changed, so the earlier list carries
    // over. A scope that is present but empty replaces it with an empty list.
    if (const std::string* scope = stringMember(response, "scope"))
        c.scopes = tokenSplitScopes(*scope);
    else if (previous)
        c.scopes = previous->scopes;
    // A refresh reply may also omit a new refresh token; without this fallback the stored one
    // would be lost and the next refresh would have nothing to send.
    if (const std::string* refresh = stringMember(response, "refresh_token"))
        c.refreshToken = *refresh;
    else if (previous)
        c.refreshToken = previous->refreshToken;
    // The reply gives a lifetime, not a moment: 3600 means one hour after the caller's `now`.
    c.expiresAt = now.addingSeconds(expiresIn->asDouble());
    c.idToken = idToken;
    return c;
}

std::optional<std::string> decodeBase64URL(std::string_view text) {
    std::string standard;
    standard.reserve(text.size() + 3);
    // Swaps the two URL alphabet characters for the standard ones, then pads to a multiple of
    // four: "TWE" becomes "TWE=". Text that already has its padding gets no more.
    for (char c : text) standard += c == '-' ? '+' : c == '_' ? '/' : c;
    while (standard.size() % 4 != 0) standard += '=';
    return base64Decode(standard);
}

// Produces tag, length, content. Lengths below 128 take one byte; longer ones take a byte of 0x80
// plus the number of length bytes, then those bytes.
std::string derEncoded(unsigned char tag, std::string_view content) {
    std::string out(1, char(tag));
    const std::size_t length = content.size();
    if (length < 128) {
        out += char(length);
    } else {
        std::string bytes;
        // Takes the lowest byte first and inserts at the front, giving big-endian order: 300
        // becomes 01 2c, written as 82 01 2c.
        for (std::size_t rest = length; rest > 0; rest >>= 8) bytes.insert(bytes.begin(), char(rest & 0xff));
        out += char(0x80 + bytes.size());
        out += bytes;
    }
    out += content;
    return out;
}

// DER integers are signed and must be as short as possible, so leading zeros go first and a single
// one returns only where the sign needs it. The bytes 01 00 01 encode as 02 03 01 00 01.
std::string derInteger(std::string_view bigEndian) {
    std::size_t first = 0;
    while (first < bigEndian.size() && bigEndian[first] == '\0') ++first;
    std::string content(bigEndian.substr(first));
    // Zero still needs one content byte, and the sign test below reads content[0].
    if (content.empty()) content = std::string(1, '\0');
    // A set top bit would make the number negative: 80 is therefore encoded as 02 02 00 80.
    if (static_cast<unsigned char>(content[0]) & 0x80) content.insert(content.begin(), '\0');
    return derEncoded(0x02, content);
}

// The id and the RSA type are required. "use" and "alg" may be absent, but when present they must
// name signing and RS256.
bool keyMatches(const JsonValue& key, const std::string& keyID) {
    const std::string* kid = stringMember(key, "kid");
    const std::string* kty = stringMember(key, "kty");
    if (!kid || *kid != keyID || !kty || *kty != "RSA") return false;
    if (const JsonValue* use = key.find("use"))
        if (!use->isString() || use->asString() != "sig") return false;
    if (const JsonValue* alg = key.find("alg"))
        if (!alg->isString() || alg->asString() != "RS256") return false;
    return true;
}

ChatGPTIdentity validateIDTokenClaims(const JsonValue& claims, const std::string& issuer,
                                      const std::string& clientID, const std::optional<std::string>& nonce,
                                      const std::optional<std::string>& subject, Date now) {
    if (!claims.isObject()) tokenUnverified();
    std::vector<std::string> audiences;
    // The audience may be one string or an array. An array with an entry that isn't text leaves
    // the list empty, which the client check below refuses.
    if (const JsonValue* aud = claims.find("aud")) {
        if (aud->isString()) {
            audiences.push_back(aud->asString());
        } else if (aud->isArray()) {
            bool allText = true;
            for (const auto& entry : aud->asArray()) allText = allText && entry.isString();
            if (allText)
                for (const auto& entry : aud->asArray()) audiences.push_back(entry.asString());
        }
    }
    const std::string* iss = stringMember(claims, "iss");
    if (!iss || *iss != issuer) tokenUnverified();
    if (std::find(audiences.begin(), audiences.end(), clientID) == audiences.end()) tokenUnverified();
    // With several audiences, such as ["a", "b"], the token must also name this client as its
    // authorized party. An empty list never gets this far.
    if (audiences.size() != 1) {
        const std::string* azp = stringMember(claims, "azp");
        if (!azp || *azp != clientID) tokenUnverified();
    }
    const double seconds = now.unixSeconds();
    auto exp = numberMember(claims, "exp");
    // At 1000 seconds, an expiry of 996 still passes and 995 is refused.
    if (!exp || !(*exp > seconds - tokenClockLeeway)) tokenUnverified();
    auto iat = numberMember(claims, "iat");
    // The issue time may lie at most the leeway ahead: at 1000 seconds, 1005 passes and 1006
    // doesn't.
    if (!iat || !(*iat <= seconds + tokenClockLeeway)) tokenUnverified();
    const std::string* sub = stringMember(claims, "sub");
    // When the caller expects a subject, a token for another account is refused even if everything
    // else matches.
    if (!sub || sub->empty() || (subject && *sub != *subject)) tokenUnverified();
    // Compared only when the caller passes a nonce; without one, a nonce in the token is ignored.
    if (nonce) {
        const std::string* claimed = stringMember(claims, "nonce");
        if (!claimed || *claimed != *nonce) tokenUnverified();
    }
    if (auto nbf = numberMember(claims, "nbf"))
        if (*nbf > seconds + tokenClockLeeway) tokenUnverified();
    ChatGPTIdentity identity{*sub, std::nullopt};
    if (const std::string* email = stringMember(claims, "email")) identity.email = *email;
    return identity;
}

ChatGPTIdentity verifyIDToken(std::string_view token, std::string_view keySet, const std::string& issuer,
                              const std::string& clientID, const std::optional<std::string>& nonce,
                              const std::optional<std::string>& subject, Date now) {
    const std::size_t firstDot = token.find('.');
    const std::size_t secondDot =
        firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    // Exactly three parts are accepted: "a.b.c" passes, while "a.b" and "a.b.c.d" are refused.
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
        tokenUnverified();
    const std::string_view headerPart = token.substr(0, firstDot);
    const std::string_view payloadPart = token.substr(firstDot + 1, secondDot - firstDot - 1);
    auto headerBytes = decodeBase64URL(headerPart);
    if (!headerBytes) tokenUnverified();
    JsonValue header = parseJson(*headerBytes);
    const std::string* alg = header.isObject() ? stringMember(header, "alg") : nullptr;
    const std::string* kid = header.isObject() ? stringMember(header, "kid") : nullptr;
    // The header can't choose the method: the verification below is fixed to RS256, and any other
    // name is refused here.
    if (!alg || *alg != "RS256" || !kid) tokenUnverified();
    auto signature = decodeBase64URL(token.substr(secondDot + 1));
    if (!signature) tokenUnverified();
    JsonValue keys = parseJson(keySet);
    const JsonValue* list = keys.isObject() ? keys.find("keys") : nullptr;
    if (!list || !list->isArray()) tokenUnverified();
    // Points into `keys`, which has to outlive it. The first match wins, yet the loop runs on, so
    // an entry that isn't an object refuses the whole set wherever it stands.
    const JsonValue* chosen = nullptr;
    for (const auto& key : list->asArray()) {
        if (!key.isObject()) tokenUnverified();
        if (!chosen && keyMatches(key, *kid)) chosen = &key;
    }
    if (!chosen) tokenUnverified();
    const std::string* n = stringMember(*chosen, "n");
    const std::string* e = stringMember(*chosen, "e");
    auto modulus = n ? decodeBase64URL(*n) : std::nullopt;
    auto exponent = e ? decodeBase64URL(*e) : std::nullopt;
    if (!modulus || !exponent || modulus->size() < tokenSmallestModulus) tokenUnverified();
    // The signature covers the encoded header and payload with the dot between them, exactly as
    // received, so this takes the token's own text and not the decoded bytes.
    if (!tokenVerifyRS256(*modulus, *exponent, token.substr(0, secondDot), *signature)) tokenUnverified();
    // The payload is decoded only after the signature holds, so no claim from an unverified token
    // is acted on.
    auto payload = decodeBase64URL(payloadPart);
    if (!payload) tokenUnverified();
    return validateIDTokenClaims(parseJson(*payload), issuer, clientID, nonce, subject, now);
}

}  // namespace mirl
