/*
 * Drives SiteSettingsSession against a test window, its profiles and a fake cookie store. A test
 * opens pages with loaded() and then calls openSession(), which captures what the window shows at
 * that moment, so the window has to be prepared first. Later moves of the window decide whether
 * the session is still current, and its writes, actions and answers are expected to take effect
 * only while it is. Outcomes are mostly read from the profile, the page or the store, not from the
 * session that caused them.
 */
#include <gtest/gtest.h>

#include "core/privacy/window/SiteSettingsSession.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

namespace {

class SiteSession : public test::WindowTest {
protected:
    // Activates the tabs one after another and finishes their loads, then selects the first again,
    // so a test starts on tabs[0] whichever tab was active last. At least one address is needed,
    // because tabs[0] is read without a check.
    std::vector<std::shared_ptr<BrowserTab>> loaded(const std::vector<std::string>& addresses) {
        std::vector<SavedTab> saved;
        for (const auto& address : addresses) saved.push_back(savedPage(address));
        auto tabs = showTabs(saved);
        for (auto& tab : tabs) {
            tab->activate();
            if (tab->existingWebView()) finishLoading(*tab);
        }
        window->selectTab(*tabs[0]);
        return tabs;
    }
    // Reads the stored record past the session, which would fill in defaults. Null means nothing
    // is stored, whether the profile has no map at all or the map lacks the key. The pointer leads
    // into the map, so the tests ask again after a write instead of keeping it.
    const SiteSettings* site(const std::string& key) {
        const auto& settings = app.profile(first)->siteSettings;
        if (!settings) return nullptr;
        auto it = settings->find(key);
        return it == settings->end() ? nullptr : &it->second;
    }
    // A session over the window, wired to its commands as the panel wires it.
    std::shared_ptr<SiteSettingsSession> openSession() {
        auto& shown = *window;
        // The hooks hold the window by reference and do not keep it alive, so a session must not
        // run them once the window is gone.
        return std::make_shared<SiteSettingsSession>(
            shown, SiteSettingsSession::Hooks{[&shown] { shown.toggleSiteBlockerAllowance(); },
                                              [&shown](double factor) { shown.setZoom(factor); },
                                              [&shown] { shown.resetZoom(); }});
    }
    test::FakeWebsiteDataStore& store() {
        // The cast is unchecked and relies on the fixture having given this profile the fake
        // store.
        return static_cast<test::FakeWebsiteDataStore&>(*runtime(first).dataStore());
    }
};

// Unlike the domain, the name plays no part in matching; it tells which cookie is left after a
// clearing.
WebsiteCookie sessionCookie(const std::string& domain, const std::string& name) {
    WebsiteCookie c;
    c.domain = domain;
    c.name = name;
    c.path = "/";
    return c;
}

}  // namespace

TEST_F(SiteSession, CapturesTheWindowAndStopsBeingCurrentWhenAnyPartChanges) {
    auto tabs = loaded({"https://Shop.Example.com:8443/a?b#c", "https://other.test/"});
    auto session = openSession();
    // The key is the origin with its host in lower case and its port kept, without path, query or
    // fragment. host() keeps the capitals of the address, which matters for blocker exceptions,
    // since they are compared as written.
    EXPECT_EQ(session->origin, "https://shop.example.com:8443");
    EXPECT_EQ(session->tabID, tabs[0]->id);
    EXPECT_EQ(session->host(), "Shop.Example.com");
    EXPECT_TRUE(session->hasSiteSections());
    EXPECT_TRUE(session->isCurrent());

    // Another tab, then back: current again, as the window shows the same again.
    window->selectTab(*tabs[1]);
    EXPECT_FALSE(session->isCurrent());
    window->selectTab(*tabs[0]);
    EXPECT_TRUE(session->isCurrent());

    // A new navigation of the same page.
    tabs[0]->load(*Url::parse("https://shop.example.com:8443/other"));
    EXPECT_FALSE(session->isCurrent());

    // Origin and tab were unchanged above, so the navigation alone ended the first session. The
    // profile checks need a new one that starts out current.
    auto fresh = openSession();
    EXPECT_TRUE(fresh->isCurrent());
    window->selectProfile(second, false);
    EXPECT_FALSE(fresh->isCurrent());
    window->selectProfile(first, false);
    EXPECT_TRUE(fresh->isCurrent());
    // The flag ends the session although the window still shows exactly what was captured.
    fresh->invalidated = true;
    EXPECT_FALSE(fresh->isCurrent());
}

TEST_F(SiteSession, APageWithoutASiteHasNoSections) {
    loaded({"file:///tmp/page.html"});
    auto session = openSession();
    EXPECT_FALSE(session->origin);
    EXPECT_FALSE(session->hasSiteSections());
    // Being current does not depend on having an origin: the window still shows the captured page.
    EXPECT_TRUE(session->isCurrent());
    // Nothing is written for it.
    session->updateSiteSetting([](SiteSettings& s) { s.camera = "deny"; });
    // A missing map and an empty one both pass, since either way no record was stored.
    EXPECT_FALSE(app.profile(first)->siteSettings && !app.profile(first)->siteSettings->empty());
}

TEST_F(SiteSession, TheFirstWriteStoresTheDefaultsWithTheOneFieldAndReachesTheTab) {
    auto tabs = loaded({"https://a.test/page"});
    setPreferences([](BrowserPreferences& p) { p.userAgentMode = UserAgentMode::chromeWindows; });
    auto session = openSession();
    EXPECT_EQ(session->siteSettings().userAgent, UserAgentMode::chromeWindows);
    // Reading the settings already shows the preferred identity but must not create a record.
    EXPECT_FALSE(site("https://a.test"));

    session->updateSiteSetting([](SiteSettings& s) { s.automaticPopups = true; });
    ASSERT_TRUE(site("https://a.test"));
    // The first write stores a whole record, not just the edited field: the defaults with the
    // identity preferred at that time, then the edit on top. From then on the record no longer
    // follows the preferences, so chromeWindows stays after the preference has moved to
    // firefoxMac.
    SiteSettings expected;
    expected.userAgent = UserAgentMode::chromeWindows;
    expected.automaticPopups = true;
    EXPECT_EQ(*site("https://a.test"), expected);
    EXPECT_TRUE(pageOf(*tabs[0]).popups);  // applied at once

    // A later preference does not change the stored record.
    setPreferences([](BrowserPreferences& p) { p.userAgentMode = UserAgentMode::firefoxMac; });
    session->updateSiteSetting([](SiteSettings& s) { s.location = "allow"; });
    EXPECT_EQ(site("https://a.test")->userAgent, UserAgentMode::chromeWindows);
    EXPECT_EQ(site("https://a.test")->location, "allow");
    EXPECT_EQ(session->siteSettings(), *site("https://a.test"));
}

TEST_F(SiteSession, AStaleSessionWritesNothingAndItsActionsDoNothing) {
    auto tabs = loaded({"https://a.test/", "https://b.test/"});
    auto session = openSession();
    // This write happens while the session is current and creates the record. Its camera still
    // being "ask" at the end then shows that the stale write was dropped.
    session->updateSiteSetting([](SiteSettings& s) { s.zoom = 2.0; });
    window->selectTab(*tabs[1]);
    // The count is taken from the tab now shown, because an action that wrongly went through to
    // the window would hit that one.
    const auto reloads = pageOf(*tabs[1]).reloads;
    session->updateSiteSetting([](SiteSettings& s) { s.camera = "deny"; });
    session->resetOverrides();
    session->toggleBlockerException();
    session->reload();
    bool cleared = false;
    session->clearWebsiteData([&] { cleared = true; });
    EXPECT_EQ(site("https://a.test")->camera, "ask");
    EXPECT_EQ(site("https://a.test")->zoom, 2.0);
    EXPECT_TRUE(app.profile(first)->allowedSites.empty());
    EXPECT_EQ(pageOf(*tabs[1]).reloads, reloads);
    // A stale session does not even report an end, unlike a busy profile, for which the callback
    // still runs.
    EXPECT_FALSE(cleared);
}

TEST_F(SiteSession, ResetRemovesOnlyTheSitesRecord) {
    loaded({"https://a.test/"});
    app.updateProfile(first, [](Profile& p) {
        // The map is optional and has to exist before the next lines dereference it; indexing it
        // then creates default records to edit.
        p.siteSettings.emplace();
        (*p.siteSettings)["https://a.test"].camera = "deny";
        (*p.siteSettings)["https://b.test"].camera = "allow";
        p.allowedSites = {"a.test"};
    });
    auto session = openSession();
    EXPECT_EQ(session->siteSettings().camera, "deny");
    session->resetOverrides();
    EXPECT_FALSE(site("https://a.test"));
    EXPECT_TRUE(site("https://b.test"));
    // Blocker exceptions live in the profile's list and not in the site's record, so the reset
    // leaves them alone.
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"a.test"});
    EXPECT_EQ(session->siteSettings().camera, "ask");
}

TEST_F(SiteSession, TheBlockerExceptionGoesToTheProfilesAllowedSites) {
    auto tabs = loaded({"https://Shop.a.test/"});
    auto session = openSession();
    const auto reloads = pageOf(*tabs[0]).reloads;
    session->toggleBlockerException();
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"Shop.a.test"});
    EXPECT_EQ(pageOf(*tabs[0]).reloads, reloads + 1);
    // The first toggle reloaded the page, yet the session is still current; otherwise this second
    // toggle would do nothing and the exception would stay.
    session->toggleBlockerException();
    EXPECT_TRUE(app.profile(first)->allowedSites.empty());
}

TEST_F(SiteSession, CountsTheSitesCookiesOnlyWhileCurrent) {
    auto tabs = loaded({"https://shop.example.com/", "https://b.test/"});
    store().cookies = {sessionCookie(".example.com", "parent"), sessionCookie("shop.example.com", "host"),
                       sessionCookie("other.example.com", "sibling"), sessionCookie("deep.shop.example.com", "child")};
    auto session = openSession();
    std::optional<std::size_t> count;
    session->loadCookieCount([&](std::size_t n) { count = n; });
    // The cookies of the parent domain and of the host itself count; the sibling and the child do
    // not.
    EXPECT_EQ(count, 2u);

    // An answer that comes after the window moved on, or after the panel let go, is dropped.
    store().holding = true;
    // While the store is holding, an answer waits for releaseAll(). The count is cleared so that
    // the 2 from above cannot be taken for a new answer.
    count.reset();
    session->loadCookieCount([&](std::size_t n) { count = n; });
    window->selectTab(*tabs[1]);
    store().releaseAll();
    EXPECT_FALSE(count);
    window->selectTab(*tabs[0]);
    session->loadCookieCount([&](std::size_t n) { count = n; });
    // Drops the test's last reference while the answer is pending. The window is back on the
    // captured tab, so only the end of the session can keep the count empty.
    session.reset();
    store().releaseAll();
    EXPECT_FALSE(count);
}

TEST_F(SiteSession, ClearingEndsWhetherTheProfileWasFreeOrBusy) {
    loaded({"https://shop.example.com/"});
    store().cookies = {sessionCookie(".example.com", "parent"), sessionCookie("other.example.com", "sibling")};
    auto session = openSession();
    bool done = false;
    session->clearWebsiteData([&] { done = true; });
    // A free profile's clearing may finish in queued work, which has to run before the flag is
    // checked. The busy case below ends within the call and needs no settling.
    env.settle();
    EXPECT_TRUE(done);
    ASSERT_EQ(store().cookies.size(), 1u);
    EXPECT_EQ(store().cookies[0].name, "sibling");

    // Busy with another run: nothing is cleared, yet the clearing ends.
    app.busyProfileIDs.modify([&](auto& busy) { busy.insert(first); });
    // The sibling is left over from the first run, and this cookie would match the host. Finding
    // both afterwards shows that the busy run cleared nothing.
    store().cookies.push_back(sessionCookie("shop.example.com", "host"));
    done = false;
    session->clearWebsiteData([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(store().cookies.size(), 2u);
}
