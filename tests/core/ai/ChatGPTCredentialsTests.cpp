/*
 * Checks how a sign-in is stored, verified and finished: a registration's JSON form, which token
 * replies become credentials, which ID tokens pass the signature and claim checks, and which
 * loopback requests end an attempt. Tables hold accepted and refused inputs side by side, and
 * failureOf turns a throwing step into its message so that both kinds run through the same loop.
 * IdTokenTest signs claims with its own key and hands a matching key set to verifyIDToken. Checks
 * that depend on time are given the fixed `now`, so results don't change with the day of the run.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTCredentials.h"
#include "core/ai/ChatGPTLoopback.h"
#include "core/ai/ChatProviders.h"
#include "support/FakeChatGPTAuth.h"

namespace mirl {
namespace {

using test::TestSigningKey;

// A refused token reply and a refused ID token must both give this text, so the message alone
// doesn't show which check failed. The apostrophe is the typographic one and the comparison is
// byte for byte.
constexpr const char* verificationText = "the ChatGPT sign-in couldn’t be verified. please try again.";
const std::string issuer = "https://auth.example.test";
const Date now = Date::fromUnixSeconds(1'800'000'000);

// An empty result means the step went through, so an exception with an empty what() would count as
// success. Anything not derived from std::exception escapes and fails the test.
std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ChatGPTRegistrationTests, TheKeyringFormKeepsTheFieldsInOrderAndReadsBackTheSame) {
    // The missing email, missing refresh token and empty scopes are there on purpose, to show how
    // each is written.
    ChatGPTRegistration registration{"client", "sub", std::nullopt,
                                     ChatGPTCredentials{"at", std::nullopt, "id", Date{812.5}, {}}};
    const std::string json = encodeRegistration(registration);
    // The whole text is compared, so member order counts. Absent optionals are left out rather
    // than written as null, while an empty scope list still appears as [].
    EXPECT_EQ(json,
              R"({"clientID":"client","subject":"sub","credentials":{"accessToken":"at","idToken":"id",)"
              R"("expiresAt":812.5,"scopes":[]}})");
    ChatGPTRegistration back = decodeRegistration(json);
    EXPECT_EQ(back.clientID, "client");
    EXPECT_EQ(back.subject, "sub");
    EXPECT_FALSE(back.email);
    ASSERT_TRUE(back.credentials);
    // 812.5 has an exact binary form, so comparing for equality is sound after the trip through
    // text.
    EXPECT_EQ(back.credentials->expiresAt.secondsSinceReferenceDate, 812.5);
    EXPECT_FALSE(back.credentials->refreshToken);

    struct Case {
        const char* json;
        bool reads;
    };
    // Only clientID is needed at the top level; a null email and unknown members are accepted.
    // Once credentials are present they must be whole: a missing scopes list or an expiresAt given
    // as text refuses the entire registration.
    const Case cases[] = {
        {R"({"clientID":"c","email":null,"other":1})", true},
        {R"({"subject":"s"})", false},
        {R"({"clientID":"c","credentials":{"accessToken":"a","idToken":"i","expiresAt":1}})", false},
        {R"({"clientID":"c","credentials":{"accessToken":"a","idToken":"i","expiresAt":"1","scopes":[]}})",
         false},
        {R"({"clientID":"c","credentials":{"accessToken":"a","idToken":"i","expiresAt":1,"scopes":["x"]}})",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { decodeRegistration(c.json); }).empty(), c.reads) << c.json;
    // Text that isn't JSON at all must surface as the parser's own error type, which the
    // message-only loop above can't tell apart.
    EXPECT_THROW(decodeRegistration("not json"), JsonError);
}

TEST(ChatGPTRegistrationTests, ATokenReplyGivesCredentialsOnlyWhenEveryFieldHoldsItsForm) {
    // These values differ from those in the replies, so a carried-over field can be told from a
    // new one.
    const ChatGPTCredentials previous{"old", "old-refresh", "old-id", Date{}, {"a", "b"}};
    struct Case {
        const char* reply;
        bool accepted;
        std::vector<std::string> scopes;
        std::optional<std::string> refresh;
    };
    // A reply without scope or refresh_token keeps the previous ones, so the first row ends with
    // a, b and old-refresh. The token type is compared without regard to case, and the two spaces
    // in "x  y" must not produce an empty scope. The lifetime has to be a number above zero: 0, -5
    // and the text "3600" are refused.
    const Case cases[] = {
        {R"({"access_token":"t","expires_in":60,"token_type":"Bearer"})", true, {"a", "b"}, "old-refresh"},
        {R"({"access_token":"t","expires_in":60,"token_type":"bEaReR","scope":"x  y","refresh_token":"r"})",
         true,
         {"x", "y"},
         "r"},
        {R"({"access_token":"t","expires_in":60,"token_type":"mac"})", false, {}, {}},
        {R"({"access_token":"t","expires_in":0,"token_type":"bearer"})", false, {}, {}},
        {R"({"access_token":"t","expires_in":-5,"token_type":"bearer"})", false, {}, {}},
        {R"({"access_token":"t","expires_in":"3600","token_type":"bearer"})", false, {}, {}},
        {R"({"access_token":"","expires_in":60,"token_type":"bearer"})", false, {}, {}},
    };
    for (const auto& c : cases) {
        std::optional<ChatGPTCredentials> made;
        // A throw happens before the assignment, so `made` stays empty exactly when the reply is
        // refused.
        std::string error =
            failureOf([&] { made = credentialsFromTokenResponse(parseJson(c.reply), previous, "id", now); });
        EXPECT_EQ(made.has_value(), c.accepted) << c.reply;
        if (!made) {
            EXPECT_EQ(error, verificationText) << c.reply;
            continue;
        }
        EXPECT_EQ(made->scopes, c.scopes) << c.reply;
        EXPECT_EQ(made->refreshToken, c.refresh) << c.reply;
        // The lifetime counts from the time passed in: expires_in 60 gives an expiry 60 seconds
        // after `now`.
        EXPECT_EQ(made->expiresAt.secondsSince(now), 60) << c.reply;
    }
    // At a first sign-in there is nothing to carry over, so the same short reply gives no scopes
    // and no refresh token.
    auto first = credentialsFromTokenResponse(
        parseJson(R"({"access_token":"t","expires_in":60,"token_type":"bearer"})"), std::nullopt, "id", now);
    EXPECT_TRUE(first.scopes.empty());
    EXPECT_FALSE(first.refreshToken);
}

TEST(ChatGPTRegistrationTests, DerIntegersDropLeadingZerosAndGuardTheSignBit) {
    struct Case {
        std::string bytes;
        std::string der;
    };
    // A DER integer is the tag 02, a length, then the content. 00 00 01 shrinks to 02 01 01; 80
    // has its top bit set and would read as negative, so a zero goes in front, giving 02 02 00 80;
    // no bytes at all stand for zero. The explicit string lengths keep embedded zero bytes from
    // ending the literals early.
    const Case cases[] = {
        {std::string("\x00\x00\x01", 3), std::string("\x02\x01\x01", 3)},
        {std::string("\x80", 1), std::string("\x02\x02\x00\x80", 4)},
        {std::string(), std::string("\x02\x01\x00", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(derInteger(c.bytes), c.der);
    const std::string longContent(300, 'x');
    // Lengths above 127 need the long form: 82 announces two length bytes, and 300 is 01 2c in
    // hex.
    EXPECT_EQ(derEncoded(0x30, longContent).substr(0, 4), std::string("\x30\x82\x01\x2c", 4));
    // Unpadded input in the URL alphabet has to decode: three characters carry 18 bits, which give
    // two bytes and two spare bits.
    EXPECT_EQ(decodeBase64URL("-_8"), std::string("\xfb\xff", 2));
    // One character carries six bits, too few for a byte, so there is no result.
    EXPECT_FALSE(decodeBase64URL("a"));
}

// The helpers agree on the key id "k", the client "client" and the nonce "n", so a test can change
// one thing and know that it caused the refusal. googletest builds a new fixture for each test, so
// the key isn't shared between tests.
class IdTokenTest : public testing::Test {
protected:
    // Valid as they stand: issued at `now` and expiring 60 seconds later. Tests alter the returned
    // copy.
    JsonValue claims() const {
        return JsonValue::object({{"iss", issuer},
                                  {"aud", "client"},
                                  {"sub", "user"},
                                  {"email", "u@example.com"},
                                  {"nonce", "n"},
                                  {"iat", now.unixSeconds()},
                                  {"exp", now.unixSeconds() + 60}});
    }
    // An empty list stands for the fixture's own key under "k", so this helper can't be used to
    // try an empty key set.
    std::string keys(std::vector<JsonValue> list = {}) const {
        if (list.empty()) list.push_back(key.jwk("k"));
        return writeJson(JsonValue::object({{"keys", JsonValue::array(std::move(list))}}));
    }
    std::string token(const JsonValue& claims,
                      JsonValue header = JsonValue::object({{"alg", "RS256"}, {"kid", "k"}})) const {
        return key.sign(header, claims);
    }
    // Empty when the token passes, otherwise the failure's text. The subject is checked only by
    // tests that give one.
    std::string verified(const std::string& token, const std::string& keySet,
                         std::optional<std::string> subject = std::nullopt) const {
        return failureOf([&] { verifyIDToken(token, keySet, issuer, "client", "n", subject, now); });
    }

    TestSigningKey key;
};

TEST_F(IdTokenTest, OnlyAnRS256TokenSignedByTheNamedKeyPasses) {
    // The unaltered token has to pass first, or the refusals below would prove nothing.
    EXPECT_EQ(verified(token(claims()), keys()), "");
    auto identity = verifyIDToken(token(claims()), keys(), issuer, "client", "n", std::nullopt, now);
    EXPECT_EQ(identity.subject, "user");
    EXPECT_EQ(identity.email, "u@example.com");

    const std::string good = token(claims());
    const std::string head = good.substr(0, good.find('.'));
    std::string tampered = good;
    // Flips one bit in the payload's third character and leaves the header and signature as they
    // were.
    tampered[good.find('.') + 3] ^= 1;
    // Signs under the same key id "k", so looking up the key succeeds and only the signature can
    // give it away.
    TestSigningKey other;
    struct Case {
        std::string name;
        std::string token;
        std::string keySet;
    };
    const Case refused[] = {
        {"two parts", good.substr(0, good.rfind('.')), keys()},
        {"four parts", good + ".x", keys()},
        {"alg none", token(claims(), JsonValue::object({{"alg", "none"}, {"kid", "k"}})), keys()},
        {"HS256", token(claims(), JsonValue::object({{"alg", "HS256"}, {"kid", "k"}})), keys()},
        {"no kid", token(claims(), JsonValue::object({{"alg", "RS256"}})), keys()},
        {"changed payload", tampered, keys()},
        {"another key", other.sign(JsonValue::object({{"alg", "RS256"}, {"kid", "k"}}), claims()), keys()},
        {"unknown kid", good, keys({key.jwk("other")})},
        {"another subject", good, keys()},
    };
    // The last row's token and key set are good; it is refused because the caller expects the
    // subject "someone" while the token says "user".
    for (const auto& c : refused)
        EXPECT_EQ(
            verified(c.token, c.keySet,
                     c.name == "another subject" ? std::optional<std::string>("someone") : std::nullopt),
            verificationText)
            << c.name;

    // A key meant for encryption is passed over for a later signing key of the same id.
    JsonValue encryption = key.jwk("k");
    encryption["use"] = "enc";
    // `use` and `alg` may be absent from a key, and their absence must not count against it.
    JsonValue bare = key.jwk("k");
    bare.erase("use");
    bare.erase("alg");
    EXPECT_EQ(verified(good, keys({encryption, key.jwk("k")})), "");
    EXPECT_EQ(verified(good, keys({encryption})), verificationText);
    EXPECT_EQ(verified(good, keys({bare})), "");
}

TEST_F(IdTokenTest, AModulusShorterThan256BytesIsRefused) {
    // 2040 bits are 255 bytes, one short of the limit. The token is properly signed by this key,
    // so the length is what refuses it.
    TestSigningKey small(2040);
    const std::string signedSmall = small.sign(JsonValue::object({{"alg", "RS256"}, {"kid", "k"}}), claims());
    EXPECT_EQ(verified(signedSmall, keys({small.jwk("k")})), verificationText);
    // A leading zero byte counts towards the length.
    JsonValue padded = key.jwk("k");
    // The extra zero leaves the number itself unchanged, so the fixture key's signature still
    // matches.
    padded["n"] = TestSigningKey::base64URL(std::string(1, '\0') + *decodeBase64URL(padded["n"].asString()));
    EXPECT_EQ(verified(token(claims()), keys({padded})), "");
}

TEST_F(IdTokenTest, ClaimsAreCheckedWithFiveSecondsOfLeeway) {
    const double t = now.unixSeconds();
    struct Case {
        const char* name;
        const char* key;
        JsonValue value;
        bool passes;
    };
    // Expiry is strict at the edge: exp at t - 5 is refused and t - 4 passes, while iat and nbf
    // may lie up to and including 5 seconds ahead. An nbf that isn't a number is ignored. The
    // issuer must match exactly, so even a trailing slash is refused, and an audience list of two
    // needs an azp.
    const Case cases[] = {
        {"exp 5 s ago", "exp", t - 5, false},
        {"exp 4 s ago", "exp", t - 4, true},
        {"iat 5 s ahead", "iat", t + 5, true},
        {"iat 6 s ahead", "iat", t + 6, false},
        {"nbf 5 s ahead", "nbf", t + 5, true},
        {"nbf 6 s ahead", "nbf", t + 6, false},
        {"nbf as text", "nbf", "later", true},
        {"empty sub", "sub", "", false},
        {"other issuer", "iss", issuer + "/", false},
        {"other nonce", "nonce", "m", false},
        {"aud list of one", "aud", JsonValue::array({"client"}), true},
        {"aud list of two without azp", "aud", JsonValue::array({"client", "other"}), false},
        {"aud of another client", "aud", "other", false},
    };
    for (const auto& c : cases) {
        JsonValue claimed = claims();
        // Replaces the claim, or adds it in the case of nbf, which the base claims lack.
        claimed[c.key] = c.value;
        // Calls the claim check directly, so no signing is needed and a failure can't come from
        // the signature.
        const std::string error =
            failureOf([&] { validateIDTokenClaims(claimed, issuer, "client", "n", std::nullopt, now); });
        EXPECT_EQ(error.empty(), c.passes) << c.name << ": " << error;
    }
    JsonValue withAzp = claims();
    withAzp["aud"] = JsonValue::array({"client", "other"});
    withAzp["azp"] = "client";
    EXPECT_NO_THROW(validateIDTokenClaims(withAzp, issuer, "client", "n", std::nullopt, now));
}

TEST(ChatGPTCallbackTests, OnlyTheRightGetOfTheCallbackEndsTheSignIn) {
    ChatGPTSignInAttempt attempt{"S", "N", "V", now};
    // The port must be the one passed to handleChatGPTCallback below.
    const std::string host = "Host: 127.0.0.1:4321\r\n";
    struct Case {
        std::string head;
        int status;
        bool ends;
    };
    // The host must be the numeric loopback address with the right port; localhost is refused. The
    // header name may be in any case, but the space after its colon is required. A wrong state, or
    // a right one given twice, gets a 400 and leaves the attempt open, so a stray request can't
    // finish it.
    const Case cases[] = {
        {"GET /auth/callback?code=C&state=S&client_id=cid HTTP/1.1\r\n" + host + "\r\n", 200, true},
        {"GET /auth/callback?code=C&state=S&client_id=cid HTTP/1.0\r\n" + host + "\r\n", 400, false},
        {"POST /auth/callback?code=C&state=S&client_id=cid HTTP/1.1\r\n" + host + "\r\n", 400, false},
        {"GET /auth/callback?code=C&state=S&client_id=cid HTTP/1.1\r\nHost: localhost:4321\r\n\r\n", 400,
         false},
        {"GET /auth/callback?code=C&state=S&client_id=cid HTTP/1.1\r\nHost:127.0.0.1:4321\r\n\r\n", 400,
         false},
        {"GET /auth/callback?code=C&state=S&client_id=cid HTTP/1.1\r\nHOST: 127.0.0.1:4321\r\n\r\n", 200,
         true},
        {"GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", 400, false},
        {"GET /auth/callback?code=C&state=T HTTP/1.1\r\n" + host + "\r\n", 400, false},
        {"GET /auth/callback?code=C&state=S&state=S HTTP/1.1\r\n" + host + "\r\n", 400, false},
        // The right state with a refusal ends the attempt with it.
        {"GET /auth/callback?error=access_denied&state=S HTTP/1.1\r\n" + host + "\r\n", 400, true},
    };
    for (const auto& c : cases) {
        auto outcome = handleChatGPTCallback(c.head, 4321, attempt, std::nullopt, now);
        EXPECT_EQ(outcome.status, c.status) << c.head;
        // Either an authorization or an error ends the attempt. An outcome with neither only
        // answers the request.
        EXPECT_EQ(outcome.authorization || outcome.error, c.ends) << c.head;
    }
    // Rows are picked by position here and below: 9 is the declined one and 0 the accepted one, so
    // inserting a row earlier means changing these indexes.
    auto declined = handleChatGPTCallback(cases[9].head, 4321, attempt, std::nullopt, now);
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(declined.error); }),
              "ChatGPT sign-in was declined. you can connect again when you’re ready.");
    auto accepted = handleChatGPTCallback(cases[0].head, 4321, attempt, std::nullopt, now);
    ASSERT_TRUE(accepted.authorization);
    EXPECT_EQ(accepted.authorization->code, "C");
    EXPECT_EQ(accepted.authorization->clientID, "cid");
}

TEST(ChatGPTCallbackTests, ThePagesCarryTheirExactLengths) {
    struct Case {
        int status;
        std::size_t length;
        const char* line;
    };
    // The lengths are bytes of the body, not characters, so any change to a page's text needs a
    // new number here.
    for (const Case& c :
         {Case{200, 258, "HTTP/1.1 200 OK\r\n"}, Case{400, 276, "HTTP/1.1 400 Bad Request\r\n"}}) {
        const std::string response = chatGPTCallbackResponse(c.status);
        EXPECT_EQ(response.rfind(c.line, 0), 0u);
        // The 4 skips the blank line that ends the headers, so only the body is measured.
        const std::size_t bodyStart = response.find("\r\n\r\n") + 4;
        EXPECT_EQ(response.size() - bodyStart, c.length);
        EXPECT_NE(response.find("Content-Length: " + std::to_string(c.length) + "\r\n"), std::string::npos);
        EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace mirl
