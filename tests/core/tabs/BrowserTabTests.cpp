#include <gtest/gtest.h>

#include "core/ai/tab/TabChat.h"
#include "core/ai/ChatArchive.h"
#include "core/base/Resources.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationFailure.h"
#include "core/web/UserAgents.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryKeychain.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace std::chrono_literals;

class BrowserTabTest : public ::testing::Test {
protected:
    BrowserTabTest() : queue(clock), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    std::shared_ptr<BrowserTab> makeTab(SavedTab saved = {}, std::optional<Uuid> profile = std::nullopt) {
        auto tab = BrowserTab::make(saved, profile.value_or(profileID), host, clock, queue);
        host.members.insert(tab.get());
        return tab;
    }

    test::FakeWebPage& pageOf(BrowserTab& tab) {
        return static_cast<test::FakeWebPage&>(*tab.existingWebView());
    }

    // Loads an address and plays the whole navigation with `title`.
    void loadAndFinish(BrowserTab& tab, const std::string& address, const std::string& title) {
        tab.load(*Url::parse(address));
        auto& page = pageOf(tab);
        page.finishLoad(tab.currentNavigation.handle, address, title);
    }

    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFactory factory;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host;
    Uuid profileID;
};

TEST_F(BrowserTabTest, IsBuiltFromItsSavedRecordWithoutAPage) {
    struct Case {
        const char* name;
        SavedTab saved;
        std::string title;
    };
    SavedTab newTab;
    newTab.title = "New Tab";
    SavedTab lowerNewTab;
    lowerNewTab.title = "new tab";
    SavedTab other;
    other.title = "my notes";
    SavedTab historyPage;
    historyPage.title = "New Tab";
    historyPage.page = BrowserPage::history;
    SavedTab withAddress;
    withAddress.title = "New Tab";
    withAddress.address = "https://a.test/";
    const Case cases[] = {
        {"an empty web tab titled New Tab", newTab, "start page"},
        {"titled new tab", lowerNewTab, "start page"},
        {"another title", other, "my notes"},
        {"a built-in page", historyPage, "New Tab"},
        {"a tab with an address", withAddress, "New Tab"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeTab(c.saved)->title.get(), c.title) << c.name;

    SavedTab pin;
    pin.pinned = true;
    pin.address = "https://pin.test/";
    auto pinned = makeTab(pin);
    EXPECT_EQ(pinned->pinnedAddress, "https://pin.test/");
    EXPECT_FALSE(pinned->existingWebView());
    EXPECT_TRUE(factory.made.empty());
    SavedTab unpinned;
    unpinned.address = "https://pin.test/";
    EXPECT_FALSE(makeTab(unpinned)->pinnedAddress);
}

TEST_F(BrowserTabTest, SavedRecordNeverKeepsCredentialsAndDisplayTitleFollowsThePin) {
    SavedTab saved;
    saved.address = "https://user:secret@a.test/";
    saved.pinned = true;
    saved.pinnedAddress = "ftp://files.test/";
    saved.customTitle = "custom";
    auto tab = makeTab(saved);
    EXPECT_FALSE(tab->savedTab().address);
    EXPECT_FALSE(tab->savedTab().pinnedAddress);
    EXPECT_EQ(tab->displayTitle(), "custom");
    tab->pinnedTitle = "pin";
    EXPECT_EQ(tab->displayTitle(), "pin");
    tab->pinned = false;
    EXPECT_EQ(tab->displayTitle(), "custom");

    SavedTab plain;
    plain.address = "https://a.test/path";
    plain.pinnedAddress = "https://name@pin.test/";
    EXPECT_EQ(makeTab(plain)->savedTab().address, "https://a.test/path");
    EXPECT_FALSE(makeTab(plain)->savedTab().pinnedAddress);
}

TEST_F(BrowserTabTest, LoadsOnlyWebAndExtensionAddresses) {
    auto tab = makeTab();
    for (const char* address : {"ftp://a.test/", "file:///etc/hosts", "about:blank", "data:text/html,x"}) {
        tab->load(*Url::parse(address));
        EXPECT_FALSE(tab->url.get()) << address;
        EXPECT_EQ(tab->title.get(), "start page") << address;
    }
    EXPECT_TRUE(factory.made.empty());

    tab->load(*Url::parse("https://www.a.test/page"));
    EXPECT_EQ(tab->title.get(), "www.a.test");
    EXPECT_EQ(tab->currentNavigation.requestedURL->absoluteString(), "https://www.a.test/page");
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(pageOf(*tab).loads, std::vector<std::string>{"https://www.a.test/page"});
    EXPECT_EQ(host.saved[tab->id].address, "https://www.a.test/page");
    EXPECT_TRUE(tab->loaded);

    tab->load(*Url::parse("webkit-extension://abcdef/popup.html"));
    EXPECT_EQ(tab->title.get(), "abcdef");
}

TEST_F(BrowserTabTest, PageRevisionChangesWithTheAddressOnly) {
    auto tab = makeTab();
    tab->load(*Url::parse("https://a.test/"));
    Uuid revision = tab->pageRevision;
    tab->load(*Url::parse("https://a.test/"));
    EXPECT_EQ(tab->pageRevision, revision);
    Uuid navigation = tab->currentNavigation.id;
    tab->load(*Url::parse("https://b.test/"));
    EXPECT_NE(tab->pageRevision, revision);
    EXPECT_NE(tab->currentNavigation.id, navigation);
}

TEST_F(BrowserTabTest, FollowsANavigationAndRecordsTheVisitOnlyAtTheFinish) {
    auto tab = makeTab();
    tab->load(*Url::parse("https://a.test/"));
    auto& page = pageOf(*tab);
    NavigationHandle handle = tab->currentNavigation.handle;
    page.currentAddress = "https://a.test/";
    page.emitStarted(handle);
    page.emitCommitted(handle);
    EXPECT_FALSE(tab->currentNavigation.requestedURL);
    EXPECT_EQ(host.visitRequests, 0);
    // An address change without a finish records nothing either.
    page.currentAddress = "https://a.test/#top";
    page.emitAddress();
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://a.test/#top");
    EXPECT_EQ(host.visitRequests, 0);

    page.pageTitle = "  The A page \n";
    page.emitFinished(handle);
    EXPECT_EQ(tab->title.get(), "The A page");
    ASSERT_EQ(host.profiles[profileID].history.size(), 1u);
    EXPECT_EQ(host.profiles[profileID].history[0].title, "The A page");
    EXPECT_EQ(host.profiles[profileID].history[0].sessionID, host.sessionID);
    EXPECT_EQ(host.saved[tab->id].title, "The A page");
}

TEST_F(BrowserTabTest, APageWithoutATitleIsNamedByItsAddress) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://www.a.test/docs?q=1", " ");
    EXPECT_EQ(tab->title.get(), "a.test/docs?q=1");
    // An empty title reported later keeps the one the tab has.
    pageOf(*tab).pageTitle = "";
    pageOf(*tab).emitTitle();
    EXPECT_EQ(tab->title.get(), "a.test/docs?q=1");
}

TEST_F(BrowserTabTest, APrivateProfileAndAnAddressWithCredentialsAddNoVisit) {
    Profile secret;
    secret.privateMode = true;
    host.profiles[secret.id] = secret;
    auto privateTab = makeTab({}, secret.id);
    loadAndFinish(*privateTab, "https://a.test/", "a");
    EXPECT_TRUE(host.profiles[secret.id].history.empty());
    EXPECT_FALSE(host.stores[secret.id]->isPersistent());

    auto tab = makeTab();
    loadAndFinish(*tab, "https://user:pw@a.test/", "a");
    EXPECT_TRUE(host.profiles[profileID].history.empty());
    EXPECT_FALSE(host.saved[tab->id].address);
}

TEST_F(BrowserTabTest, ReportsFailuresExceptReplacedLoads) {
    auto tab = makeTab();
    tab->load(*Url::parse("https://a.test/"));
    auto& page = pageOf(*tab);
    NavigationHandle handle = tab->currentNavigation.handle;
    page.emitStarted(handle);
    tab->currentNavigation.reloadRequested = true;
    page.emitFailed(handle, {NavigationError::Kind::cancelled, "cancelled"});
    EXPECT_FALSE(tab->navigationError.get());
    EXPECT_FALSE(tab->currentNavigation.reloadRequested);
    EXPECT_FALSE(tab->currentNavigation.authenticationURL);

    // A failure of a navigation the tab no longer follows changes nothing.
    page.emitFailed(handle + 50, {NavigationError::Kind::other, "old"});
    EXPECT_FALSE(tab->navigationError.get());

    tab->loading = true;
    page.emitFailed(handle, {NavigationError::Kind::other, "Could not resolve host"});
    EXPECT_EQ(tab->navigationError.get(), "Could not resolve host");
    EXPECT_FALSE(tab->loading);
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://a.test/");

    // A reload after a failure loads the address again rather than the error page.
    tab->currentNavigation.requestedURL.reset();
    int loadsBefore = static_cast<int>(page.loads.size());
    tab->reload();
    EXPECT_EQ(static_cast<int>(page.loads.size()), loadsBefore + 1);
    EXPECT_EQ(page.reloads, 0);
}

TEST_F(BrowserTabTest, TheEndOfTheWebProcessIsReportedAndAReloadClearsIt) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    page.terminateWebProcess();
    EXPECT_EQ(tab->navigationError.get(), webProcessTerminatedMessage);
    tab->reload();
    ASSERT_EQ(page.loads.size(), 2u);
    page.emitStarted(tab->currentNavigation.handle);
    EXPECT_FALSE(tab->navigationError.get());

    // Not while the tab shows a built-in page.
    tab->page = BrowserPage::history;
    page.terminateWebProcess();
    EXPECT_FALSE(tab->navigationError.get());
}

TEST_F(BrowserTabTest, ReloadPrefersAPendingLoad) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    tab->reload();
    EXPECT_EQ(page.reloads, 1);
    tab->load(*Url::parse("https://b.test/"));
    tab->reload();
    EXPECT_EQ(page.loads.back(), "https://b.test/");
    EXPECT_EQ(page.reloads, 1);
    tab->page = BrowserPage::history;
    tab->reload();
    EXPECT_EQ(page.reloads, 1);
}

// A tab opened at an extension's page makes its pages with the extension's configuration while
// it shows the extension's pages; once it has gone to a website, a page made anew is ordinary.
TEST_F(BrowserTabTest, APageMadeAnewAwayFromTheExtensionsPagesIsOrdinary) {
    auto tab = makeTab();
    auto extension = std::make_shared<WebPageConfiguration>();
    extension->extensionKey = "abcdefghijklmnopabcdefghijklmnop";
    tab->pageConfiguration = extension;
    loadAndFinish(*tab, "webkit-extension://abcdefghijklmnopabcdefghijklmnop/options.html", "options");
    tab->releaseWebView();
    ASSERT_TRUE(tab->webView());
    loadAndFinish(*tab, "https://a.test/", "a");
    tab->releaseWebView();
    ASSERT_TRUE(tab->webView());
    ASSERT_EQ(factory.configurations.size(), 3u);
    EXPECT_EQ(factory.configurations[0].extensionKey, extension->extensionKey);
    EXPECT_EQ(factory.configurations[1].extensionKey, extension->extensionKey);
    EXPECT_EQ(factory.configurations[2].extensionKey, "");
}

TEST_F(BrowserTabTest, CallbacksOfAReleasedPageChangeNothing) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    // Keep the released page alive to play its late events.
    std::shared_ptr<WebPage> released = tab->existingWebView();
    auto& old = static_cast<test::FakeWebPage&>(*released);
    tab->releaseWebView();
    EXPECT_FALSE(tab->existingWebView());
    EXPECT_EQ(old.delegate, nullptr);
    old.pageTitle = "late";
    old.emitTitle();
    old.terminateWebProcess();
    old.finishLoad(999, "https://evil.test/", "late");
    EXPECT_EQ(tab->title.get(), "a");
    EXPECT_FALSE(tab->navigationError.get());
    EXPECT_EQ(host.profiles[profileID].history.size(), 1u);
}

TEST_F(BrowserTabTest, LearnsTheEnginesAgentOnlyInItsShape) {
    // A custom mode without a usable value leaves the engine's own agent, which the tab then learns.
    host.prefs.userAgentMode = UserAgentMode::custom;
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    EXPECT_FALSE(page.agent);
    auto scripts = page.scriptsBesidesIconQuery();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]->source, pageScript("user-agent.js"));
    EXPECT_EQ(scripts[0]->world, ScriptWorld::client);
    scripts[0]->done(
        {JsonValue("Mozilla/5.0 (X11) AppleWebKit/605.1.15 (KHTML, like Gecko)\r\nCookie: x"), {}});
    EXPECT_FALSE(tab->defaultUserAgent);

    loadAndFinish(*tab, "https://b.test/", "b");
    scripts = page.scriptsBesidesIconQuery();
    ASSERT_EQ(scripts.size(), 2u);
    std::string engine =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 "
        "Safari/605.1.15";
    scripts[1]->done({JsonValue(engine), {}});
    EXPECT_EQ(tab->defaultUserAgent, engine);
    // Once learned it is not asked again, and the automatic agent is built from it.
    loadAndFinish(*tab, "https://c.test/", "c");
    EXPECT_EQ(page.scriptsBesidesIconQuery().size(), 2u);
    host.prefs.userAgentMode = UserAgentMode::automatic;
    tab->applySiteSettings(*Url::parse("https://c.test/"));
    EXPECT_EQ(page.agent, engine);
}

TEST_F(BrowserTabTest, AppliesSiteSettingsOnlyWhenTheyChange) {
    SiteSettings firefox;
    firefox.userAgent = UserAgentMode::firefoxWindows;
    firefox.zoom = 1.5;
    firefox.automaticPopups = true;
    host.profiles[profileID].siteSettings = std::map<std::string, SiteSettings>{{"https://ff.test", firefox}};
    auto tab = makeTab();
    tab->load(*Url::parse("https://ff.test/"));
    auto& page = pageOf(*tab);
    EXPECT_EQ(page.agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:140.0) Gecko/20100101 Firefox/140.0");
    EXPECT_EQ(page.zoom, 1.5);
    EXPECT_TRUE(page.popups);
    int agentWrites = page.agentWrites, zoomWrites = page.zoomWrites;
    tab->applySiteSettings(*Url::parse("https://ff.test/other"));
    EXPECT_EQ(page.agentWrites, agentWrites);
    EXPECT_EQ(page.zoomWrites, zoomWrites);

    // A site without settings: zoom 1, no pop-ups, the application's mode.
    tab->applySiteSettings(*Url::parse("https://plain.test/"));
    EXPECT_EQ(page.zoom, 1);
    EXPECT_FALSE(page.popups);
    EXPECT_EQ(*page.agent,
              std::string(WebKitAdapter::builtInBaseUserAgent) + " Version/18.0 Safari/605.1.15");
}

TEST_F(BrowserTabTest, PageNavigationsFollowThePolicyAndKeepTheTabInStep) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    NavigationAction link;
    link.address = "https://b.test/";
    link.type = NavigationType::linkActivated;
    link.modifiers.command = true;
    EXPECT_EQ(tab->decideNavigationPolicy(link), NavigationPolicy::cancel);
    EXPECT_TRUE(host.openedLinks.empty());  // after the answer
    queue.runUntilIdle();
    ASSERT_EQ(host.openedLinks.size(), 1u);
    EXPECT_EQ(host.openedLinks[0].second, LinkDisposition::backgroundTab);

    NavigationAction mail;
    mail.address = "mailto:someone@a.test";
    EXPECT_EQ(tab->decideNavigationPolicy(mail), NavigationPolicy::cancel);
    queue.runUntilIdle();
    EXPECT_EQ(host.external, std::vector<std::string>{"mailto:someone@a.test"});

    // Any frame may ask: allowing changes nothing of the tab's.
    SiteSettings quiet;
    quiet.javascript = false;
    quiet.zoom = 2;
    host.profiles[profileID].siteSettings = std::map<std::string, SiteSettings>{{"https://c.test", quiet}};
    NavigationAction plain;
    plain.address = "https://c.test/";
    plain.type = NavigationType::linkActivated;
    EXPECT_EQ(tab->decideNavigationPolicy(plain), NavigationPolicy::allow);
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://a.test/");
    EXPECT_EQ(page.zoom, 1);

    // The main frame's own navigation brings the address, the site's settings and JavaScript.
    WebpagePreferences preferences;
    EXPECT_EQ(tab->decideMainFrameNavigation(plain, preferences), NavigationPolicy::allow);
    EXPECT_FALSE(preferences.allowsContentJavaScript);
    EXPECT_EQ(page.zoom, 2);
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://c.test/");
    EXPECT_TRUE(tab->sleepEligibleNavigation);
    EXPECT_EQ(page.loads.size(), 1u);

    // With tab groups, a plain link the main frame would follow opens a selected tab instead.
    host.prefs.linkTabGroups = true;
    NavigationAction grouped;
    grouped.address = "https://d.test/";
    grouped.type = NavigationType::linkActivated;
    EXPECT_EQ(tab->decideNavigationPolicy(grouped), NavigationPolicy::allow);
    EXPECT_EQ(tab->decideMainFrameNavigation(grouped, preferences), NavigationPolicy::cancel);
    queue.runUntilIdle();
    ASSERT_EQ(host.openedLinks.size(), 2u);
    EXPECT_EQ(host.openedLinks[1].second, LinkDisposition::foregroundTab);
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://c.test/");

    // A page the tab released is refused.
    tab->releaseWebView();
    EXPECT_EQ(tab->decideNavigationPolicy(plain), NavigationPolicy::cancel);
    EXPECT_EQ(tab->decideMainFrameNavigation(plain, preferences), NavigationPolicy::cancel);
}

TEST_F(BrowserTabTest, SleepsAfterTheIdleIntervalAndWakesWithItsPageAndList) {
    host.prefs.sleepIdleTabs = true;
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/one", "one");
    loadAndFinish(*tab, "https://a.test/two", "two");
    auto interval = tabSleepInterval(host.prefs.tabSleepMinutes, false);
    EXPECT_EQ(interval, 30min);

    clock.advance(29min);
    EXPECT_FALSE(tab->canUnload(interval, true));
    clock.advance(1min);
    EXPECT_TRUE(tab->canUnload(interval, true));
    EXPECT_FALSE(tab->canUnload(interval, false));
    host.selected = tab.get();
    EXPECT_FALSE(tab->canUnload(interval, true));
    host.selected = nullptr;

    // Kept: the tab lets its page go when it sleeps, and the test still reads the page after.
    auto keptPage = tab->existingWebView();
    auto& page = pageOf(*tab);
    auto list = page.list;
    tab->finder.query = "needle";
    tab->unloadIfEligible(interval, true);
    ASSERT_FALSE(page.scripts.empty());
    page.scripts.back().done({JsonValue::object({{"x", 0}, {"y", 640}}), {}});
    EXPECT_TRUE(tab->sleeping);
    EXPECT_EQ(tab->finder.query.get(), "");
    EXPECT_GE(page.findResultsHidden, 1);
    EXPECT_FALSE(tab->loaded);
    EXPECT_FALSE(tab->existingWebView());
    EXPECT_EQ(tab->title.get(), "two");  // the sidebar still shows it

    tab->activate();
    EXPECT_FALSE(tab->sleeping);
    EXPECT_TRUE(tab->loaded);
    EXPECT_TRUE(tab->currentNavigation.restoringFromSleep);
    ASSERT_EQ(factory.made.size(), 2u);
    auto& woken = pageOf(*tab);
    EXPECT_EQ(woken.restores, 1);
    EXPECT_EQ(woken.list.current->address(), list.current->address());
    ASSERT_EQ(woken.list.back.size(), 1u);

    // The restored page finishes: no visit, and the page scrolls back a little later.
    std::size_t visits = host.profiles[profileID].history.size();
    woken.currentAddress = "https://a.test/two";
    woken.emitStarted(tab->currentNavigation.handle);
    woken.emitCommitted(tab->currentNavigation.handle);
    woken.emitFinished(tab->currentNavigation.handle);
    EXPECT_EQ(host.profiles[profileID].history.size(), visits);
    EXPECT_FALSE(tab->currentNavigation.restoringFromSleep);
    EXPECT_TRUE(woken.asyncScripts.empty());
    queue.advance(99ms);
    EXPECT_TRUE(woken.asyncScripts.empty());
    queue.advance(1ms);
    ASSERT_EQ(woken.asyncScripts.size(), 1u);
    EXPECT_EQ(woken.asyncScripts[0].second["y"], 640);
}

TEST_F(BrowserTabTest, APageThatCantBeRestoredExactlyStaysAwake) {
    host.prefs.sleepIdleTabs = true;
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/form", "form");
    clock.advance(31min);
    tab->unloadIfEligible(30min, true);
    auto& page = pageOf(*tab);
    page.scripts.back().done({JsonValue(), {}});
    EXPECT_FALSE(tab->sleeping);
    EXPECT_TRUE(tab->existingWebView());

    // Used again while the page answered: not unloaded either.
    tab->unloadIfEligible(30min, true);
    tab->activate();
    page.scripts.back().done({JsonValue::object({{"x", 0}, {"y", 0}}), {}});
    EXPECT_FALSE(tab->sleeping);
}

TEST_F(BrowserTabTest, SleepIntervalFollowsThePreferenceAndThePowerSaver) {
    const std::tuple<std::optional<std::int64_t>, bool, std::chrono::seconds> cases[] = {
        {std::nullopt, false, 30min},
        {5, false, 5min},
        {240, false, 240min},
        {7, false, 30min},
        {60, true, 5min},
        {5, true, 5min},
        {std::nullopt, true, 5min},
    };
    for (const auto& [minutes, saver, interval] : cases)
        EXPECT_EQ(tabSleepInterval(minutes, saver), interval) << minutes.value_or(-1) << saver;
}

TEST_F(BrowserTabTest, ActivationLoadsARestoredTabOnceAndDisposalIsFinal) {
    SavedTab saved;
    saved.address = "https://a.test/";
    auto tab = makeTab(saved);
    EXPECT_TRUE(factory.made.empty());
    clock.advance(10s);
    tab->activate();
    EXPECT_EQ(tab->lastActivated, clock.now());
    ASSERT_EQ(factory.made.size(), 1u);
    tab->activate();
    EXPECT_EQ(pageOf(*tab).loads.size(), 1u);

    WebPage* page = tab->webView();
    tab->dispose();
    EXPECT_TRUE(tab->isDisposed);
    EXPECT_FALSE(tab->existingWebView());
    tab->load(*Url::parse("https://b.test/"));
    tab->activate();
    tab->dispose();
    EXPECT_EQ(tab->url.get()->absoluteString(), "https://a.test/");
    EXPECT_EQ(factory.made.size(), 1u);
    // The page it had is gone with the release; no other is made.
    EXPECT_NE(tab->webView(), page);
    EXPECT_EQ(factory.made.size(), 1u);
}

TEST_F(BrowserTabTest, ANewTabGoesBackIntoItsOpener) {
    auto opener = makeTab();
    loadAndFinish(*opener, "https://a.test/one", "one");
    loadAndFinish(*opener, "https://a.test/two", "two");
    auto child = makeTab();
    loadAndFinish(*child, "https://b.test/", "b");
    EXPECT_FALSE(child->canGoBack);
    child->adoptOpenerTrail(*opener);
    EXPECT_TRUE(child->canGoBack);
    auto back = child->historyItems(true);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->address(), "https://a.test/two");

    // Going back to the page that opened it, while the opener still shows it, closes the tab.
    EXPECT_FALSE(child->goToHistoryItem(back[0]));
    EXPECT_EQ(host.closeRequests, std::vector<BrowserTab*>{child.get()});
    ASSERT_TRUE(child->pendingOpenerReturn);
    EXPECT_EQ(BrowserTab::returnTarget(*child->pendingOpenerReturn, *child), opener.get());

    // Once the opener moved on the tab takes over the captured history instead.
    opener->currentNavigation.id = Uuid::make();
    EXPECT_EQ(BrowserTab::returnTarget(*child->pendingOpenerReturn, *child), nullptr);
    child->pendingOpenerReturn.reset();
    auto navigation = child->goToHistoryItem(back[0]);
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(child->openerReturnTrail);
    EXPECT_EQ(child->openerReturnItem->address(), "https://b.test/");
    auto& page = pageOf(*child);
    EXPECT_EQ(page.list.current->address(), "https://a.test/two");
    EXPECT_EQ(child->historyItems(false).size(), 1u);
    EXPECT_TRUE(child->restoringOpenerHistory);
    queue.runUntilIdle();
    EXPECT_FALSE(child->restoringOpenerHistory);

    // No trail across profiles.
    Profile other;
    host.profiles[other.id] = other;
    auto stranger = makeTab({}, other.id);
    loadAndFinish(*stranger, "https://c.test/", "c");
    stranger->adoptOpenerTrail(*opener);
    EXPECT_FALSE(stranger->openerTrail);
}

TEST_F(BrowserTabTest, AnOpenerRestoreApprovalLastsTwoSeconds) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    tab->approveOpenerRestore(Uuid::make());
    EXPECT_FALSE(tab->currentNavigation.approvedOpenerRestore);
    tab->approveOpenerRestore(tab->currentNavigation.id);
    ASSERT_TRUE(tab->currentNavigation.approvedOpenerRestore);
    queue.advance(1s);
    tab->approveOpenerRestore(tab->currentNavigation.id);
    auto second = tab->currentNavigation.approvedOpenerRestore;
    queue.advance(1s);
    // The first approval's clearing leaves the newer one alone.
    EXPECT_EQ(tab->currentNavigation.approvedOpenerRestore, second);
    queue.advance(1s);
    EXPECT_FALSE(tab->currentNavigation.approvedOpenerRestore);
}

// ---- what the tab ends when it leaves a page or goes ----

namespace {

// The chats of a tab, with what happened to them; the side chat's conversation is one answered
// question, kept in saved chats of their own.
struct ChatWatch {
    std::vector<std::string> events;
    std::vector<sigc::connection> connections;
    test::TempDir folder;
    test::MemoryKeychain keychain;
    ChatArchive archive{folder.path(), &keychain};

    test::FakeTabHost* host = nullptr;

    void watch(BrowserTab& tab, test::FakeTabHost& tabHost) {
        host = &tabHost;
        host->archive = &archive;
        SideChatState& chat = TabChat::sideChatOf(tab);
        ChatTurn turn(Uuid::make(), "what is it?");
        turn.text = "a page";
        turn.complete = true;
        chat.session.restore({turn});
        chat.preview = TabChatContext{};
        chat.selection = "a sentence";
        chat.capturing = true;
        chat.session.draft = "side question";
        TabChat::chatGPTSearchOf(tab).draft = "search question";
        connections.push_back(archive.chats.changed().connect([this] { events.push_back("saved"); }));
        connections.push_back(
            chat.session.draft.changed().connect([this] { events.push_back("side chat new"); }));
        connections.push_back(
            TabChat::chatGPTSearchOf(tab).draft.changed().connect([this] { events.push_back("search new"); }));
    }
    ~ChatWatch() {
        for (auto& connection : connections) connection.disconnect();
        if (host) host->archive = nullptr;
    }
};

}  // namespace

TEST_F(BrowserTabTest, DisposalEndsTheChatsTheOffersAndThePopUpConfiguration) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    tab->sideChatVisible = true;
    tab->pendingConfiguration = std::make_shared<WebPageConfiguration>();
    ChatWatch chats;
    chats.watch(*tab, host);
    Uuid saved = TabChat::sideChatOf(*tab).savedChatID.get();
    host.passwordFillCancels.clear();
    host.pointerLockEnds.clear();
    tab->finder.query = "word";

    tab->dispose();
    EXPECT_FALSE(tab->sideChatVisible.get());
    EXPECT_EQ(tab->finder.query.get(), "");
    EXPECT_FALSE(tab->finder.webView());
    // The side chat is kept in the saved chats and goes with the tab; the search starts over.
    EXPECT_EQ(chats.events, (std::vector<std::string>{"saved", "search new"}));
    ASSERT_EQ(chats.archive.chats->size(), 1u);
    EXPECT_EQ(chats.archive.chats.get()[0].id, saved);
    EXPECT_FALSE(TabChat::existingSideChatOf(*tab));
    EXPECT_FALSE(TabChat::existingChatGPTSearchOf(*tab));
    EXPECT_EQ(host.passwordFillCancels, (std::vector<const BrowserTab*>{tab.get()}));
    EXPECT_EQ(host.pointerLockEnds, (std::vector<const BrowserTab*>{tab.get()}));
    EXPECT_FALSE(tab->pendingConfiguration);

    // A second disposal ends nothing more.
    tab->dispose();
    EXPECT_EQ(host.passwordFillCancels.size(), 1u);
    EXPECT_EQ(host.pointerLockEnds.size(), 1u);
}

TEST_F(BrowserTabTest, ALoadStartsTheSearchOverAndKeepsTheSideChatWithoutThePage) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    ChatWatch chats;
    chats.watch(*tab, host);
    host.passwordFillCancels.clear();

    tab->load(*Url::parse("https://b.test/"));
    EXPECT_EQ(chats.events, (std::vector<std::string>{"search new"}));
    EXPECT_FALSE(TabChat::existingChatGPTSearchOf(*tab));
    ASSERT_TRUE(TabChat::existingSideChatOf(*tab));
    EXPECT_FALSE(TabChat::existingSideChatOf(*tab)->preview.get());
    EXPECT_FALSE(TabChat::existingSideChatOf(*tab)->selection.get());
    EXPECT_EQ(TabChat::existingSideChatOf(*tab)->session.draft.get(), "side question");
    EXPECT_EQ(host.passwordFillCancels, (std::vector<const BrowserTab*>{tab.get()}));

    // An address the tab doesn't load ends nothing.
    tab->load(*Url::parse("ftp://c.test/"));
    EXPECT_EQ(host.passwordFillCancels.size(), 1u);
}

TEST_F(BrowserTabTest, OffersEndWhenThePageIsLeftInsideTheTab) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    ChatWatch chats;
    chats.watch(*tab, host);
    host.passwordFillCancels.clear();
    host.pointerLockEnds.clear();
    tab->finder.query = "word";

    // A link the user follows in the page: WebKit starts the navigation itself.
    page.emitStarted(page.lastHandle + 1);
    EXPECT_EQ(tab->finder.query.get(), "");
    EXPECT_EQ(tab->finder.webView(), &page);
    EXPECT_EQ(host.pointerLockEnds, (std::vector<const BrowserTab*>{tab.get()}));
    EXPECT_EQ(host.passwordFillCancels, (std::vector<const BrowserTab*>{tab.get()}));
    EXPECT_FALSE(TabChat::existingSideChatOf(*tab)->preview.get());
    EXPECT_FALSE(TabChat::existingSideChatOf(*tab)->selection.get());
    EXPECT_TRUE(TabChat::existingChatGPTSearchOf(*tab));  // the search answer belongs to the tab's loads

    // A stale start while a requested load is pending ends nothing.
    tab->load(*Url::parse("https://b.test/"));
    host.passwordFillCancels.clear();
    host.pointerLockEnds.clear();
    page.emitStarted(tab->currentNavigation.handle + 50);
    EXPECT_TRUE(host.pointerLockEnds.empty());
    EXPECT_TRUE(host.passwordFillCancels.empty());
}

TEST_F(BrowserTabTest, AReloadFromOriginThatStartsNothingLeavesNoReloadPending) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/", "a");
    auto& page = pageOf(*tab);
    page.reloadStarts = false;
    tab->reloadFromOrigin();
    EXPECT_FALSE(tab->currentNavigation.reloadRequested);
    EXPECT_FALSE(tab->currentNavigation.originReload);

    page.reloadStarts = true;
    tab->reloadFromOrigin();
    EXPECT_TRUE(tab->currentNavigation.reloadRequested);
    EXPECT_EQ(tab->currentNavigation.originReload, tab->currentNavigation.handle);
}

TEST_F(BrowserTabTest, APopUpsConfigurationMakesOnlyItsFirstPage) {
    struct Case {
        const char* name;
        bool popUp;
        bool extension;
        std::size_t firstStore;  // 0: the profile's, 1: the pop-up's, 2: the extension's
        std::size_t laterStore;
    };
    const Case cases[] = {
        {"a plain tab", false, false, 0, 0},
        {"a pop-up", true, false, 1, 0},
        {"an extension page", false, true, 2, 2},
        {"a pop-up of an extension page", true, true, 1, 2},
    };
    for (const auto& c : cases) {
        factory.dataStores.clear();
        auto tab = makeTab();
        auto popUpStore = stores.nonPersistentStore();
        auto extensionStore = stores.nonPersistentStore();
        if (c.popUp)
            tab->pendingConfiguration =
                std::make_shared<WebPageConfiguration>(WebPageConfiguration{popUpStore});
        if (c.extension)
            tab->pageConfiguration =
                std::make_shared<WebPageConfiguration>(WebPageConfiguration{extensionStore});
        const std::shared_ptr<WebsiteDataStore> expected[] = {host.dataStore(profileID), popUpStore,
                                                              extensionStore};
        tab->load(*Url::parse("https://a.test/"));
        EXPECT_FALSE(tab->pendingConfiguration) << c.name;
        // The page goes (as when the tab sleeps) and the next one is made.
        tab->releaseWebView();
        tab->load(*Url::parse("https://a.test/"));
        ASSERT_EQ(factory.dataStores.size(), 2u) << c.name;
        EXPECT_EQ(factory.dataStores[0], expected[c.firstStore]) << c.name;
        EXPECT_EQ(factory.dataStores[1], expected[c.laterStore]) << c.name;
    }
}

TEST_F(BrowserTabTest, FocusingAPaneOfTheSplitSelectsItsTab) {
    auto left = makeTab();
    auto right = makeTab();
    auto other = makeTab();
    struct Case {
        const char* name;
        std::optional<BrowserSplit> split;
        BrowserTab* selected;
        BrowserTab* focused;
        bool selects;
    };
    BrowserSplit shown{left->id, right->id, 0.5};
    const Case cases[] = {
        {"the other pane", shown, left.get(), right.get(), true},
        {"the selected pane", shown, left.get(), left.get(), false},
        {"no split", std::nullopt, left.get(), right.get(), false},
        {"a tab outside the split", shown, left.get(), other.get(), false},
    };
    for (const auto& c : cases) {
        host.split = c.split;
        host.selected = c.selected;
        host.selections.clear();
        c.focused->pageFocused();
        EXPECT_EQ(host.selections,
                  c.selects ? std::vector<BrowserTab*>{c.focused} : std::vector<BrowserTab*>{})
            << c.name;
    }
}

TEST_F(BrowserTabTest, ATitleThatComesAfterTheFinishNamesTheVisit) {
    auto tab = makeTab();
    auto& history = host.profiles[profileID].history;
    loadAndFinish(*tab, "https://www.a.test/docs", "");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].title, "a.test/docs");
    auto& page = pageOf(*tab);
    page.pageTitle = "The docs";
    page.emitTitle();
    EXPECT_EQ(tab->title.get(), "The docs");
    EXPECT_EQ(history[0].title, "The docs");
    // Only the first title names it: a page that retitles itself later keeps its visit.
    page.pageTitle = "The docs (3 unread)";
    page.emitTitle();
    EXPECT_EQ(history[0].title, "The docs");

    // A page that had its title at the finish keeps the visit as recorded.
    loadAndFinish(*tab, "https://b.test/", "B");
    page.pageTitle = "B, later";
    page.emitTitle();
    EXPECT_EQ(history[0].title, "B");

    // A title of the next page never names the previous visit.
    loadAndFinish(*tab, "https://c.test/", "");
    page.emitStarted(page.lastHandle + 1);
    page.pageTitle = "D";
    page.emitTitle();
    EXPECT_EQ(history[0].title, "c.test");
}
