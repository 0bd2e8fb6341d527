/*
 * Changes preferences, a profile's cookie rule and saved site settings, and checks the effect on
 * real pages and on what the server receives. The fixture adds two routes: one returns the
 * User-Agent header as the page title, so a test reads it by waiting on the title, and the other
 * logs Cookie headers for later comparison. Headers show a change only on the next request, so
 * those tests load or reload after the write, while zoom and the inspector are checked on the page
 * already open. Handlers and tests share the cookie log, which a mutex guards.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/base/SiteOriginKey.h"
#include "core/settings/SavedWebsiteSettings.h"
#include "core/settings/SettingsRoot.h"
#include "support/WebWindowFixture.h"
#include "web/WebKitAdapter.h"

namespace mirl::test {
namespace {

// What the settings store reaches real pages from a loopback server: the identity a server is
// told, the cookies it gets back, a site's zoom and the inspector.
class SettingsReachPagesWebTest : public WebWindowTest {
protected:
    void serve() override {
        // Keeps the base routes: the tests also load /one and /two, which are not registered
        // below.
        WebWindowTest::serve();
        // The page's title is what the server was told.
        server.server.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                "<html><head><title>" + req.get_header_value("User-Agent") + "</title></head></html>",
                "text/html");
        });
        server.server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // httplib runs handlers on its own worker threads while the test reads the list
                // from the main thread.
                std::lock_guard lock(mutex_);
                // A request without the header logs an empty string, so it still counts as an
                // entry.
                cookieHeaders_.push_back(req.get_header_value("Cookie"));
            }
            res.set_content("<html><head><title>echo</title></head></html>", "text/html");
        });
    }

    // Returns once the title has arrived. A timeout is recorded with EXPECT, since ASSERT cannot
    // be used in a function that returns a value, so the test goes on with the tab.
    std::shared_ptr<BrowserTab> open(const std::string& path, const std::string& title,
                                     std::optional<Uuid> profile = std::nullopt) {
        auto tab = window->openTab(Url::parse(server.url(path)), profile, false, nullptr, true);
        showSelected();
        EXPECT_TRUE(waitForTitle(*tab, title)) << path;
        return tab;
    }
    // Returns a copy made under the lock, so callers can index it while the server keeps logging.
    std::vector<std::string> cookieHeaders() {
        std::lock_guard lock(mutex_);
        return cookieHeaders_;
    }
    // The cast is unchecked: the tab must already have its web view, and that view must be a
    // WebKitPage.
    WebKitWebView* viewOf(BrowserTab& tab) {
        return static_cast<WebKitPage*>(tab.existingWebView().get())->view();
    }
    // Turns the callback's answer into a return value by running the main loop until it comes. A
    // failed script, a result that is not a number or a timeout gives -1, which no real width can
    // equal.
    double pageNumber(BrowserTab& tab, const std::string& script) {
        std::optional<ScriptResult> result;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page,
                                              [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 60));
        return result && result->value && result->value->isNumber() ? result->value->asDouble() : -1;
    }

    std::mutex mutex_;
    std::vector<std::string> cookieHeaders_;
};

TEST_F(SettingsReachPagesWebTest, TheDefaultIdentityIsWhatTheServerIsToldOnTheNextLoad) {
    auto tab = open("/one", "one");
    writePreference(*window, [](BrowserPreferences& p) { p.userAgentMode = UserAgentMode::firefoxWindows; });
    tab->load(*Url::parse(server.url("/agent")));
    // Matches a fragment because the full identity string is not fixed here, and waits for loading
    // to end so the title belongs to a finished page.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !tab->loading.get() && tab->title.get().find("Firefox") != std::string::npos; }, 120))
        << tab->title.get();
    EXPECT_NE(tab->title.get().find("Windows"), std::string::npos) << tab->title.get();

    writePreference(*window, [](BrowserPreferences& p) {
        p.userAgentMode = UserAgentMode::custom;
        p.customUserAgent = "mirl-settings-test/1.0";
    });
    // The query makes the address differ from the page already shown, while httplib matches routes
    // on the path alone, so /agent still answers.
    tab->load(*Url::parse(server.url("/agent?again")));
    EXPECT_TRUE(waitForTitle(*tab, "mirl-settings-test/1.0")) << tab->title.get();
}

TEST_F(SettingsReachPagesWebTest, AProfileBlockingCookiesNeverSendsTheServersCookieBack) {
    // The first profile keeps cookies: its second request carries the cookie the first page set.
    auto kept = open("/one", "one");
    kept->load(*Url::parse(server.url("/echo")));
    ASSERT_TRUE(waitForTitle(*kept, "echo"));
    // Only /echo logs, so the load of /one adds nothing and the count is 1. The assertion also
    // guards the index below.
    ASSERT_EQ(cookieHeaders().size(), 1u);
    EXPECT_NE(cookieHeaders()[0].find("one=1"), std::string::npos) << cookieHeaders()[0];

    // The second, already running, blocks them before its pages load: its record changes, as
    // the privacy pane's switch changes it, and its live store follows.
    const auto blocking = app.profiles.get()[1].id;
    window->selectProfile(blocking, false);
    ASSERT_TRUE(app.runtime(blocking));
    window->updateProfile(blocking, [](Profile& p) { p.blocksCookies = true; });
    auto blocked = open("/two", "two", blocking);
    blocked->load(*Url::parse(server.url("/echo")));
    ASSERT_TRUE(waitForTitle(*blocked, "echo"));
    ASSERT_EQ(cookieHeaders().size(), 2u);
    // Both profiles share one log, so entry 1 is this profile's request. An empty header passes as
    // well.
    EXPECT_EQ(cookieHeaders()[1].find("two=1"), std::string::npos) << cookieHeaders()[1];
}

TEST_F(SettingsReachPagesWebTest, ASavedSitesZoomZoomsItsOpenTab) {
    auto tab = open("/one", "one");
    // Baseline for the comparison below: a page 1001 wide should report about 500.5 at zoom 2, so
    // the tolerance of 1 accepts either 500 or 501.
    const double width = pageNumber(*tab, "window.innerWidth");
    ASSERT_GT(width, 0);
    const auto key = siteOriginKey(*tab->url.get());
    ASSERT_TRUE(key);
    window->updateProfile(profileID, [&](Profile& p) {
        // The settings map is optional and must exist before it is dereferenced; indexing it then
        // adds the site's entry if there is none.
        if (!p.siteSettings) p.siteSettings.emplace();
        (*p.siteSettings)[*key].zoom = 2;
    });
    // The zoom level is read straight after this call, but the page's own width is polled, because
    // layout follows later in the web process.
    tab->applySiteSettings(*tab->url.get());
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), 2);
    // The page itself lays out in half the room.
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return std::abs(pageNumber(*tab, "window.innerWidth") - width / 2) <= 1; }, 30))
        << pageNumber(*tab, "window.innerWidth") << " against " << width;
}

TEST_F(SettingsReachPagesWebTest, ASavedSitesZoomAndIdentityFromItsRowReachItsOpenTab) {
    auto tab = open("/one", "one");
    const auto key = siteOriginKey(*tab->url.get());
    ASSERT_TRUE(key);
    // A saved identity of its own, which the row's picker lists as neither of its choices.
    window->updateProfile(profileID, [&](Profile& p) {
        if (!p.siteSettings) p.siteSettings.emplace();
        (*p.siteSettings)[*key].userAgent = UserAgentMode::firefoxWindows;
    });
    SavedWebsiteSettings site(*window, *key);
    // The identity was written straight to the profile, not through this object, so the open tab
    // is refreshed explicitly before the load.
    site.refreshLiveTabs();
    tab->load(*Url::parse(server.url("/agent")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !tab->loading.get() && tab->title.get().find("Firefox") != std::string::npos; }, 120))
        << tab->title.get();

    // Each step of the slider zooms the open page at once.
    for (double zoom : {1.5, 2.0, 1.0}) {
        // No main loop runs between the write and the check, so the write must reach the view
        // synchronously. Levels are absolute: 2.0 after 1.5 must read 2.0, not 3.0, and the last
        // step returns to 1.0.
        site.write([zoom](SiteSettings& s) { s.zoom = zoom; });
        EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), zoom);
    }
    // "desktop Safari": the server is told so on the next load.
    site.write([](SiteSettings& s) { s.userAgent = UserAgentMode::desktop; });
    // The tab is still on /agent, so a reload sends a new request and the title shows the new
    // identity.
    tab->reload();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !tab->loading.get() && tab->title.get().find("Safari") != std::string::npos; }, 120))
        << tab->title.get();
    EXPECT_EQ(tab->title.get().find("Firefox"), std::string::npos) << tab->title.get();
}

TEST_F(SettingsReachPagesWebTest, SwitchingDeveloperToolsOffClosesAnOpenInspector) {
    // Set before the tab opens, so that its view starts with developer extras on.
    writePreference(*window, [](BrowserPreferences& p) { p.developerMenu = true; });
    auto tab = open("/one", "one");
    auto* view = viewOf(*tab);
    ASSERT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    ASSERT_TRUE(WebKitAdapter::showInspector(view, InspectorMode::detached));
    // The inspector's view appears some time after the request. Without this wait, the later check
    // for a null view could pass before anything had opened.
    ASSERT_TRUE(runMainLoopUntil([&] { return WebKitAdapter::inspectorWebView(view) != nullptr; }, 60));

    writePreference(*window, [](BrowserPreferences& p) { p.developerMenu = false; });
    applyDeveloperExtras(app, false);
    EXPECT_TRUE(runMainLoopUntil([&] { return WebKitAdapter::inspectorWebView(view) == nullptr; }, 60));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    // With the extras off, a new request must be refused, not just the open inspector closed.
    EXPECT_FALSE(WebKitAdapter::showInspector(view, InspectorMode::detached));
}

}  // namespace
}  // namespace mirl::test
