/*
 * Runs the browser's data clearing against a real WebKit cookie store and compares the names of
 * the cookies left. Cookies are planted directly or set by a loopback page, and the clearing ends
 * in a callback, so the tests run the main loop until it comes. The profile counts as busy from
 * the call until then.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/privacy/BrowsingDataClearing.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "support/LoopbackServer.h"
#include "support/WebApplication.h"
#include "support/WebKitCookies.h"

using namespace mirl;

namespace {

class SiteClearingWebTest : public test::WebApplicationTest<> {
protected:
    void SetUp() override {
        // `Max-Age` makes this a lasting cookie, well within its hour when the test clears it.
        server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "visit=1; Max-Age=3600; Path=/");
            res.set_content("<html><head><title>cookie</title></head><body>hi</body></html>", "text/html");
        });
        server.start();
    }

    WebsiteDataStore& store() { return *app.runtime(profileID)->dataStore(); }

    // A leading dot in `domain` shares the cookie with subdomains; without one it belongs to that
    // host alone.
    void addCookie(const char* name, const char* domain) { test::addCookie(store(), name, domain); }
    // A set of names, so cookies in one test need different names to be told apart.
    std::set<std::string> cookieNames() { return test::cookieNames(test::allCookies(store())); }

    void clearSite(const std::string& address) {
        bool done = false;
        clearSiteData(app, *Url::parse(address), profileID, [&] { done = true; });
        // Checked before the main loop runs: the profile must be marked busy by the call itself.
        EXPECT_TRUE(app.busyProfileIDs->count(profileID));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
        EXPECT_FALSE(app.busyProfileIDs->count(profileID));
    }

    test::LoopbackServer server;
};

// What goes is what the browser would send to shop.example.test: its own two cookies and the
// parent's shared one. The sibling's and the deeper host's are never sent there, so they stay.
TEST_F(SiteClearingWebTest, ClearingASiteTakesTheHostsAndParentsCookiesAndKeepsASiblings) {
    addCookie("host", "shop.example.test");
    addCookie("dotted host", ".shop.example.test");
    addCookie("parent", ".example.test");
    addCookie("sibling", "other.example.test");
    addCookie("deeper", "deep.shop.example.test");
    ASSERT_EQ(cookieNames().size(), 5u);
    clearSite("https://shop.example.test/account");
    EXPECT_EQ(cookieNames(), (std::set<std::string>{"sibling", "deeper"}));
}

TEST_F(SiteClearingWebTest, ClearingALoopbackPagesSiteTakesTheCookieItSet) {
    {
        // The page lives only in this block, so it is gone before its site is cleared.
        WebPageConfiguration configuration;
        configuration.dataStore = app.runtime(profileID)->dataStore();
        WebKitPage page(configuration);
        bool finished = false;
        page.navigationFinished().connect([&](NavigationHandle) { finished = true; });
        page.load(server.url("/"));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return finished; }));
    }
    // Shows that clearing the loopback site leaves other hosts alone.
    addCookie("elsewhere", "example.test");
    // The network process may store the cookie a moment after the page has finished.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return cookieNames().count("visit") == 1; }, 60));
    clearSite(server.url("/"));
    EXPECT_EQ(cookieNames(), std::set<std::string>{"elsewhere"});
}

TEST_F(SiteClearingWebTest, ClearingEveryCookieOfTheProfile) {
    addCookie("one", "a.example.test");
    addCookie("two", ".b.example.test");
    bool done = false;
    ClearingRequest request;
    request.history = false;
    request.cookies = request.cache = true;
    clearBrowsingData(app, request, profileID, Date::fromSystemTime(std::chrono::system_clock::now()),
                      [&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(cookieNames().empty());
    EXPECT_FALSE(app.busyProfileIDs->count(profileID));
}

}  // namespace
