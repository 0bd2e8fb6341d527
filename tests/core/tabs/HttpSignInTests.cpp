/*
 * Runs a table of authentication challenges against the state of the tab they reach and checks the
 * answer to each. awaiting() builds a state in which the sign-in sheet may show, and the variants
 * change one field of it, so a failing row points at one rule. The challenge itself must also
 * agree with the awaited address in scheme, host and port.
 */
#include <gtest/gtest.h>

#include "core/tabs/HttpSignIn.h"

using namespace mirl;
using Method = AuthenticationChallenge::Method;

namespace {

// Every condition for the sheet holds here and previousFailures keeps its default, so a test only
// has to spoil the field it is about.
SignInContext awaiting(const char* address) {
    SignInContext context;
    context.samePage = true;
    context.showsWebPage = true;
    context.selected = true;
    context.profileShown = true;
    context.awaitedURL = Url::parse(address);
    return context;
}

}  // namespace

TEST(HttpSignInTest, Decisions) {
    using A = ChallengeAnswer;
    // The second field marks a proxy challenge; the last three are what gets compared with the
    // awaited address.
    const AuthenticationChallenge basic{Method::httpBasic, false, "https", "a.test", 443};
    struct Case {
        const char* what;
        AuthenticationChallenge challenge;
        SignInContext context;
        ChallengeAnswer answer;
    };
    // Also used in the server trust row: that challenge gets default handling even in a tab where
    // a password challenge is rejected.
    auto background = awaiting("https://a.test/");
    background.selected = false;
    auto otherProfile = awaiting("https://a.test/");
    otherProfile.profileShown = false;
    auto twoFailures = awaiting("https://a.test/");
    // One earlier failure still brings up the sheet, two end it, so a user gets two attempts for a
    // navigation.
    twoFailures.previousFailures = 2;
    auto oneFailure = awaiting("https://a.test/");
    oneFailure.previousFailures = 1;
    auto committed = awaiting("https://a.test/");
    // Without an awaited address there is nothing to match the challenge against, so it is
    // rejected.
    committed.awaitedURL.reset();
    auto oldPage = awaiting("https://a.test/");
    oldPage.samePage = false;
    const Case cases[] = {
        {"server trust",
         {Method::serverTrust, false, "https", "a.test", 443},
         background,
         A::defaultHandling},
        {"basic in the selected tab", basic, awaiting("https://a.test/secret"), A::showSignInSheet},
        {"digest",
         {Method::httpDigest, false, "https", "a.test", 443},
         awaiting("https://a.test/"),
         A::showSignInSheet},
        {"ntlm on a written port",
         {Method::ntlm, false, "http", "a.test", 8080},
         awaiting("http://a.test:8080/"),
         A::showSignInSheet},
        {"host in other letter case",
         {Method::httpBasic, false, "HTTPS", "A.TEST", 443},
         awaiting("https://a.Test/"),
         A::showSignInSheet},
        {"a background tab", basic, background, A::rejectProtectionSpace},
        {"another profile's tab", basic, otherProfile, A::rejectProtectionSpace},
        {"a retry", basic, oneFailure, A::showSignInSheet},
        {"the third attempt", basic, twoFailures, A::rejectProtectionSpace},
        {"a proxy",
         {Method::httpBasic, true, "https", "a.test", 443},
         awaiting("https://a.test/"),
         A::rejectProtectionSpace},
        {"another scheme of sign-in",
         {Method::other, false, "https", "a.test", 443},
         awaiting("https://a.test/"),
         A::rejectProtectionSpace},
        {"another host",
         {Method::httpBasic, false, "https", "b.test", 443},
         awaiting("https://a.test/"),
         A::rejectProtectionSpace},
        {"another port",
         {Method::httpBasic, false, "https", "a.test", 8443},
         awaiting("https://a.test/"),
         A::rejectProtectionSpace},
        {"another protocol",
         {Method::httpBasic, false, "http", "a.test", 443},
         awaiting("https://a.test/"),
         A::rejectProtectionSpace},
        {"no awaited navigation", basic, committed, A::rejectProtectionSpace},
        {"a page the tab let go", basic, oldPage, A::rejectProtectionSpace},
        {"an ftp navigation",
         {Method::httpBasic, false, "ftp", "a.test", 80},
         awaiting("ftp://a.test/"),
         A::rejectProtectionSpace},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideAuthenticationChallenge(c.challenge, c.context), c.answer) << c.what;
    // The title names the host alone, without scheme or port.
    EXPECT_EQ(signInTitle(basic), "sign in to a.test");
}
