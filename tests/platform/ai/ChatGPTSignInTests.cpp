/*
 * Runs whole account sign-ins against local fakes for the authorization and model services, using
 * the real main loop and login keyring. The fixture stores the fakes' origins in the defaults,
 * then builds an account whose page opener hands the URL to the fake, which plays the browser.
 * Work finishes on later loop turns, so the tests wait for flags such as connecting or
 * checkingModels to clear before reading results. What was kept is checked by reading the keyring
 * directly or by building a second account over it.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatGPTEndpoints.h"
#include "core/ai/ChatModelChoice.h"
#include "core/base/GLibHandle.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretKeychain.h"
#include "platform/SystemClock.h"
#include "support/FakeChatGPTAuth.h"
#include "support/FakeResponsesService.h"
#include "support/MainLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

using test::FakeChatGPTAuth;
using test::FakeResponsesService;
using test::runMainLoopUntil;

// Expected when the sign-in brings no ID token.
constexpr const char* verificationText = "the ChatGPT sign-in couldn’t be verified. please try again.";

// One ChatGPT account of the program on its real main loop and login keyring, with the three
// origins on the loopback fakes.
class ChatGPTSignInTest : public testing::Test {
protected:
    // The origins must be in place before make builds an account. The keyring outlives the
    // process, so entries left by an interrupted run are cleared first.
    void SetUp() override {
        defaults.setString(ChatGPTEndpoints::authOriginKey, auth.origin());
        defaults.setString(ChatGPTEndpoints::apiOriginKey, api.origin());
        keychain.removeAll(chatGPTKeychainService);
    }
    void TearDown() override {
        // The account goes before the keyring is cleared, while the services it was given still
        // exist.
        account.reset();
        keychain.removeAll(chatGPTKeychainService);
    }
    // Replaces the current account, which ends references returned earlier. The new one is built
    // before the old one is destroyed, so a test that imitates a restart resets account first.
    // Without a background queue the stored connection is already restored when this returns.
    ChatGPTAccount& make(bool persist = true, BackgroundQueue* background = nullptr) {
        account = std::make_unique<ChatGPTAccount>(
            persist, defaults, "primary",
            ChatGPTAccountServices{queue, clock, &keychain,
                                   [this](const std::string& url) { return auth.browse(url); }, background});
        return *account;
    }
    // Returns once connecting has ended, but the model list may still be loading then. Callers
    // that read models or count requests wait for checkingModels as well. A failed sign-in is
    // reported and the account still returned.
    ChatGPTAccount& signedIn() {
        make().connect();
        EXPECT_TRUE(runMainLoopUntil([&] { return !account->connecting.get(); }, 60));
        EXPECT_TRUE(account->connected.get()) << account->error->value_or("");
        return *account;
    }
    // Reads the keyring itself rather than the account's view of it. Empty means that nothing is
    // stored.
    std::optional<ChatGPTRegistration> stored() {
        auto text = keychain.read(chatGPTKeychainService, "registration");
        if (!text) return std::nullopt;
        return decodeRegistration(*text);
    }

    GLibMainQueue queue;
    SystemClock clock;
    SecretKeychain keychain;
    test::MemoryUserDefaults defaults;
    FakeChatGPTAuth auth;
    FakeResponsesService api;
    // Declared last so that it is destroyed first, before the queue, keyring and fakes it works
    // with.
    std::unique_ptr<ChatGPTAccount> account;
};

TEST_F(ChatGPTSignInTest, ContinuingSignsInThroughTheBrowserAndKeepsTheTokensInTheLoginKeyring) {
    ChatGPTAccount& account = signedIn();
    EXPECT_TRUE(auth.pkceHeld());
    EXPECT_EQ(auth.authorizationCodeGrants(), 1);
    EXPECT_EQ(account.email.get(), "someone@example.com");
    EXPECT_TRUE(account.showPlanWelcome.get());
    EXPECT_FALSE(account.error.get());
    EXPECT_EQ(auth.shownPage().find("return to Mirl to finish connecting your ChatGPT account.") !=
                  std::string::npos,
              true);
    // The first page asked with the placeholder client and named the program.
    const std::string asked = auth.lastAuthorizeQuery();
    // The trailing "&" pins the whole value: a longer client id with the same beginning would not
    // match.
    EXPECT_NE(asked.find("client_id=dynamic_agent_client&"), std::string::npos);
    EXPECT_NE(asked.find("agent_name_hint=mirl&"), std::string::npos);
    EXPECT_NE(asked.find("code_challenge_method=S256&"), std::string::npos);
    auto registration = stored();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->clientID, "client-mirl");
    EXPECT_EQ(registration->subject, "user-1");
    ASSERT_TRUE(registration->credentials);
    EXPECT_EQ(registration->credentials->accessToken, "access-0");
    EXPECT_EQ(registration->credentials->refreshToken, "refresh-0");
    // The model list came with the sign-in, asked with the new token.
    ASSERT_TRUE(runMainLoopUntil([&] { return !account.checkingModels.get(); }, 30));
    ASSERT_EQ(account.models->size(), 1u);
    EXPECT_EQ(account.selectedModelID.get(), "gpt-test");
    EXPECT_EQ(api.modelListAuthorizations().back(), "Bearer access-0");
    // Copied, because the reset below destroys the account that the local reference names.
    const std::string listedName = account.models->front().name;
    // The next start reads the connection back from the keyring.
    this->account.reset();
    ChatGPTAccount& again = make();
    EXPECT_TRUE(again.connected.get());
    EXPECT_EQ(again.email.get(), "someone@example.com");
    // Its list comes later; the menus meanwhile name a saved choice as the last list did.
    EXPECT_TRUE(again.models->empty());
    // The new account has no models yet, so this name can only come from the defaults, which both
    // accounts share.
    EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::chatgpt, "gpt-test"), listedName);
}

TEST_F(ChatGPTSignInTest, TheStoredConnectionIsReadOffTheMainThreadAndLookupsWaitForIt) {
    signedIn();
    // Dropping the account leaves its tokens in the keyring for the next one to restore.
    account.reset();
    test::ThreadPoolQueue background;
    ChatGPTAccount& again = make(true, &background);
    // Until the keyring answers, the account shows signed out and what needs it waits.
    EXPECT_TRUE(again.restoring.get());
    EXPECT_FALSE(again.connected.get());
    std::optional<std::string> token;
    // Two lookups are made while the keyring is still being read: this one is left waiting, the
    // second is cancelled.
    again.validCredentials([&](ChatReply<std::string> reply) { token = reply.value(); });
    bool cancelled = false;
    ChatCancel stop = again.validCredentials([&](ChatReply<std::string> reply) {
        // value() throws the failure a reply carries, so a cancellation is told from other
        // failures by its exception type.
        try {
            reply.value();
        } catch (const ChatCancelled&) {
            cancelled = true;
        }
    });
    // Cancelling answers the lookup before stop returns, as no loop turn precedes the check. The
    // first lookup must stay unanswered.
    stop();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(token);
    ASSERT_TRUE(runMainLoopUntil([&] { return !again.restoring.get(); }, 30));
    EXPECT_TRUE(again.connected.get());
    EXPECT_EQ(again.email.get(), "someone@example.com");
    // The token from the first sign-in, so the waiting lookup was served from the restored
    // credentials without a refresh.
    EXPECT_EQ(token, "access-0");
}

TEST_F(ChatGPTSignInTest, ASignInThatLacksAnIdTokenOrThePlanScopeIsNotKept) {
    struct Case {
        bool idToken;
        const char* scope;
        const char* error;
    };
    // One fault per case: the first has every scope but no ID token, the second has the token but
    // lacks resource.invoke.
    const Case cases[] = {
        {false, "openid resource.invoke chatgpt.tokens.use.direct", verificationText},
        {true, "openid chatgpt.tokens.use.direct",
         "ChatGPT plan usage wasn’t enabled. connect again and allow Mirl to use your plan."},
    };
    for (const auto& c : cases) {
        // Each case has to start without the client id that the one before it left behind.
        keychain.removeAll(chatGPTKeychainService);
        FakeChatGPTAuth::Settings settings;
        settings.sendIDToken = c.idToken;
        settings.scope = c.scope;
        auth.configure(settings);
        // Calls connect directly because signedIn expects success.
        make().connect();
        ASSERT_TRUE(runMainLoopUntil([&] { return !account->connecting.get(); }, 60)) << c.scope;
        EXPECT_FALSE(account->connected.get()) << c.scope;
        EXPECT_EQ(account->error.get(), c.error) << c.scope;
        // The client id the redirect named is kept for the next try; no tokens are.
        auto registration = stored();
        ASSERT_TRUE(registration) << c.scope;
        EXPECT_EQ(registration->clientID, "client-mirl");
        EXPECT_FALSE(registration->credentials) << c.scope;
    }
}

TEST_F(ChatGPTSignInTest, AModelListOfTwoMillionBytesOrMoreIsCutAsItArrives) {
    // A listed model, padded to exactly `size` bytes of JSON.
    auto list = [](std::size_t size) {
        const std::string start =
            R"({"data":[{"slug":"gpt-test","display_name":"GPT Test","visibility":"list"}],"padding":")";
        const std::string end = R"("})";
        // The padding fills what the fixed parts leave, so the total is exact. The size must be at
        // least the length of both parts together.
        return start + std::string(size - start.size() - end.size(), 'x') + end;
    };
    // holdAfter is the number of bytes sent before the rest is held back; without it the list goes
    // out whole. An empty error means the list is accepted.
    struct Case {
        std::size_t size;
        std::optional<std::size_t> holdAfter;
        std::optional<std::string> error;
    };
    // The boundary lies between the first two: 1,999,999 bytes are read, 2,000,000 are not. The
    // third stops at 2,500,000, already past the limit, so an account that waited for the end of
    // the body would not finish checking.
    const Case cases[] = {
        {1'999'999, std::nullopt, std::nullopt},
        {2'000'000, std::nullopt, "the answer was interrupted. retry this answer."},
        // Three megabytes whose last one is held back: the cut comes before it.
        {3'000'000, 2'500'000, "the answer was interrupted. retry this answer."},
    };
    for (const auto& c : cases) {
        keychain.removeAll(chatGPTKeychainService);
        // Set before signing in, because the sign-in itself asks for the list.
        api.setModels(list(c.size), c.holdAfter);
        ChatGPTAccount& account = signedIn();
        ASSERT_TRUE(runMainLoopUntil([&] { return !account.checkingModels.get(); }, 30)) << c.size;
        EXPECT_EQ(account.error.get(), c.error) << c.size;
        EXPECT_EQ(account.models->size(), c.error ? 0u : 1u) << c.size;
    }
    api.release();
}

TEST_F(ChatGPTSignInTest, CancellingWhileThePageIsOpenShowsNothingAndClosesThePort) {
    int port = 0;
    std::string opened;
    // Built by hand instead of through make: this opener records the URL and reports success
    // without visiting it, so the sign-in stays waiting for its redirect.
    account = std::make_unique<ChatGPTAccount>(
        true, defaults, "primary",
        ChatGPTAccountServices{queue, clock, &keychain, [&](const std::string& url) {
                                   opened = url;
                                   return true;
                               }});
    account->connect();
    ASSERT_FALSE(opened.empty());
    const std::string redirect = "redirect_uri=http://127.0.0.1:";
    ASSERT_NE(opened.find(redirect), std::string::npos) << opened;
    // stoi stops at the first character that is not a digit, so the path after the port does no
    // harm.
    port = std::stoi(opened.substr(opened.find(redirect) + redirect.size()));
    ASSERT_GT(port, 0);
    account->cancelConnect();
    // Checked with no loop turn in between: cancelling takes effect before cancelConnect returns.
    EXPECT_FALSE(account->connecting.get());
    EXPECT_FALSE(account->error.get());
    // Nothing listens there any more.
    auto client = GObjectRef<GSocketClient>::adopt(g_socket_client_new());
    GError* error = nullptr;
    // A synchronous connect, so the refusal is known at once. The port in the host string is used,
    // and the 0 is only the default for a string without one.
    auto connection = GObjectRef<GSocketConnection>::adopt(g_socket_client_connect_to_host(
        client.get(), ("127.0.0.1:" + std::to_string(port)).c_str(), 0, nullptr, &error));
    EXPECT_FALSE(connection);
    if (error) g_error_free(error);
}

TEST_F(ChatGPTSignInTest, CredentialsNearExpiryAreRefreshedOnceForEveryCaller) {
    FakeChatGPTAuth::Settings settings;
    // A lifetime of 60 seconds is short enough to count as near expiry, so a lookup refreshes
    // instead of returning the stored token.
    settings.expiresIn = 60;
    auth.configure(settings);
    ChatGPTAccount& account = signedIn();
    ASSERT_TRUE(runMainLoopUntil([&] { return !account.checkingModels.get(); }, 30));
    // Counted after the model check, which needs a token too and may have refreshed already.
    const int before = auth.refreshGrants();
    std::vector<std::string> tokens;
    // All three ask before the loop turns again, so they must share a single refresh.
    for (int i = 0; i < 3; ++i)
        account.validCredentials([&](ChatReply<std::string> reply) {
            tokens.push_back(reply.succeeded() ? reply.value() : "failed");
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return tokens.size() == 3; }, 30));
    EXPECT_EQ(auth.refreshGrants(), before + 1);
    // The fake numbers its tokens by refresh: if one was made before, before is 1 and all three
    // callers get "access-2".
    const std::string fresh = "access-" + std::to_string(before + 1);
    EXPECT_EQ(tokens, (std::vector<std::string>{fresh, fresh, fresh}));
    EXPECT_EQ(stored()->credentials->accessToken, fresh);
}

TEST_F(ChatGPTSignInTest, DisconnectingRevokesTheRefreshTokenAndKeepsOnlyTheClient) {
    struct Case {
        int status;
        std::optional<std::string> error;
    };
    // A failed revocation only adds a message. The local sign-out checked below is the same in
    // both cases.
    const Case cases[] = {
        {200, std::nullopt},
        {400,
         "signed out on this computer. remote revocation wasn’t confirmed; disconnect Mirl in ChatGPT manage "
         "usage."},
    };
    for (const auto& c : cases) {
        FakeChatGPTAuth::Settings settings;
        settings.revocationStatus = c.status;
        auth.configure(settings);
        ChatGPTAccount& account = signedIn();
        // Lets the model check end first, so that disconnecting is tested on an idle account.
        ASSERT_TRUE(runMainLoopUntil([&] { return !account.checkingModels.get(); }, 30));
        account.disconnect();
        EXPECT_TRUE(account.disconnecting.get());
        ASSERT_TRUE(runMainLoopUntil([&] { return !account.disconnecting.get(); }, 30)) << c.status;
        EXPECT_FALSE(account.connected.get());
        EXPECT_TRUE(account.models->empty());
        EXPECT_EQ(account.error.get(), c.error) << c.status;
        EXPECT_EQ(auth.revokedTokens().back(), "refresh-0");
        auto registration = stored();
        ASSERT_TRUE(registration);
        // The subject stays with the client id, while the tokens are gone.
        EXPECT_EQ(registration->subject, "user-1");
        EXPECT_FALSE(registration->credentials);
        std::optional<std::string> answered;
        account.validCredentials([&](ChatReply<std::string> reply) {
            answered = reply.succeeded() ? reply.value() : std::string(account.failureMessage(reply.error()));
        });
        // With no credentials left the lookup fails at once, before any loop turn, and the account
        // turns the error into this text.
        EXPECT_EQ(answered, "connect your ChatGPT account to ask mirl.");
    }
}

}  // namespace
}  // namespace mirl
