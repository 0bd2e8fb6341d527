/*
 * Drives the window coordinator inside an application whose window host, web pages, clock and
 * background work belong to the test, and checks what becomes of windows, focus, sheets, settings
 * and menu data. A test builds the fixture, opens windows through it and plays the desktop by
 * calling the host and then the coordinator's windowDidBecomeKey, windowShouldClose or
 * windowWillClose. It then compares the application's state with what the host and pages recorded.
 * Some of the work is posted instead of done at once, so settle() has to run before its effect can
 * be checked, and pauses end when a test advances the clock. Tests share nothing, as every one
 * builds its own fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CoordinatedFixture.h"
#include "SessionFixtures.h"
#include "core/app/BrowserWindowCoordinator.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeWebPage.h"
#include "support/FakeWindowHost.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// The coordinated application with what these tests ask of it.
struct Coordinated : CoordinatedApplication {
    using CoordinatedApplication::CoordinatedApplication;

    const std::vector<std::shared_ptr<BrowserWindowState>>& windows() { return app->windows.get(); }
    // A new window whose first profile shows these pages.
    BrowserWindowState& windowWithPages(const std::vector<std::string>& addresses) {
        // An ordinary new window comes up with its address bar open, so it is dismissed before the
        // tabs are opened. With an empty list the window keeps a blank tab, which the command
        // snapshot test needs. The result is a plain reference: a test that closes the window
        // copies the id and addresses it needs beforehand.
        auto& state = *coordinator->newWindow(std::nullopt, std::nullopt, false);
        state.dismissOmnibar();
        for (const auto& address : addresses) state.openTab(*Url::parse(address));
        return state;
    }
    // Lists tabs of the selected profile's workspace in strip order and skips those without an
    // address. A blank start page therefore doesn't count, and a test that cares about it must
    // look at tabs() itself.
    std::vector<std::string> addresses(const BrowserWindowState& state) {
        std::vector<std::string> out;
        for (const auto& tab : state.tabs())
            if (tab->url.get()) out.push_back(tab->url.get()->absoluteString());
        return out;
    }
    // Favourites "page n" at "https://n.example/" for the first profile.
    void addFavorites(int count) {
        // Titles and addresses count from 0, so the 13th favourite is "page 12" at index 12. Going
        // through modify() makes this a change to the observed profile list, like one made by the
        // application.
        app->profiles.modify([count](auto& all) {
            for (int i = 0; i < count; ++i) {
                Favorite favorite;
                favorite.title = "page " + std::to_string(i);
                favorite.address = "https://" + std::to_string(i) + ".example/";
                all.front().favorites.push_back(favorite);
            }
        });
    }
    // This and secondProfile() index without a check, so the fixture's session must hold at least
    // two profiles in a stable order. Profiles that a test adds go to the end, which leaves both
    // answers unchanged.
    Uuid firstProfile() { return app->profiles.get()[0].id; }
    Uuid secondProfile() { return app->profiles.get()[1].id; }
    // Compares the whole address as text, including the final slash, and gives null when no tab of
    // the selected profile matches. Callers assert the result before using it.
    static std::shared_ptr<BrowserTab> tabShowing(const BrowserWindowState& state, const std::string& address) {
        for (const auto& tab : state.tabs())
            if (tab->url.get() && tab->url.get()->absoluteString() == address) return tab;
        return nullptr;
    }
};

// Takes its own copy of the window's JSON and changes the first match. The 21 is the length of the
// text searched for: 16 for the quoted name, 1 for the colon and 4 for "true". The text must be
// present, since replace() throws std::out_of_range when find() gives npos.
std::string sidebarHidden(std::string window) {
    auto at = window.find("\"sidebarVisible\":true");
    window.replace(at, 21, "\"sidebarVisible\":false");
    return window;
}

}  // namespace

TEST(WindowCoordinator, RestoresSavedWindowsWithTheirProfilesSidebarsAndTabs) {
    auto profiles = profile(id(1), "home") + "," + profile(id(2), "work");
    // A window's workspaces are written as one flat list in which a profile id is followed by its
    // workspace. The second window holds two such pairs, for profiles 2 and 1, and has profile 2
    // selected, so c.example must be loaded without appearing among the tabs it shows.
    auto windows = window(id(10), id(1), "\"" + id(1) + "\"," + workspace(tab(id(100), "https://a.example/"))) +
                   "," +
                   sidebarHidden(window(id(11), id(2),
                                        "\"" + id(2) + "\"," + workspace(tab(id(101), "https://b.example/")) +
                                            ",\"" + id(1) + "\"," + workspace(tab(id(102), "https://c.example/")))) +
                   "," + window(id(12), id(1), "\"" + id(1) + "\"," + workspace(tab(id(103), "https://d.example/")));
    Coordinated c(snapshot(2, profiles, id(1), preferences(), windows));
    c.app->error = std::string("the session could not be read completely");
    c.coordinator->restoreWindows();

    ASSERT_EQ(c.windows().size(), 3u);
    EXPECT_EQ(c.host.made.size(), 3u);
    EXPECT_EQ(c.windows()[1]->selectedProfileID.get(), uuid(2));
    EXPECT_FALSE(c.windows()[1]->sidebar.sidebarVisible.get());
    EXPECT_TRUE(c.windows()[0]->sidebar.sidebarVisible.get());
    EXPECT_EQ(c.addresses(*c.windows()[0]), (std::vector<std::string>{"https://a.example/"}));
    EXPECT_EQ(c.addresses(*c.windows()[1]), (std::vector<std::string>{"https://b.example/"}));
    // Each window was shown in turn; the last one ends focused and key.
    EXPECT_EQ(c.coordinator->focused(), c.windows()[2].get());
    EXPECT_EQ(c.coordinator->activeWindowState(), c.windows()[2].get());
    // The load error shows in the first window and leaves the application.
    EXPECT_EQ(c.windows()[0]->error.get(), "the session could not be read completely");
    EXPECT_FALSE(c.app->error.get());
}

TEST(WindowCoordinator, FollowsTheKeyWindowAndFallsBackToTheFocusedOne) {
    Coordinated c;
    auto& first = c.windowWithPages({"https://a.example/"});
    auto& second = c.windowWithPages({"https://b.example/"});
    EXPECT_EQ(c.coordinator->activeWindowState(), &second);

    int changes = 0;
    // Connected after both windows exist, so the focus changes caused by opening them are not
    // counted.
    c.coordinator->focusedChanged.connect([&] { ++changes; });
    // The profile's extensions hear of the window the user went to.
    std::vector<const ExtensionWindow*> focusedWindows;
    auto* runtime = c.app->runtime(first.selectedProfileID.get());
    ASSERT_TRUE(runtime);
    auto listening = runtime->extensions().controller().events.connect([&](const WebExtensionController::Event& e) {
        if (e.kind == WebExtensionController::Event::Kind::focusWindow) focusedWindows.push_back(e.window);
    });
    // The host makes the window key first and the coordinator is told afterwards. Together the two
    // steps must announce a single change of focus.
    c.host.present(first);
    c.coordinator->windowDidBecomeKey(first);
    EXPECT_EQ(c.coordinator->focused(), &first);
    EXPECT_EQ(changes, 1);
    // Extensions see a window through an object belonging to one profile, so the expected entry is
    // the first window's object for its selected profile. The list must hold exactly that one
    // event.
    EXPECT_EQ(focusedWindows, std::vector<const ExtensionWindow*>{&first.extensionWindow(first.selectedProfileID.get())});
    listening.disconnect();
    // Becoming key again while focused does not announce the focus again.
    c.coordinator->windowDidBecomeKey(first);
    EXPECT_EQ(changes, 1);

    // No browser window is key (the settings window is): the focused one is active.
    c.host.resignKey();
    EXPECT_EQ(c.coordinator->activeWindowState(), &first);
    // Closing the focused window focuses the last visible one.
    c.coordinator->windowWillClose(first);
    EXPECT_EQ(c.coordinator->focused(), &second);
    EXPECT_EQ(c.coordinator->activeWindowState(), &second);
}

TEST(WindowCoordinator, ANewWindowTakesTheActiveWindowsProfileAndOpensItsAddressBar) {
    Coordinated c;
    auto& first = c.windowWithPages({});
    // Moves the first window off the default profile. Without this, a new window that simply took
    // the first profile would pass the check below.
    first.selectProfile(c.secondProfile(), false);
    auto* made = c.coordinator->newWindow(std::nullopt, std::nullopt, false);
    EXPECT_EQ(made->selectedProfileID.get(), c.secondProfile());
    EXPECT_TRUE(made->omnibar.visible.get());
    EXPECT_EQ(c.coordinator->focused(), made);

    // A window opened by a page shows no address bar.
    auto* popup = c.coordinator->newWindow(std::nullopt, std::nullopt, true);
    EXPECT_TRUE(popup->isPopupWindow);
    EXPECT_FALSE(popup->omnibar.visible.get());
}

TEST(WindowCoordinator, OpensOutsideAddressesAsTabsOfOneWindow) {
    Coordinated c;
    // Neither scheme is accepted from outside, and a list with nothing left to open must not bring
    // up an empty window.
    c.coordinator->open({*Url::parse("mailto:someone@example.com"), *Url::parse("file:///etc/hosts")});
    EXPECT_TRUE(c.windows().empty());

    // The upper case scheme checks that case doesn't matter. All three addresses land in one new
    // window with the last selected, and the address bar that a new window would otherwise open
    // stays closed.
    c.coordinator->open(
        {*Url::parse("https://a.example/"), *Url::parse("HTTP://b.example/"), *Url::parse("https://c.example/")});
    ASSERT_EQ(c.windows().size(), 1u);
    auto& window = *c.windows()[0];
    EXPECT_EQ(c.addresses(window).size(), 3u);
    ASSERT_TRUE(window.selectedTab());
    EXPECT_EQ(window.selectedTab()->url.get()->absoluteString(), "https://c.example/");
    EXPECT_FALSE(window.omnibar.visible.get());

    c.coordinator->open({*Url::parse("https://d.example/")});
    EXPECT_EQ(c.windows().size(), 1u);
    EXPECT_EQ(c.addresses(window).size(), 4u);
}

TEST(WindowCoordinator, AnAddressOpenedAtLaunchOnAFreshProfileTakesItsUntouchedStartPage) {
    Coordinated c;
    c.coordinator->restoreWindows();
    ASSERT_EQ(c.windows().size(), 1u);
    auto& window = *c.windows()[0];
    ASSERT_EQ(window.tabs().size(), 1u);
    // Keeps the tab itself, so the comparisons below prove that the start page was navigated and
    // not replaced by another tab at the same place.
    auto blank = window.tabs().front();
    ASSERT_FALSE(blank->url.get());

    c.coordinator->open({*Url::parse("https://a.example/")});
    ASSERT_EQ(window.tabs().size(), 1u);
    EXPECT_EQ(window.tabs().front(), blank);
    EXPECT_EQ(window.selectedTab(), blank);
    EXPECT_EQ(blank->url.get()->absoluteString(), "https://a.example/");
    EXPECT_FALSE(window.omnibar.visible.get());

    // A start page that is no longer the window's only tab, or one that was used, stays.
    auto second = window.openTab(std::nullopt, std::nullopt, false, nullptr, true);
    c.coordinator->open({*Url::parse("https://b.example/")});
    // Two tabs were there before this call, the start page now showing a.example and the blank
    // second tab. The address therefore adds a third and leaves the blank one alone.
    EXPECT_EQ(window.tabs().size(), 3u);
    EXPECT_FALSE(second->url.get());
}

TEST(WindowCoordinator, ManyAddressesShowTheLastTabAndLoadItFirst) {
    struct Case {
        const char* name;
        bool startPage;  // opened into a fresh profile's untouched start page, else with no window
    };
    for (auto c : {Case{"with no window", false}, Case{"into the untouched start page", true}}) {
        Coordinated d;
        if (c.startPage) d.coordinator->restoreWindows();
        std::vector<Url> addresses;
        std::vector<std::string> expected;
        for (int n = 1; n <= 5; ++n) {
            expected.push_back("https://" + std::to_string(n) + ".example/");
            addresses.push_back(*Url::parse(expected.back()));
        }
        // Counted after the windows are restored, so a page made for the start page is not
        // mistaken for one made by opening the addresses.
        auto madeBefore = d.launch.env.pages.made.size();
        d.coordinator->open(addresses);
        d.launch.env.settle();

        ASSERT_EQ(d.windows().size(), 1u) << c.name;
        auto& window = *d.windows()[0];
        // New tabs go to the top of the list unless the preferences say otherwise.
        auto order = expected;
        // With new tabs on top, addresses 1 to 5 end up as 5, 4, 3, 2, 1 in the strip. The shown
        // tab is address 5 in either order.
        if (d.app->preferences().effectiveNewTabsAtTop()) std::reverse(order.begin(), order.end());
        EXPECT_EQ(d.addresses(window), order) << c.name << ": every tab shows its address";
        auto shown = window.selectedTab();
        ASSERT_TRUE(shown && shown->url.get()) << c.name;
        EXPECT_EQ(shown->url.get()->absoluteString(), expected.back()) << c.name << ": the last address shows";
        ASSERT_EQ(d.launch.env.pages.made.size(), madeBefore + 1) << c.name << ": only the shown tab has a page";
        // existingWebView() gives the page a tab already has, or null, and so doesn't disturb the
        // count of pages made. The cast holds because this fixture's pages are all FakeWebPage.
        auto& page = static_cast<test::FakeWebPage&>(*shown->existingWebView());
        EXPECT_EQ(page.loads, std::vector<std::string>{expected.back()}) << c.name;

        // The shown page's commit is the signal that lets the other four tabs load. Until it is
        // emitted they have an address but no page, which the count above has just checked.
        page.emitCommitted(shown->currentNavigation.handle);
        d.launch.env.settle();
        auto tabs = window.tabs();
        // Every tab must have loaded its own address exactly once. For the shown tab this also
        // means that the second round did not load it again.
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            ASSERT_TRUE(tabs[i]->existingWebView()) << c.name << ": tab " << i;
            EXPECT_EQ(static_cast<test::FakeWebPage&>(*tabs[i]->existingWebView()).loads,
                      std::vector<std::string>{order[i]})
                << c.name << ": tab " << i;
        }
        // Loading the rest in the background must not move the selection.
        EXPECT_EQ(window.selectedTab(), shown) << c.name;
    }
}

TEST(WindowCoordinator, RefusesToCloseWhileBrowsingDataIsClearedAndAsksAboutOtherProfiles) {
    Coordinated c;
    auto& window = c.windowWithPages({"https://a.example/"});
    // A second window stays open, so the questions below are about closing one window of several
    // and not the last one.
    c.windowWithPages({});
    c.app->busyProfileIDs = std::set<Uuid>{window.selectedProfileID.get()};
    EXPECT_EQ(c.coordinator->windowShouldClose(window), BrowserWindowCoordinator::CloseDecision::refuse);
    EXPECT_EQ(window.error.get(), std::string(busyWindowCloseMessage));
    // Once no profile is busy the same window may close without a question, since it has tabs in a
    // single profile.
    c.app->busyProfileIDs = std::set<Uuid>{};
    EXPECT_EQ(c.coordinator->windowShouldClose(window), BrowserWindowCoordinator::CloseDecision::close);

    // Tabs in two other profiles.
    auto third = c.app->profiles.get()[0];
    // The copy needs an id of its own, because workspaces are kept by profile id and the new tabs
    // would otherwise join the first profile's.
    third.id = Uuid::make();
    third.name = "third";
    c.app->profiles.modify([&](auto& all) { all.push_back(third); });
    for (const auto& other : {c.secondProfile(), third.id}) {
        window.selectProfile(other, false);
        window.openTab(*Url::parse("https://other.example/" + other.toString()));
    }
    // Goes back to the first profile so that the second and third are the "other" ones the
    // question is about.
    window.selectProfile(c.firstProfile(), false);
    CloseQuestion question;
    ASSERT_EQ(c.coordinator->windowShouldClose(window, &question), BrowserWindowCoordinator::CloseDecision::ask);
    EXPECT_EQ(question.message, "close tabs in other profiles?");
    // Declining wins over the second argument: although it is true, the preference is not stored
    // and the next attempt asks again. Only together with consent, as in the later call, does it
    // turn the warning off for good.
    EXPECT_FALSE(c.coordinator->answerCloseQuestion(false, true));
    EXPECT_EQ(c.coordinator->windowShouldClose(window), BrowserWindowCoordinator::CloseDecision::ask);
    EXPECT_TRUE(c.coordinator->answerCloseQuestion(true, true));
    EXPECT_EQ(c.app->preferences().warnBeforeClosingOtherProfiles, false);
    EXPECT_EQ(c.coordinator->windowShouldClose(window), BrowserWindowCoordinator::CloseDecision::close);
}

TEST(WindowCoordinator, AClosedWindowComesBackWithItsTabsAndTheirHistory) {
    Coordinated c;
    auto& closing = c.windowWithPages({"https://a.example/", "https://b.example/"});
    auto& staying = c.windowWithPages({"https://c.example/"});
    auto asleep = Coordinated::tabShowing(closing, "https://a.example/");
    ASSERT_TRUE(asleep);
    // The state is shared, so comparing pointers after the reopening shows that this very history
    // came back and not an equal or empty one.
    auto history = std::make_shared<test::FakeWebPage::State>();
    asleep->currentNavigation.sleepState = history;
    // The id and addresses are copied now because the closed window is not to be touched
    // afterwards.
    auto closedID = closing.id;
    auto closedPages = c.addresses(closing);
    int queuedCancelled = 0;
    // This sheet starts and never reports its end, as its callback ignores the function it is
    // given. It keeps the next one waiting in the queue, where the close has to cancel it exactly
    // once.
    c.coordinator->enqueueSheet(closing, [](auto) {}, [] {});
    c.coordinator->enqueueSheet(closing, [](auto) {}, [&] { ++queuedCancelled; });

    c.coordinator->windowWillClose(closing);
    EXPECT_EQ(queuedCancelled, 1);
    EXPECT_EQ(c.windows().size(), 1u);
    EXPECT_EQ(c.host.released, std::vector<Uuid>{closedID});
    ASSERT_EQ(c.coordinator->closedWindows().entries().size(), 1u);
    EXPECT_TRUE(c.coordinator->canReopenClosedWindow());
    // The close handed the session to the writer at once, without the closed window.
    EXPECT_GT(c.launch.env.background.runAll(), 0u);
    auto saved = decodeSnapshot(c.launch.sessionText());
    ASSERT_TRUE(saved.windows);
    EXPECT_EQ(saved.windows->size(), 1u);

    auto reopened = c.coordinator->reopenLastClosedWindow();
    ASSERT_TRUE(reopened);
    // One star opens the result, which is empty when there is nothing to reopen, and the other
    // follows the window pointer inside. The window gets a new id, so nothing may look it up by
    // the old one.
    auto& window = **reopened;
    EXPECT_NE(window.id, closedID);
    EXPECT_EQ(c.addresses(window), closedPages);
    auto restored = Coordinated::tabShowing(window, "https://a.example/");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->currentNavigation.sleepState, history);
    EXPECT_EQ(c.coordinator->focused(), &window);
    // Reopening uses the entry up: a second attempt finds nothing instead of making the same
    // window twice.
    EXPECT_FALSE(c.coordinator->canReopenClosedWindow());
    EXPECT_FALSE(c.coordinator->reopenLastClosedWindow());
    (void)staying;
}

TEST(WindowCoordinator, NoPrivatePageOutlivesItsProfile) {
    Coordinated c;
    auto& regular = c.windowWithPages({"https://a.example/"});
    auto* privateWindow = c.coordinator->newPrivateWindow();
    auto privateID = privateWindow->selectedProfileID.get();
    ASSERT_TRUE(c.app->profile(privateID) && c.app->profile(privateID)->privateMode);
    EXPECT_TRUE(privateWindow->omnibar.visible.get());
    privateWindow->dismissOmnibar();
    privateWindow->openTab(*Url::parse("https://secret.example/"));

    // The regular window also showed the private profile.
    regular.selectProfile(privateID, false);
    regular.openTab(*Url::parse("https://secret.example/2"));
    // A copy, because the private workspace goes away with its profile and the tab ids are still
    // needed for the last check.
    auto privateTabs = regular.tabStrip.workspaces[privateID].tabs;
    ASSERT_FALSE(privateTabs.empty());
    // Gives the live private tabs a saved state. Without one, the check that the remembered window
    // holds no private state would pass even if nothing were filtered out.
    for (const auto& tab : privateTabs)
        if (auto live = c.app->runtime(privateID)->tab(tab.id))
            live->currentNavigation.sleepState = std::make_shared<test::FakeWebPage::State>();
    // The private workspace now sits hidden behind the regular one. It must still count as a use
    // of the private profile when the private window closes.
    regular.selectProfile(c.firstProfile(), false);
    // Keeps another window open, so closing the regular one below remembers it. Closing the last
    // window would quit and leave no entry to inspect.
    c.coordinator->newWindow(c.firstProfile(), std::nullopt, false);

    // A private window is not remembered; the private profile stays while a window shows it.
    c.coordinator->windowWillClose(*privateWindow);
    EXPECT_TRUE(c.coordinator->closedWindows().entries().empty());
    EXPECT_TRUE(c.app->profile(privateID));

    // Closing the last window that shows it discards it; the remembered window keeps only the
    // regular workspace and its pages' states.
    c.coordinator->windowWillClose(regular);
    EXPECT_FALSE(c.app->profile(privateID));
    ASSERT_EQ(c.coordinator->closedWindows().entries().size(), 1u);
    const auto& entry = c.coordinator->closedWindows().entries()[0];
    EXPECT_FALSE(entry.saved.workspaces.count(privateID));
    for (const auto& tab : privateTabs) EXPECT_FALSE(entry.interactionStates.count(tab.id));
}

TEST(WindowCoordinator, ClosingTheLastWindowQuitsAndKeepsItForTheNextLaunch) {
    Coordinated c;
    auto& only = c.windowWithPages({"https://a.example/"});
    // Unlike a window closed beside others, the last one stays in the application's list and gets
    // no closed window entry. The session then still contains it, and a later close request is
    // granted while the application terminates.
    c.coordinator->windowWillClose(only);
    EXPECT_EQ(c.host.quits, 1);
    EXPECT_TRUE(c.coordinator->terminating);
    EXPECT_EQ(c.windows().size(), 1u);
    EXPECT_TRUE(c.coordinator->closedWindows().entries().empty());
    EXPECT_EQ(c.coordinator->windowShouldClose(only), BrowserWindowCoordinator::CloseDecision::close);
}

TEST(WindowCoordinator, SheetsWaitForAVisibleWindow) {
    Coordinated c;
    auto& window = c.windowWithPages({});
    std::vector<std::string> log;
    c.host.orderOut(window);
    c.coordinator->enqueueSheet(window, [&](auto) { log.push_back("start"); }, [&] { log.push_back("cancel"); });
    c.host.present(window);
    c.coordinator->enqueueSheet(window, [&](auto) { log.push_back("start"); }, [&] { log.push_back("cancel"); });
    // The sheet offered while the window was off screen is cancelled and never started, not even
    // once the window is shown again. The one offered afterwards starts.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "start"}));
}

TEST(WindowCoordinator, AQueuedSheetCountsAsAttachedUntilItEnds) {
    Coordinated c;
    auto& window = c.windowWithPages({});
    auto& other = c.windowWithPages({});
    std::function<void()> done;
    EXPECT_FALSE(c.coordinator->isPresentingSheet(window));
    // The callback hands over a function that ends the sheet. Keeping it holds the sheet open, and
    // the assertion right after shows that the start happens within enqueueSheet when nothing else
    // is queued.
    c.coordinator->enqueueSheet(window, [&](std::function<void()> finished) { done = std::move(finished); }, [] {});
    ASSERT_TRUE(done);
    EXPECT_TRUE(c.coordinator->isPresentingSheet(window));
    EXPECT_FALSE(c.coordinator->isPresentingSheet(other));
    done();
    EXPECT_FALSE(c.coordinator->isPresentingSheet(window));
}

TEST(WindowCoordinator, TheSettingsWindowFollowsItsOwner) {
    Coordinated c;
    auto& first = c.windowWithPages({});
    auto& second = c.windowWithPages({});
    // The four calls cover the cases in turn: an empty section means "general" and builds the
    // content, the same request again builds nothing, another section builds anew, and another
    // window takes the settings over.
    c.coordinator->showSettings(first, "");
    c.coordinator->showSettings(first, "");
    c.coordinator->showSettings(first, "sidebar");
    c.coordinator->showSettings(second, "");
    ASSERT_EQ(c.host.settings.size(), 4u);
    EXPECT_EQ(c.host.settings[0].section, "general");
    EXPECT_TRUE(c.host.settings[0].rebuild);
    EXPECT_FALSE(c.host.settings[1].rebuild);
    EXPECT_TRUE(c.host.settings[2].rebuild);
    EXPECT_EQ(c.host.settings[2].section, "sidebar");
    EXPECT_EQ(c.host.settings[3].state, &second);
    // Closing the owner passes the settings to the remaining window. They open at "general", not
    // at the "sidebar" section that window asked for last.
    c.coordinator->windowWillClose(second);
    EXPECT_EQ(c.coordinator->settingsOwner(), &first);
    EXPECT_EQ(c.host.settings.back().state, &first);
    EXPECT_EQ(c.host.settings.back().section, "general");
}

TEST(WindowCoordinator, WhileTheOnboardingShowsOnlyTheFirstWindowIsOnScreen) {
    Coordinated c;
    auto& first = c.windowWithPages({});
    auto& second = c.windowWithPages({});
    c.app->onboardingVisible = true;
    // The windows react to the flag in posted work, so neither the lock nor the hiding can be
    // checked before this runs.
    c.launch.env.settle();
    EXPECT_TRUE(c.host.find(first)->onboardingLocked);
    EXPECT_FALSE(c.host.isVisible(second));
    // Both requests return the first window instead of making one, so callers still get a usable
    // window while the count stays at two.
    EXPECT_EQ(c.coordinator->newWindow(std::nullopt, std::nullopt, false), &first);
    EXPECT_EQ(c.coordinator->newPrivateWindow(), &first);
    EXPECT_EQ(c.windows().size(), 2u);
    // These requests are dropped, not kept for later: after the onboarding ends, the count of
    // about windows reaches 1 through the new call alone.
    c.coordinator->showAbout();
    c.coordinator->showSettings(first, "");
    EXPECT_EQ(c.host.aboutShown, 0);
    EXPECT_TRUE(c.host.settings.empty());
    EXPECT_FALSE(c.coordinator->canReopenClosedWindow());

    c.app->onboardingVisible = false;
    c.launch.env.settle();
    EXPECT_FALSE(c.host.find(first)->onboardingLocked);
    EXPECT_TRUE(c.host.isVisible(second));
    c.coordinator->showAbout();
    EXPECT_EQ(c.host.aboutShown, 1);
}

TEST(WindowCoordinator, ALauncherClickWithoutWindowsOpensOneAfterAPause) {
    Coordinated c;
    // The click alone makes no window. It starts a wait that is over once the clock has moved 100
    // ms.
    c.coordinator->reopenFromDock();
    EXPECT_TRUE(c.windows().empty());
    c.launch.env.clock.advance(std::chrono::milliseconds(100));
    c.launch.env.settle();
    EXPECT_EQ(c.windows().size(), 1u);

    // An address arriving within the pause is the only window that comes up.
    Coordinated d;
    d.coordinator->reopenFromDock();
    d.coordinator->open({*Url::parse("https://a.example/")});
    // The wait from the click still runs out, but it finds the window made for the address and
    // adds none.
    d.launch.env.clock.advance(std::chrono::milliseconds(100));
    d.launch.env.settle();
    EXPECT_EQ(d.windows().size(), 1u);
}

TEST(WindowCoordinator, TheCommandSnapshotCondensesWhatTheMenusShow) {
    Coordinated c;
    // No window: only the application's part.
    auto bare = c.coordinator->makeCommandSnapshot();
    EXPECT_FALSE(bare.profileID);
    EXPECT_FALSE(bare.userAgent);
    EXPECT_TRUE(bare.favorites.empty());
    // The second flag follows canGoForward and the fourth follows loading, as the end of this test
    // shows. Without a window all four are false.
    EXPECT_EQ(bare.navigation, (std::array<bool, 4>{false, false, false, false}));
    ASSERT_EQ(bare.profiles.size(), c.app->profiles->size());
    const auto& home = c.app->profiles->front();
    // A profile is condensed to one string, its parts separated by line breaks, so comparing two
    // snapshots compares plain text.
    EXPECT_EQ(bare.profiles.front(), home.id.toString() + "\n" + home.name + "\nfalse");
    EXPECT_FALSE(bare.developer);

    // Two more than the snapshot takes: of pages 0 to 13, the first twelve are kept.
    c.addFavorites(14);
    auto& state = c.windowWithPages({});
    auto snapshot = c.coordinator->makeCommandSnapshot();
    EXPECT_EQ(snapshot.profileID, c.firstProfile());
    EXPECT_EQ(snapshot.userAgent, UserAgentMode::automatic);
    ASSERT_EQ(snapshot.favorites.size(), 12u);
    const auto& first = c.app->profiles->front().favorites.front();
    EXPECT_EQ(snapshot.favorites.front(), first.id.toString() + "\npage 0\nhttps://0.example/");
    // A tab without an address.
    EXPECT_EQ(snapshot.navigation, (std::array<bool, 4>{false, false, false, false}));
    auto tab = state.selectedTab();
    ASSERT_TRUE(tab);
    tab->canGoForward = true;
    tab->loading = true;
    EXPECT_EQ(c.coordinator->makeCommandSnapshot().navigation,
              (std::array<bool, 4>{false, true, false, true}));
}

TEST(WindowCoordinator, TheCommandSnapshotAnnouncesOnlyWhatChangesTheMenus) {
    Coordinated c;
    // One more than the snapshot's twelve, so index 12 is the first favourite outside it and index
    // 11 the last one inside. The cases below change both sides of that limit.
    c.addFavorites(13);
    auto& state = c.windowWithPages({"https://a.example/"});
    auto tab = state.selectedTab();
    ASSERT_TRUE(tab);
    // Lets the announcements caused by the setup pass before counting starts, and gives the
    // coordinator a first snapshot to compare with.
    c.launch.env.settle();
    ASSERT_TRUE(c.coordinator->commandSnapshot());
    int announced = 0;
    c.coordinator->objectWillChange.connect([&] { ++announced; });

    auto favorite = [&](std::size_t n, auto change) {
        c.app->profiles.modify([&](auto& all) { change(all.front().favorites.at(n)); });
    };
    // Preferences are replaced as a whole record, so the helper copies the current one, changes a
    // field and sets it back.
    auto preferences = [&](auto change) {
        auto record = c.app->preferences();
        change(record);
        c.app->setPreferences(record);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        int announcements;
    };
    // The cases run in this order on one application and build on each other: "loaded" needs the
    // "loading" before it, and the end of the onboarding needs its start. Moving one can turn a
    // real change into none and spoil its count.
    const Case cases[] = {
        {"a tab's title", [&] { tab->title = "another title"; }, 0},
        {"a profile's emoji", [&] { c.app->profiles.modify([](auto& all) { all.front().emoji = "x"; }); }, 0},
        {"a profile's tint", [&] { c.app->profiles.modify([](auto& all) { all.front().tint = 3; }); }, 0},
        {"the 13th favourite", [&] { favorite(12, [](Favorite& f) { f.title = "renamed"; }); }, 0},
        {"nothing at all", [&] { c.app->objectWillChange.emit(); }, 0},
        {"a profile renamed",
         [&] { c.app->profiles.modify([](auto& all) { all.front().name = "renamed"; }); }, 1},
        {"a profile added",
         [&] {
             c.app->profiles.modify([](auto& all) {
                 Profile extra = all.back();
                 extra.id = Uuid::make();
                 all.push_back(extra);
             });
         },
         1},
        {"a favourite's title", [&] { favorite(0, [](Favorite& f) { f.title = "renamed"; }); }, 1},
        {"a favourite's address",
         [&] { favorite(11, [](Favorite& f) { f.address = "https://x.example/"; }); }, 1},
        {"the developer menu", [&] { preferences([](BrowserPreferences& p) { p.developerMenu = true; }); },
         1},
        {"the onboarding", [&] { c.app->onboardingVisible = true; }, 1},
        {"the onboarding ends", [&] { c.app->onboardingVisible = false; }, 1},
        {"going back", [&] { tab->canGoBack = true; }, 1},
        {"going forward", [&] { tab->canGoForward = true; }, 1},
        {"loading", [&] { tab->loading = true; }, 1},
        {"loaded", [&] { tab->loading = false; }, 1},
        {"fifty renames in one turn",
         [&] {
             // All fifty changes happen before the posted comparison runs, so they cost one
             // announcement, with "name 49" as the result.
             for (int i = 0; i < 50; ++i)
                 c.app->profiles.modify([i](auto& all) { all.front().name = "name " + std::to_string(i); });
         },
         1},
    };
    for (const auto& k : cases) {
        announced = 0;
        k.change();
        // Listeners must not be called from inside the change itself. The announcement comes with
        // the posted work, once the turn is over.
        EXPECT_EQ(announced, 0) << k.name << ": announced within the turn of the change";
        c.launch.env.settle();
        EXPECT_EQ(announced, k.announcements) << k.name;
    }
}

TEST(WindowCoordinator, ASnapshotPostedForAGoneCoordinatorDoesNothing) {
    Coordinated c;
    c.windowWithPages({});
    c.launch.env.settle();
    // Leaves a comparison posted but not yet run. The coordinator is then destroyed, and settle()
    // runs the posted work without it; reaching the end is the whole check.
    c.app->profiles.modify([](auto& all) { all.front().name = "renamed"; });
    c.coordinator.reset();
    c.launch.env.settle();
    SUCCEED();
}

// The pages' activity follows what is on screen: minimizing, showing, a split and a profile
// switch each leave the pages as they look.
TEST(WindowCoordinator, ThePagesActivityFollowsWhatTheWindowsShow) {
    using P = InactiveSchedulingPolicy;
    Coordinated c;
    auto& state = c.windowWithPages({"https://a.example/", "https://b.example/"});
    auto a = Coordinated::tabShowing(state, "https://a.example/");
    auto b = Coordinated::tabShowing(state, "https://b.example/");
    ASSERT_TRUE(a && b);
    state.selectTab(*a);
    // Both tabs need a page before their policies can be read, including b, which is not selected.
    a->webView();
    b->webView();
    auto policy = [](const std::shared_ptr<BrowserTab>& tab) {
        return static_cast<test::FakeWebPage&>(*tab->existingWebView()).policy;
    };
    EXPECT_EQ(policy(a), P::none);
    EXPECT_EQ(policy(b), P::throttle);

    auto& native = c.host.find(state)->native;
    // The flag is set by hand and the signal sent after it, as a desktop would do, so that whoever
    // listens reads the new state.
    native.miniaturized = true;
    c.launch.env.desktop.windowDidMiniaturize.emit(&native);
    c.launch.env.settle();
    EXPECT_EQ(policy(a), P::throttle);
    native.miniaturized = false;
    c.coordinator->showWindow(state);
    EXPECT_EQ(policy(a), P::none);

    // In a split both halves are on screen, so b runs freely although a is still the selected tab.
    state.split.show(*a, *b);
    EXPECT_EQ(policy(b), P::none);
    state.split.end();
    EXPECT_EQ(policy(b), P::throttle);
    // Sets the split's value directly, without show() or end(). The activity has to follow the
    // value itself, whichever way it was changed.
    state.split.browserSplit = BrowserSplit{a->id, b->id, 0.5};
    EXPECT_EQ(policy(b), P::none);
    state.split.browserSplit = std::nullopt;

    // The other profile's workspace shows no page of this one.
    state.selectProfile(c.secondProfile(), false);
    EXPECT_EQ(policy(a), P::throttle);
}
