/*
 * Checks the browser half of the sign-in, in the order it happens: an attempt gets its random
 * values, an authorization URL carries them out, and authorizationFromCallback compares what comes
 * back with the same attempt. The host ID that goes into the URL is kept in the user defaults
 * between attempts. Form encoding for request bodies is tested last. Refusals are compared by
 * their message, through chatGPTFailureText.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ChatGPTFailureText.h"
#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatProviders.h"
#include "support/MemoryUserDefaults.h"

using namespace mirl;

namespace {

TEST(ChatGPTSignIn, TheChallengeIsTheVerifiersSHA256InBase64URL) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    ChatGPTSignInAttempt attempt = ChatGPTSignInAttempt::make(Date{1000});
    for (const std::string& token :
         {attempt.state, attempt.nonce, attempt.verifier, pkceChallenge(attempt.verifier)}) {
        // 32 bytes are 256 bits, which take 43 base64 characters at six bits each once the padding
        // is dropped. A SHA-256 digest has that size.
        EXPECT_EQ(token.size(), 43u) << token;
        // Without these three characters the values can go into a URL without escaping.
        EXPECT_EQ(token.find_first_of("+/="), std::string::npos) << token;
    }
    EXPECT_NE(attempt.state, attempt.nonce);
    EXPECT_NE(attempt.nonce, attempt.verifier);
}

TEST(ChatGPTSignIn, TheHostIDIsMadeOnceAndKeptWithItsPrefix) {
    test::MemoryUserDefaults defaults;
    std::string made = chatGPTHostID(defaults);
    ASSERT_TRUE(made.starts_with("urn:uuid:"));
    // 9 characters of prefix and 36 of UUID text.
    EXPECT_EQ(made.size(), 9u + 36u);
    EXPECT_EQ(made, chatGPTHostID(defaults));
    // Only the prefix is checked, so a stored value that has it is kept even when no UUID follows.
    defaults.set("mirl.chatgpt.hostID", JsonValue("urn:uuid:anything"));
    EXPECT_EQ(chatGPTHostID(defaults), "urn:uuid:anything");
    // A value without the prefix is replaced, and the new one is stored so that later calls return
    // it.
    defaults.set("mirl.chatgpt.hostID", JsonValue("no prefix"));
    std::string replaced = chatGPTHostID(defaults);
    EXPECT_TRUE(replaced.starts_with("urn:uuid:"));
    EXPECT_EQ(defaults.value("mirl.chatgpt.hostID"), JsonValue(replaced));
}

TEST(ChatGPTSignIn, TheAuthorizationPageNamesTheClientAndItsHintInOrder) {
    ChatGPTSignInAttempt attempt{"S", "N", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", Date{0}};
    // Parameters are sorted by name. The expected text is cut in two here because id_token_hint,
    // when present, falls between ext_agent_host_id and nonce. Colons and slashes stay as they
    // are, while spaces become %20.
    const std::string tail =
        "code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256&"
        "ext_agent_host_id=urn:uuid:h";
    const std::string rest =
        "nonce=N&redirect_uri=http://127.0.0.1:4567/auth/callback&resource=https://api.example/v1&"
        "response_type=code&scope=openid%20profile%20email%20offline_access%20resource.invoke%20chatgpt."
        "tokens.use."
        "direct&state=S";
    EXPECT_EQ(
        chatGPTAuthorizationURL("https://auth.example", "https://api.example/v1", attempt,
                                "http://127.0.0.1:4567/auth/callback", "urn:uuid:h", std::nullopt),
        "https://auth.example/api/accounts/authorize?agent_name_hint=mirl&client_id=dynamic_agent_client&" +
            tail + "&" + rest);
    EXPECT_EQ(chatGPTAuthorizationURL("https://auth.example", "https://api.example/v1", attempt,
                                      "http://127.0.0.1:4567/auth/callback", "urn:uuid:h",
                                      ChatGPTRegistrationHint{"app_1", std::string("e.y.z")}),
              "https://auth.example/api/accounts/authorize?client_id=app_1&" + tail +
                  "&id_token_hint=e.y.z&" + rest);
    std::string withoutCredentials = chatGPTAuthorizationURL(
        "https://auth.example", "https://api.example/v1", attempt, "http://127.0.0.1:4567/auth/callback",
        "urn:uuid:h", ChatGPTRegistrationHint{"app_1", std::nullopt});
    // A known client without an ID token sends no id_token_hint, and no agent_name_hint either,
    // since that goes with the shared first-time client ID. The one search covers both.
    EXPECT_EQ(withoutCredentials.find("hint"), std::string::npos);
}

TEST(ChatGPTSignIn, TheRedirectMustComeBackWhole) {
    const ChatGPTSignInAttempt attempt{"st", "no", "ve", Date{1000}};
    const std::string unverified = chatGPTSignInFailedMessage;
    const std::string declined = chatGPTSignInDeclinedMessage;
    struct Case {
        std::string target;
        std::optional<std::string> registered;
        double age;
        std::string failure;
        std::string clientID;
    };
    // An attempt is good for less than 300 seconds: 299.9 passes and 300 doesn't. A refusal counts
    // as declined only with the right state; without it the reply is merely unverified. The code
    // may have up to 8191 characters and the client ID up to 255. The shared first-time ID is
    // never accepted as a result. A registered client may be left out of the reply but not
    // contradicted. Escapes are decoded before comparing, so s%74 equals st, and %zz refuses the
    // whole target.
    const Case cases[] = {
        {"/auth/callback?code=c&state=st&client_id=app_9", std::nullopt, 299.9, "", "app_9"},
        {"/auth/callback?code=c&state=st&client_id=app_9", std::nullopt, 300, unverified, ""},
        {"/auth/callback?code=c&state=st&state=st&client_id=app_9", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=c&state=other&client_id=app_9", std::nullopt, 1, unverified, ""},
        {"/auth/callback?state=st&error=access_denied", std::nullopt, 1, declined, ""},
        {"/auth/callback?error=access_denied", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=" + std::string(8191, 'c') + "&state=st&client_id=a", std::nullopt, 1, "", "a"},
        {"/auth/callback?code=" + std::string(8192, 'c') + "&state=st&client_id=a", std::nullopt, 1,
         unverified, ""},
        {"/auth/callback?code=&state=st&client_id=a", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=c&state=st", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=c&state=st&client_id=dynamic_agent_client", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=c&state=st&client_id=" + std::string(256, 'x'), std::nullopt, 1, unverified,
         ""},
        {"/auth/callback?code=c&state=st&client_id=" + std::string(255, 'x'), std::nullopt, 1, "",
         std::string(255, 'x')},
        {"/auth/callback?code=c&state=st", "app_x", 1, "", "app_x"},
        {"/auth/callback?code=c&state=st&client_id=app_x", "app_x", 1, "", "app_x"},
        {"/auth/callback?code=c&state=st&client_id=app_y", "app_x", 1, unverified, ""},
        {"/auth/callbackx?code=c&state=st&client_id=a", std::nullopt, 1, unverified, ""},
        {"/other?code=c&state=st&client_id=a", std::nullopt, 1, unverified, ""},
        {"/auth/callback?code=c%2Fd&state=s%74&client_id=a#frag", std::nullopt, 1, "", "a"},
        {"/auth/callback?code=c%zz&state=st&client_id=a", std::nullopt, 1, unverified, ""},
    };
    for (const auto& c : cases) {
        ChatGPTAuthorization result;
        // Only ChatGPTFailure is turned into text, so an exception of another type fails the test
        // instead of passing for a refusal.
        std::string failure = test::chatGPTFailureText(
            [&] { result = authorizationFromCallback(c.target, attempt, c.registered, Date{1000 + c.age}); });
        // Cutting the target to 90 characters keeps the 8 KB codes out of the failure output.
        EXPECT_EQ(failure, c.failure) << c.target.substr(0, 90);
        // After a refusal `result` was never assigned, so there is no client ID to compare.
        if (c.failure.empty()) {
            EXPECT_EQ(result.clientID, c.clientID) << c.target.substr(0, 90);
        }
    }
    auto decoded = authorizationFromCallback("/auth/callback?code=c%2Fd+e&state=st&client_id=a", attempt,
                                             std::nullopt, Date{1001});
    // A plus sign stays a plus sign: the query is percent-decoded, not read as form data, where it
    // would mean a space.
    EXPECT_EQ(decoded.code, "c/d+e");
}

TEST(ChatGPTSignIn, FormBodiesAreSortedAndPercentEncoded) {
    // Fields are sorted by name whatever order they are given in, and a space is written as %20
    // rather than a plus sign.
    EXPECT_EQ(formURLEncoded({{"b", "1 2"}, {"a", "x&y"}}), "a=x%26y&b=1%202");
    // A literal plus must be escaped, since a form decoder would turn it into a space. The tilde
    // stays as it is, and é is escaped as its two UTF-8 bytes.
    EXPECT_EQ(formURLEncoded({{"grant_type", "refresh_token"}, {"token", "a+b/c=~é"}}),
              "grant_type=refresh_token&token=a%2Bb%2Fc%3D~%C3%A9");
    EXPECT_EQ(formURLEncoded({}), "");
}

}  // namespace
