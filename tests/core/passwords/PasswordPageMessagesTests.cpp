/*
 * Checks the free functions that judge a JSON message sent by a web page: whether it may be heard
 * and for which origin, what kind it is, which login it captures, where its field sits and whether
 * it may ask for a fill offer. Each function gets the browser state it needs as plain arguments,
 * so no window or tab is built here. The origin and offer tests start from one accepted input and
 * change a single thing, so that a refusal can be pinned on that change.
 */
#include <gtest/gtest.h>

#include "core/base/JsonValue.h"
#include "core/passwords/PasswordPageMessages.h"

namespace mirl::test {
namespace {

JsonValue json(const char* text) { return parseJson(text); }

// Leaves privateProfile at its default, so the accepted baseline also depends on that default not
// refusing the message.
PasswordMessageContext acceptedContext() {
    PasswordMessageContext context;
    context.mainFrame = context.hasWindow = context.onlySecureContent = context.windowShowsProfile =
        context.selectedTab = true;
    context.pageAddress = "https://Example.com:443/login?next=1";
    context.frameOrigin = "https://example.com";
    return context;
}

TEST(PasswordPageMessages, OnlyTheSelectedTabsSecureMainFrameIsHeard) {
    const JsonValue body = json(R"({"username":"ann","password":"pw"})");
    EXPECT_EQ(acceptedPasswordMessageOrigin(body, acceptedContext()), "https://example.com");
    struct Case {
        const char* what;
        // Only lambdas without captures convert to this plain function pointer, so a case can
        // change nothing but the context it is handed.
        void (*change)(PasswordMessageContext&);
    };
    // Each entry breaks one condition of the accepted context. The port case compares 8443 with
    // the 443 that https implies, and "null" is how an opaque origin is written as text.
    const Case refused[] = {
        {"a subframe", [](auto& c) { c.mainFrame = false; }},
        {"a tab without window", [](auto& c) { c.hasWindow = false; }},
        {"mixed content", [](auto& c) { c.onlySecureContent = false; }},
        {"a private profile", [](auto& c) { c.privateProfile = true; }},
        {"a profile the window doesn't show", [](auto& c) { c.windowShowsProfile = false; }},
        {"a background tab", [](auto& c) { c.selectedTab = false; }},
        {"an http page", [](auto& c) { c.pageAddress = "http://example.com/"; }},
        {"a frame of another origin", [](auto& c) { c.frameOrigin = "https://evil.example"; }},
        {"another port", [](auto& c) { c.frameOrigin = "https://example.com:8443"; }},
        {"an opaque frame", [](auto& c) { c.frameOrigin = "null"; }},
    };
    for (const auto& c : refused) {
        // A fresh context for each case keeps one refusal from hiding the next.
        auto context = acceptedContext();
        c.change(context);
        EXPECT_EQ(acceptedPasswordMessageOrigin(body, context), std::nullopt) << c.what;
    }
    // The context is fine here, so the refusal comes from the body being an array instead of an
    // object.
    EXPECT_EQ(acceptedPasswordMessageOrigin(json("[1]"), acceptedContext()), std::nullopt);
}

TEST(PasswordPageMessages, KindsFollowTheAction) {
    EXPECT_EQ(passwordMessageKind(json(R"({"username":"a","password":"b"})")), PasswordMessageKind::loginAttempt);
    // An action that isn't a string counts as no action at all, which makes the message a login
    // attempt.
    EXPECT_EQ(passwordMessageKind(json(R"({"action":7})")), PasswordMessageKind::loginAttempt);
    EXPECT_EQ(passwordMessageKind(json(R"({"action":"remember-username"})")), PasswordMessageKind::rememberUsername);
    EXPECT_EQ(passwordMessageKind(json(R"({"action":"offer-fill"})")), PasswordMessageKind::offerFill);
    EXPECT_EQ(passwordMessageKind(json(R"({"action":"dismiss-fill"})")), PasswordMessageKind::dismissFill);
    EXPECT_EQ(rememberedUsername(json(R"({"username":"ann"})")), "ann");
    // An empty name is treated as no name, so it can't later stand in for a missing username.
    EXPECT_EQ(rememberedUsername(json(R"({"username":""})")), std::nullopt);
    // The limit is inclusive: 257 characters give nothing, while 256 come back whole and are not
    // cut.
    EXPECT_EQ(rememberedUsername(JsonValue::object({{"username", std::string(257, 'a')}})), std::nullopt);
    EXPECT_EQ(rememberedUsername(JsonValue::object({{"username", std::string(256, 'a')}})),
              std::string(256, 'a'));
}

TEST(PasswordPageMessages, ACapturedLoginNeedsSavingOnAStorablePasswordAndAValidName) {
    const JsonValue login = json(R"({"username":"ann","password":"pw"})");
    const JsonValue passwordStep = json(R"({"username":"","password":"pw"})");
    // The second argument must be true for anything to be captured. The optional third one refuses
    // when it is false and changes nothing when it is empty or true.
    EXPECT_EQ(capturedLogin(login, true, std::nullopt, std::nullopt), (CapturedLogin{"ann", "pw"}));
    EXPECT_EQ(capturedLogin(login, false, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(capturedLogin(login, true, false, std::nullopt), std::nullopt);
    EXPECT_EQ(capturedLogin(login, true, true, std::nullopt), (CapturedLogin{"ann", "pw"}));
    EXPECT_EQ(capturedLogin(passwordStep, true, std::nullopt, std::nullopt), std::nullopt);
    // The last argument only fills in for an empty username: the password step names nobody, so
    // "bob" is joined with its "pw".
    EXPECT_EQ(capturedLogin(passwordStep, true, std::nullopt, "bob"), (CapturedLogin{"bob", "pw"}));
    // A remembered name with a control character is never captured.
    EXPECT_EQ(capturedLogin(passwordStep, true, std::nullopt, "b\tob"), std::nullopt);
    EXPECT_EQ(capturedLogin(json(R"({"username":"ann","password":""})"), true, std::nullopt, std::nullopt),
              std::nullopt);
    // A number is not turned into the text "5"; a password of the wrong type counts as missing.
    EXPECT_EQ(capturedLogin(json(R"({"username":"ann","password":5})"), true, std::nullopt, std::nullopt),
              std::nullopt);
}

TEST(PasswordPageMessages, AnAnchorNeedsSaneNumbersAndMeetsTheViewport) {
    struct Case {
        const char* anchor;
        bool accepted;
    };
    // The box has to overlap the viewport, not just touch it. With x = -199 and width 200 the
    // right edge is at 1, so one unit is visible; with x = -200 it is at 0 and the anchor is
    // refused. A JSON true is not read as the number 1.
    const Case cases[] = {
        {R"({"x":10,"y":20,"width":200,"height":30,"viewportWidth":800,"viewportHeight":600})", true},
        {R"({"x":10,"y":20,"width":1.5,"height":30,"viewportWidth":800,"viewportHeight":600})", false},
        {R"({"x":10,"y":20,"width":200,"height":true,"viewportWidth":800,"viewportHeight":600})", false},
        {R"({"x":1000000,"y":20,"width":200,"height":30,"viewportWidth":800,"viewportHeight":600})", false},
        {R"({"x":10,"y":20,"width":200,"height":30,"viewportWidth":800})", false},
        {R"({"x":900,"y":20,"width":200,"height":30,"viewportWidth":800,"viewportHeight":600})", false},
        {R"({"x":-199,"y":20,"width":200,"height":30,"viewportWidth":800,"viewportHeight":600})", true},
        {R"({"x":-200,"y":20,"width":200,"height":30,"viewportWidth":800,"viewportHeight":600})", false},
        {R"("x")", false},
    };
    for (const auto& c : cases) {
        const JsonValue value = json(c.anchor);
        EXPECT_EQ(PasswordFieldAnchor::fromMessage(&value).has_value(), c.accepted) << c.anchor;
    }
}

TEST(PasswordPageMessages, AnOfferNeedsAutofillAStageATargetAndAnAnchor) {
    // The adjacent raw strings join into one JSON object. Its targetID has 32 hexadecimal digits
    // in both cases, which shows that upper and lower case may be mixed.
    const char* good =
        R"({"action":"offer-fill","stage":"login","passwordOnly":false,"targetID":"0123456789abcdef0123456789ABCDEF",)"
        R"("anchor":{"x":1,"y":2,"width":100,"height":20,"viewportWidth":400,"viewportHeight":300},)"
        R"("fieldKind":"username","query":"an"})";
    auto request = fillOfferRequest(json(good), true);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->stage, "login");
    EXPECT_EQ(request->query, "an");
    EXPECT_EQ(request->fieldKind, "username");
    EXPECT_FALSE(fillOfferRequest(json(good), false));
    // Parses the good message anew, replaces one key and reports whether the offer still stands
    // with autofill on, so changes never add up between calls.
    auto changed = [&](const char* key, JsonValue value) {
        JsonValue body = json(good);
        body[key] = std::move(value);
        return fillOfferRequest(body, true).has_value();
    };
    EXPECT_FALSE(changed("stage", "signup"));
    // This one has 31 digits. The next has the right length of 32 but ends in "g", which is not
    // hexadecimal.
    EXPECT_FALSE(changed("targetID", "0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(changed("targetID", "0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(changed("anchor", nullptr));
    // Unlike the stage, target and anchor, a query of the wrong type does not cost the page its
    // offer.
    EXPECT_TRUE(changed("query", 3));
}

}  // namespace
}  // namespace mirl::test
