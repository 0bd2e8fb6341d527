#pragma once

// The ChatGPT authorization server on 127.0.0.1 as the sign-in meets it: the authorization page
// (which redirects the browser back with a code), the token endpoint checking PKCE and answering
// with an RS256 id token signed by a key made for the test, the key set, the discovery document
// and the revocation endpoint. `browse` plays the user's browser.

#include <openssl/evp.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/JsonValue.h"
#include "support/LoopbackServer.h"

namespace mirl::test {

// An RSA key of the test's own and compact RS256 tokens signed with it.
class TestSigningKey {
public:
    explicit TestSigningKey(int bits = 2048);
    ~TestSigningKey();
    // The key as a JSON web key with the given id.
    JsonValue jwk(const std::string& keyID) const;
    std::string sign(const JsonValue& header, const JsonValue& claims) const;
    static std::string base64URL(std::string_view bytes);

private:
    EVP_PKEY* key_ = nullptr;
};

class FakeChatGPTAuth {
public:
    struct Settings {
        std::string clientID = "client-mirl";
        std::string subject = "user-1";
        std::string email = "someone@example.com";
        std::string scope = "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
        bool sendIDToken = true;
        double expiresIn = 3600;
        int revocationStatus = 200;
        // Refresh grants are refused as a revoked refresh token is: 400 "invalid_grant".
        bool refuseRefresh = false;
    };

    FakeChatGPTAuth();
    ~FakeChatGPTAuth();

    // "http://127.0.0.1:<port>": the authorization origin and the id tokens' issuer.
    std::string origin() const { return server_.url(""); }
    void configure(Settings settings);

    // The user's browser: opens the page on a thread, follows the server's redirect to the
    // loopback listener and keeps the page it shows. True at once, as a browser would.
    bool browse(const std::string& url);
    // Waits for the browser's last page and returns it.
    std::string shownPage();

    int authorizationCodeGrants() const { return codeGrants_; }
    int refreshGrants() const { return refreshGrants_; }
    int revocations() const { return revocations_; }
    // Whether every code grant sent the verifier of the challenge the page was opened with.
    bool pkceHeld() const { return pkceHeld_; }
    std::string lastAuthorizeQuery();
    std::vector<std::string> revokedTokens();

private:
    std::string idToken(const std::string& nonce);

    LoopbackServer server_;
    TestSigningKey key_;
    std::mutex lock_;
    Settings settings_;
    std::string challenge_;
    std::string nonce_;
    std::string redirect_;
    std::string authorizeQuery_;
    std::vector<std::string> revoked_;
    std::atomic<int> codeGrants_{0};
    std::atomic<int> refreshGrants_{0};
    std::atomic<int> revocations_{0};
    std::atomic<bool> pkceHeld_{true};
    std::thread browser_;
    std::string page_;
};

}  // namespace mirl::test
