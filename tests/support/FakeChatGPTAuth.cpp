/*
 * Plays an OAuth authorization server for sign-in tests, with its HTTP handlers set up in the
 * constructor. The authorize handler remembers the challenge, nonce and redirect address of the
 * page opened last, and a code grant is checked against them, so the page must be opened before
 * its code is redeemed. A granted code brings an id token signed with the test key, whose public
 * part the key set endpoint publishes. One lock guards the settings, the remembered values and the
 * shown page, while the counters are atomics read without it. The simulated browser runs on its
 * own thread and reaches the handlers through real HTTP requests.
 */
#include "support/FakeChatGPTAuth.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>
#include <stdexcept>

#include "core/base/Base64.h"
#include "core/base/Url.h"

namespace mirl::test {

namespace {

// Gives the number as big-endian bytes without leading zeros, which is what a JSON web key
// encodes. OpenSSL allocates the BIGNUM here, so it must be freed. The common RSA exponent 65537
// becomes the three bytes 01 00 01.
std::string bignumBytes(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &number)) throw std::runtime_error("no key parameter");
    std::string bytes(std::size_t(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

// The body is parsed like a query string, so percent escapes are decoded before values are
// compared. A missing field reads as an empty string, just as an empty one does.
std::string formValue(const std::string& body, const std::string& name) {
    httplib::Params params;
    httplib::detail::parse_query_text(body, params);
    auto found = params.find(name);
    return found == params.end() ? "" : found->second;
}

double unixNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TestSigningKey::TestSigningKey(int bits) : key_(EVP_RSA_gen(unsigned(bits))) {
    if (!key_) throw std::runtime_error("no test key");
}

TestSigningKey::~TestSigningKey() { EVP_PKEY_free(key_); }

std::string TestSigningKey::base64URL(std::string_view bytes) {
    std::string out;
    // Turns standard base64 into its URL form and drops the padding: the bytes FB FF encode as
    // "+/8=" and come out as "-_8".
    for (char c : base64Encode(bytes))
        if (c != '=') out += c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// The id must equal the "kid" in the header of the tokens, or a verifier that picks its key by id
// finds none.
JsonValue TestSigningKey::jwk(const std::string& keyID) const {
    return JsonValue::object({{"kty", "RSA"},
                              {"kid", keyID},
                              {"use", "sig"},
                              {"alg", "RS256"},
                              {"n", base64URL(bignumBytes(key_, OSSL_PKEY_PARAM_RSA_N))},
                              {"e", base64URL(bignumBytes(key_, OSSL_PKEY_PARAM_RSA_E))}});
}

std::string TestSigningKey::sign(const JsonValue& header, const JsonValue& claims) const {
    // The signature covers the encoded header and claims joined by a dot, not the JSON itself, so
    // the same string must be both signed and returned.
    const std::string message = base64URL(writeJson(header)) + "." + base64URL(writeJson(claims));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    // The first EVP_DigestSign gets no buffer and only reports the largest size needed. The second
    // writes the signature and sets the real size, to which the string is then cut: 256 bytes for
    // a 2048-bit key.
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_) == 1 &&
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1) {
        signature.resize(length);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    return message + "." + base64URL(signature);
}

FakeChatGPTAuth::FakeChatGPTAuth() {
    auto& http = server_.server;
    http.Get("/api/accounts/authorize", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        authorizeQuery_.clear();
        for (const auto& [name, value] : request.params) authorizeQuery_ += name + "=" + value + "&";
        challenge_ = request.get_param_value("code_challenge");
        nonce_ = request.get_param_value("nonce");
        redirect_ = request.get_param_value("redirect_uri");
        // A client that asks with this general id learns its own id from the redirect; another id
        // comes back unchanged. The id token's audience is the configured id in both cases.
        const std::string clientID = request.get_param_value("client_id") == "dynamic_agent_client"
                                         ? settings_.clientID
                                         : request.get_param_value("client_id");
        response.status = 302;
        response.set_header("Location", redirect_ + "?code=the-code&state=" +
                                            request.get_param_value("state") + "&client_id=" + clientID);
    });
    http.Post("/api/accounts/oauth/token", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
        std::lock_guard guard(lock_);
        const std::string grant = formValue(request.body, "grant_type");
        JsonValue reply = JsonValue::object({{"token_type", "Bearer"}, {"expires_in", settings_.expiresIn}});
        if (grant == "authorization_code") {
            ++codeGrants_;
            // The PKCE check: the base64url SHA-256 digest of the verifier must equal the
            // challenge the page was opened with. The code and the redirect address must match
            // too. A mismatch in one of the three clears pkceHeld_, and nothing sets it again.
            unsigned char digest[SHA256_DIGEST_LENGTH];
            const std::string verifier = formValue(request.body, "code_verifier");
            SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
            if (TestSigningKey::base64URL(std::string_view(reinterpret_cast<char*>(digest), sizeof digest)) !=
                    challenge_ ||
                formValue(request.body, "code") != "the-code" ||
                formValue(request.body, "redirect_uri") != redirect_) {
                pkceHeld_ = false;
                response.status = 400;
                response.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            reply["access_token"] = "access-0";
            reply["refresh_token"] = "refresh-0";
            if (settings_.sendIDToken) reply["id_token"] = idToken(nonce_);
        } else if (grant == "refresh_token") {
            // Counted before the refusal is looked at, so refused refreshes count as well. The
            // count also names the tokens: the code grant gives "refresh-0", and a first refresh
            // gives "access-1" and "refresh-1".
            const int round = ++refreshGrants_;
            if (settings_.refuseRefresh) {
                response.status = 400;
                response.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            reply["access_token"] = "access-" + std::to_string(round);
            reply["refresh_token"] = "refresh-" + std::to_string(round);
        } else {
            response.status = 400;
            response.set_content(R"({"error":"unsupported_grant_type"})", "application/json");
            return;
        }
        reply["scope"] = settings_.scope;
        response.set_content(writeJson(reply), "application/json");
    });
    http.Get("/.well-known/jwks.json", [this](const httplib::Request&, httplib::Response& response) {
        JsonValue keys = JsonValue::object({{"keys", JsonValue::array({key_.jwk("key-1")})}});
        response.set_content(writeJson(keys), "application/json");
    });
    http.Get("/.well-known/openid-configuration",
             [this](const httplib::Request&, httplib::Response& response) {
                 JsonValue document =
                     JsonValue::object({{"issuer", origin()}, {"revocation_endpoint", origin() + "/revoke"}});
                 response.set_content(writeJson(document), "application/json");
             });
    http.Post("/revoke", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        // The token is recorded whatever status is configured, so a revocation answered with an
        // error still shows in the count and the list.
        ++revocations_;
        revoked_.push_back(formValue(request.body, "token"));
        response.status = settings_.revocationStatus;
    });
    // Started last, when all the routes are in place.
    server_.start();
}

FakeChatGPTAuth::~FakeChatGPTAuth() {
    // Destroying a joinable std::thread ends the program, and this one uses the server and the
    // page text, so it has to finish before the members go.
    if (browser_.joinable()) browser_.join();
}

// Replaces the settings as a whole: a field the caller leaves alone goes back to its default, not
// to its earlier value.
void FakeChatGPTAuth::configure(Settings settings) {
    std::lock_guard guard(lock_);
    settings_ = std::move(settings);
}

// Runs with lock_ already held by the token handler, since it reads the settings. It must not take
// the lock itself, as a std::mutex cannot be locked twice by one thread. The issuer is the same
// origin that the discovery document names.
std::string FakeChatGPTAuth::idToken(const std::string& nonce) {
    const double now = unixNow();
    JsonValue claims = JsonValue::object({{"iss", origin()},
                                          {"aud", settings_.clientID},
                                          {"sub", settings_.subject},
                                          {"email", settings_.email},
                                          {"nonce", nonce},
                                          {"iat", now},
                                          {"exp", now + 3600}});
    return key_.sign(JsonValue::object({{"alg", "RS256"}, {"kid", "key-1"}, {"typ", "JWT"}}), claims);
}

bool FakeChatGPTAuth::browse(const std::string& url) {
    // Assigning to a joinable std::thread ends the program, so an earlier visit is waited for
    // first.
    if (browser_.joinable()) browser_.join();
    browser_ = std::thread([this, url] {
        auto target = Url::parse(url);
        if (!target) return;
        const std::string path = target->path() + (target->query() ? "?" + *target->query() : "");
        // Only the path and query of the address are used; the request goes to this server
        // whatever host it names. The httplib client does not follow redirects by default, so the
        // 302 arrives here and its Location can be read.
        auto redirect = httplib::Client("127.0.0.1", server_.port()).Get(path);
        if (!redirect || redirect->status != 302) return;
        auto back = Url::parse(redirect->get_header_value("Location"));
        if (!back || !back->port()) return;
        httplib::Client loopback("127.0.0.1", *back->port());
        auto shown = loopback.Get(back->path() + "?" + back->query().value_or(""));
        // Locked only after both requests are done: the authorize handler takes the same lock, and
        // holding it during the first request would leave both waiting for ever.
        std::lock_guard guard(lock_);
        page_ = shown ? shown->body : "";
    });
    return true;
}

std::string FakeChatGPTAuth::shownPage() {
    // The join must come before the lock, because the browser thread needs the lock to store its
    // page.
    if (browser_.joinable()) browser_.join();
    std::lock_guard guard(lock_);
    return page_;
}

std::string FakeChatGPTAuth::lastAuthorizeQuery() {
    std::lock_guard guard(lock_);
    return authorizeQuery_;
}

std::vector<std::string> FakeChatGPTAuth::revokedTokens() {
    std::lock_guard guard(lock_);
    return revoked_;
}

}  // namespace mirl::test
