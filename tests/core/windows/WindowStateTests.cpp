/*
 * Checks a window inside an application with two profiles: its sidebar, address bar, password
 * prompts, restored tabs, profile switches and closing. The tests set state directly on the
 * window's parts, then call a window method or emit a desktop signal and read the values back.
 * Work put on env.mainQueue shows only after runUntilIdle, so tests that count announcements run
 * the queue before they start counting and again before they check. Time is moved by hand through
 * env.clock.
 */
#include <gtest/gtest.h>

#include "core/passwords/AuthenticationContext.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/web/PointerLockOffer.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace std::chrono_literals;
using test::savedPage;

using WindowState = test::WindowTest;

TEST_F(WindowState, HoverRevealsTheHiddenSidebarOnlyAtTheEdgeAndAfterThePause) {
    // Hiding the sidebar starts the pause before a hover may bring it back.
    window->sidebar.sidebarVisible = false;
    EXPECT_FALSE(window->sidebar.sidebarPresented.get());
    auto now = [&] { return std::chrono::duration<double>(env.clock.monotonic()).count(); };

    // 200 ms after hiding is too early; another 100 ms makes 300 ms in total, which is enough for
    // the cases below.
    env.clock.advance(200ms);
    EXPECT_FALSE(window->revealSidebarOnHover({0, 100}, now()));
    env.clock.advance(100ms);
    struct Case {
        SidebarPresentation::Point point;
        bool reveals;
    };
    // The strip that reacts takes x from 0 up to but not including 8, and y from 0 to below the
    // window's height: 7.9 and 699 are inside, 8 and 700 are outside.
    const Case cases[] = {
        {{8, 100}, false}, {{-1, 100}, false}, {{0, 700}, false}, {{0, -1}, false}, {{7.9, 699}, true}, {{0, 0}, true},
    };
    for (const auto& c : cases) {
        // Cleared for each point, so that a sidebar revealed by the case before cannot pass for a
        // new one.
        window->sidebar.hoveredSidebar = false;
        EXPECT_EQ(window->revealSidebarOnHover(c.point, now()), c.reveals) << c.point.x << "," << c.point.y;
        EXPECT_EQ(window->sidebar.hoveredSidebar.get(), c.reveals);
    }

    // Without a native window nothing is revealed; a shown sidebar has nothing to reveal.
    window->setNativeWindow(nullptr);
    EXPECT_FALSE(window->revealSidebarOnHover({0, 100}, now()));
    window->setNativeWindow(&native);
    window->sidebar.sidebarVisible = true;
    // The last case left the hover on, and it must be off once the sidebar is shown for good.
    EXPECT_FALSE(window->sidebar.hoveredSidebar.get());
    EXPECT_FALSE(window->revealSidebarOnHover({0, 100}, now()));
}

TEST_F(WindowState, StoringTheSameSidebarSettingChangesNothing) {
    window->sidebar.sidebarVisible = false;
    window->sidebar.hoveredSidebar = true;
    double readyAt = window->sidebar.sidebarRevealReadyAt;
    env.clock.advance(5s);
    // If this counted as a change, the hover would end and the pause would start again 5 s later.
    window->sidebar.sidebarVisible = false;
    EXPECT_TRUE(window->sidebar.hoveredSidebar.get());
    EXPECT_EQ(window->sidebar.sidebarRevealReadyAt, readyAt);
}

TEST_F(WindowState, PageGeometryFollowsTheChromePreferences) {
    struct Case {
        bool presented;
        std::optional<bool> sidebarOnlyChrome, insetCollapsedPage;
        double topBar, inset, leading;
    };
    // Unset preferences act like true. The top bar of 32 appears only with a hidden sidebar and
    // sidebarOnlyChrome set to false. The inset is 8 unless the sidebar is hidden and either that
    // bar or a false insetCollapsedPage removes it. A shown sidebar ignores both preferences, and
    // its width of 300 takes the place of the leading 8.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, 0, 8, 8},
        {false, false, std::nullopt, 32, 0, 0},
        {false, true, false, 0, 0, 0},
        {false, std::nullopt, true, 0, 8, 8},
        {true, false, false, 0, 8, 300},
        {true, std::nullopt, std::nullopt, 0, 8, 300},
    };
    for (const auto& c : cases) {
        setPreferences([&](BrowserPreferences& p) {
            p.sidebarOnlyChrome = c.sidebarOnlyChrome;
            p.insetCollapsedPage = c.insetCollapsedPage;
            p.sidebarWidth = 300;
        });
        window->sidebar.sidebarVisible = c.presented;
        EXPECT_EQ(window->sidebar.topBarHeight(window->preferences()), c.topBar) << c.presented;
        EXPECT_EQ(window->sidebar.pageInset(window->preferences()), c.inset) << c.presented;
        EXPECT_EQ(window->sidebar.pageLeadingInset(window->preferences()), c.leading) << c.presented;
    }
}

TEST_F(WindowState, TrayAndExtensionStripShowTheSidebar) {
    window->sidebar.sidebarVisible = false;
    window->sidebar.toggleExtensions();
    EXPECT_TRUE(window->sidebar.sidebarVisible.get());
    EXPECT_TRUE(window->sidebar.extensionsVisible.get());
    // The second toggle hides the strip alone; the sidebar it brought up stays.
    window->sidebar.toggleExtensions();
    EXPECT_TRUE(window->sidebar.sidebarVisible.get());
    EXPECT_FALSE(window->sidebar.extensionsVisible.get());

    window->sidebar.sidebarVisible = false;
    // The id is compared only for being different: a new one stands for another request to show
    // the tray.
    auto toggle = window->sidebar.trayToggleID.get();
    window->sidebar.showTray();
    EXPECT_TRUE(window->sidebar.sidebarVisible.get());
    EXPECT_TRUE(window->sidebar.sidebarPresented.get());
    EXPECT_NE(window->sidebar.trayToggleID.get(), toggle);
}

TEST_F(WindowState, OnePasswordAuthenticationAtATime) {
    auto begun = window->passwords.beginAuthentication();
    ASSERT_TRUE(begun);
    // The result pairs the fill generation with the authentication context. The generation tells
    // later whether the fill it was begun for is still the current one.
    EXPECT_EQ(begun->first, window->passwords.passwordFillGeneration);
    EXPECT_FALSE(window->passwords.beginAuthentication());

    // The screens sleeping end the running check; a new one may start.
    env.desktop.screensDidSleep.emit();
    EXPECT_FALSE(begun->second->isValid());
    EXPECT_FALSE(window->passwords.passwordAuthentication);
    // The generation has moved on, so whatever still carries begun->first can be recognised as
    // outdated.
    EXPECT_NE(window->passwords.passwordFillGeneration, begun->first);
    EXPECT_TRUE(window->passwords.beginAuthentication());
}

TEST_F(WindowState, FocusMovingElsewhereCancelsAPasswordFill) {
    auto tabs = showPages(1);
    PasswordFillOffer offer;
    offer.tabID = tabs[0]->id;
    struct Case {
        const void* window;
        Desktop::WindowKind kind;
        bool cancels;
    };
    // Only the address counts: the signal carries a plain pointer, and this one differs from the
    // native window's.
    int otherWindow = 0;
    // The window's own focus and a window of kind other leave the offer alone. Another browser
    // window or the settings cancel it.
    const Case cases[] = {
        {&native, Desktop::WindowKind::browser, false},
        {&otherWindow, Desktop::WindowKind::other, false},
        {&otherWindow, Desktop::WindowKind::browser, true},
        {&otherWindow, Desktop::WindowKind::settings, true},
    };
    for (const auto& c : cases) {
        // Stored anew for every case, because a cancelling one clears it. The generation is read
        // after that, so only the signal can account for a difference.
        window->passwords.passwordFillOffer = offer;
        auto generation = window->passwords.passwordFillGeneration;
        env.desktop.windowDidBecomeKey.emit(c.window, c.kind);
        EXPECT_EQ(!window->passwords.passwordFillOffer.get(), c.cancels) << static_cast<int>(c.kind);
        EXPECT_EQ(window->passwords.passwordFillGeneration != generation, c.cancels);
    }
}

TEST_F(WindowState, LosingTheApplicationFocusSparesARunningAuthentication) {
    auto tab = showPages(1)[0];
    TabPasswords::of(*tab)->approvedFill = TabPasswords::ApprovedFill{"https://example.com", "me", env.clock.now()};
    auto begun = window->passwords.beginAuthentication();
    // With a check running, the loss of focus must end neither the check nor the fill already
    // approved in the tab.
    env.desktop.applicationDidResignActive.emit();
    EXPECT_TRUE(begun->second->isValid());
    EXPECT_TRUE(TabPasswords::of(*tab)->approvedFill);

    // Ends the check, so the same signal now finds none running, and both the approval and the
    // offer have to go.
    window->passwordFill.cancel(true);
    window->passwords.passwordFillOffer = PasswordFillOffer{};
    env.desktop.applicationDidResignActive.emit();
    EXPECT_FALSE(TabPasswords::of(*tab)->approvedFill);
    EXPECT_FALSE(window->passwords.passwordFillOffer.get());
}

TEST_F(WindowState, OpeningTheAddressBarStartsFromTheSelectedPage) {
    struct Case {
        const char* address;
        std::optional<std::string> text;
        const char* query;
        bool buffered;
    };
    // A search address gives its words, with "+" read as a space. Otherwise http and https are cut
    // off whatever their case, while the rest keeps its capitals and other schemes stay whole. A
    // given text replaces the address, and counts as buffered input only if it is more than
    // spaces.
    const Case cases[] = {
        {"https://www.google.com/search?q=red+apples", std::nullopt, "red apples", false},
        {"HTTPS://Example.com/a?b", std::nullopt, "Example.com/a?b", false},
        {"http://example.com/", std::nullopt, "example.com/", false},
        {"ftp://example.com/file", std::nullopt, "ftp://example.com/file", false},
        {"https://example.com/", std::string("typed"), "typed", true},
        {"https://example.com/", std::string("  "), "  ", false},
    };
    for (const auto& c : cases) {
        auto tab = window->openTab(Url::parse(c.address), first, false, nullptr, true);
        window->showOmnibar(true, c.text);
        EXPECT_TRUE(window->omnibar.visible.get());
        EXPECT_TRUE(window->omnibar.createsTab.get());
        EXPECT_EQ(window->omnibar.editing.query.get(), c.query) << c.address;
        EXPECT_EQ(window->omnibar.bufferedInput, c.buffered) << c.address;
        // Any given text, even a blank one, leaves the bar without an original address.
        EXPECT_EQ(window->omnibar.originalURL().has_value(), !c.text) << c.address;
        // Closed again so that every case opens the bar afresh.
        window->dismissOmnibar();
    }
}

TEST_F(WindowState, TheAddressBarStaysClosedDuringOnboardingAndRefusesAPointerLock) {
    showPages(1);
    app.onboardingVisible = true;
    window->showOmnibar(false);
    EXPECT_FALSE(window->omnibar.visible.get());
    app.onboardingVisible = false;

    // Optional, so that an offer never answered differs from a refused one: the comparison with
    // false below fails on an empty value.
    std::optional<bool> answer;
    window->pointerLock.offer =
        std::make_shared<PointerLockOffer>(Uuid::make(), [&](bool allow) { answer = allow; });
    window->showOmnibar(false);
    EXPECT_EQ(answer, false);
    EXPECT_FALSE(window->pointerLock.offer.get());
}

TEST_F(WindowState, ContainsOnlyItsOwnRegisteredLiveTabs) {
    auto tabs = showPages(2);
    EXPECT_TRUE(window->contains(*tabs[0]));

    // A second window on the same profile. Its tabs belong to the same profile runtime, so the
    // profile alone cannot decide what a window contains.
    auto other = app.openWindow(first, std::nullopt, false);
    other->tabStrip.workspaces[first].tabs = {savedPage("https://other.example/")};
    other->restoreProfileTabs(first);
    EXPECT_FALSE(window->contains(*other->tabs()[0]));

    // A second object under a registered id is not the registered tab.
    auto impostor = BrowserTab::make(window->tabStrip.workspaces[first].tabs[0], first, *tabs[1]->store(),
                                     env.clock, env.mainQueue);
    EXPECT_FALSE(window->contains(*impostor));

    // The test still holds the tab, but a disposed one no longer belongs to the window.
    tabs[1]->dispose();
    EXPECT_FALSE(window->contains(*tabs[1]));
}

TEST_F(WindowState, AnExtensionPageGetsItsExtensionsConfiguration) {
    auto configuration = std::make_shared<WebPageConfiguration>();
    // The extension's base address leads to its configuration; a tab whose address lies under it
    // is given that configuration.
    runtime(first).extensions().contexts = std::map<Uuid, WebExtensionContext>{
        {Uuid::make(), WebExtensionContext{"webkit-extension://abcdef/", configuration}}};
    auto own = window->makeTab(savedPage("webkit-extension://abcdef/popup.html"), first);
    EXPECT_EQ(own->pageConfiguration, configuration);
    // The same host under https is an ordinary web page, so the scheme has to match as well.
    auto web = window->makeTab(savedPage("https://abcdef/popup.html"), first);
    EXPECT_FALSE(web->pageConfiguration);
    auto given = std::make_shared<WebPageConfiguration>();
    // A configuration given by the page that opened the tab makes its first page only.
    auto opened = window->makeTab(savedPage("webkit-extension://abcdef/x"), first, given);
    EXPECT_EQ(opened->pendingConfiguration, given);
    EXPECT_EQ(opened->pageConfiguration, configuration);
}

TEST_F(WindowState, OnlyTheSelectedTabsChangesReRenderTheWindow) {
    auto tabs = showPages(2);
    // Delivers what showing the pages has queued, so that counting starts from zero.
    env.mainQueue.runUntilIdle();
    int announcements = 0;
    window->objectWillChange.connect([&] { ++announcements; });
    tabs[1]->customIcon = std::string("star");
    // Without this the zero would prove nothing, since an announcement could still be waiting.
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(announcements, 0);
    tabs[0]->customIcon = std::string("star");
    tabs[0]->customTitle = std::string("mine");
    env.mainQueue.runUntilIdle();
    // Two changes before the queue runs make a single announcement.
    EXPECT_EQ(announcements, 1);
    // The native title follows the selected tab: its custom title, a dash and the application's
    // name.
    EXPECT_EQ(native.text, "mine \u2014 mirl");
}

TEST_F(WindowState, TheLinkUnderThePointerReRendersNoWindowButIsAnnouncedOnItsOwn) {
    auto tabs = showPages(2);
    env.mainQueue.runUntilIdle();
    int announcements = 0, tabChanges = 0, links = 0;
    window->objectWillChange.connect([&] { ++announcements; });
    tabs[0]->objectWillChange.connect([&] { ++tabChanges; });
    tabs[0]->hoveredLink.changed().connect([&] { ++links; });
    ASSERT_EQ(window->selectedTab(), tabs[0]);
    for (const char* link : {"https://example.org/a", "https://example.org/b"}) tabs[0]->hoveredLink = std::string(link);
    tabs[0]->clearHoveredLink();
    env.mainQueue.runUntilIdle();
    // Two links and the clearing make three signals on the link's own channel, while the tab and
    // the window stay silent.
    EXPECT_EQ(links, 3);
    EXPECT_EQ(tabChanges, 0);
    EXPECT_EQ(announcements, 0);
    // What the window shows of its selected tab still re-renders it.
    tabs[0]->progress = 0.5;
    env.mainQueue.runUntilIdle();
    // The progress passes through the tab's own signal to the window, once for each.
    EXPECT_EQ(tabChanges, 1);
    EXPECT_EQ(announcements, 1);
}

TEST_F(WindowState, MakingAndClosingATabRaisesTheRevisionByTwo) {
    auto tabs = showPages(2);
    auto before = runtime(first).tabsRevision();
    auto size = runtime(first).tabs().size();
    auto tab = window->openTab(Url::parse("https://example.org/"), first, false, nullptr, false);
    window->closeTab(*tab);
    EXPECT_EQ(runtime(first).tabs().size(), size);
    // One step for making the tab and one for closing it. The number of tabs is back where it was,
    // so only the revision shows that something happened.
    EXPECT_EQ(runtime(first).tabsRevision(), before + 2);
}

TEST_F(WindowState, RestoringAProfileWithoutTabsOpensOneStartPage) {
    window->restoreProfileTabs(first);
    auto tabs = window->tabs();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_TRUE(tabs[0]->isSettledOnURL());
    EXPECT_EQ(window->selectedTab(), tabs[0]);

    // A profile that is not shown gets its start page without a selection.
    window->restoreProfileTabs(second);
    ASSERT_EQ(window->tabStrip.workspaces[second].tabs.size(), 1u);
    EXPECT_FALSE(window->tabStrip.workspaces[second].selectedTab);
    // Restoring the second profile fills its workspace but must not switch the window to it.
    EXPECT_EQ(window->selectedProfileID.get(), first);
}

TEST_F(WindowState, RestoredWebTabsSleepWithTheirPageHistory) {
    auto web = savedPage("https://example.com/");
    SavedTab history;
    history.page = BrowserPage::history;
    auto state = std::make_shared<test::FakeWebPage::State>();
    // Both tabs have a saved state on offer, so the difference below comes from the kind of page
    // alone.
    window->restoredInteractionStates[web.id] = state;
    window->restoredInteractionStates[history.id] = state;
    // The selection names no tab of the profile: the first one is selected.
    window->tabStrip.workspaces[first].tabs = {history, web};
    window->tabStrip.workspaces[first].selectedTab = Uuid::make();
    window->restoreProfileTabs(first);
    auto tabs = window->tabs();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(window->tabStrip.workspaces[first].selectedTab, history.id);
    EXPECT_FALSE(tabs[0]->sleeping.get());
    EXPECT_TRUE(tabs[1]->sleeping.get());
    // The sleeping web tab takes over the very object that was stored, and its entry leaves the
    // map. The built-in page does not sleep, and its entry stays.
    EXPECT_EQ(tabs[1]->currentNavigation.sleepState, state);
    EXPECT_FALSE(window->restoredInteractionStates.count(web.id));
    EXPECT_TRUE(window->restoredInteractionStates.count(history.id));
}

TEST_F(WindowState, ShowingAProfileTwiceOnlyActivatesItsSelectedTab) {
    // A reference to the recorded events, so the size read later includes those that came after.
    auto& events = extensionEvents(first);
    auto tabs = showPages(2);
    auto revision = runtime(first).tabsRevision();
    auto opened = events.size();
    // Moves time on, so that lastActivated can equal the present only if the second call activated
    // the tab again.
    env.clock.advance(10s);
    window->restoreProfileTabs(first);
    EXPECT_EQ(runtime(first).tabsRevision(), revision);
    EXPECT_EQ(events.size(), opened);
    EXPECT_EQ(tabs[0]->lastActivated, env.clock.now());
}

TEST_F(WindowState, ExtensionPagesWaitForTheExtensionsToLoad) {
    auto profile = Profile{};
    profile.name = "third";
    app.profiles.modify([&](auto& all) { all.push_back(profile); });
    // Capitals make no extension page: that profile's tabs come at once.
    window->tabStrip.workspaces[second].tabs = {savedPage("WEBKIT-EXTENSION://abc/page.html")};
    // The scheme is compared with its case, so this address does not wait for the extensions and
    // its tab is there without running the queue.
    window->restoreProfileTabs(second);
    EXPECT_EQ(runtime(second).tabs().size(), 1u);

    window->tabStrip.workspaces[profile.id].tabs = {savedPage("webkit-extension://abc/page.html")};
    window->restoreProfileTabs(profile.id);
    // The tabs are held back until the queue has run. Asking again in the meantime must not add to
    // them, which the count of 1 below confirms.
    EXPECT_TRUE(runtime(profile.id).tabs().empty());
    window->restoreProfileTabs(profile.id);  // meanwhile: no second set of tabs
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(runtime(profile.id).tabs().size(), 1u);
}

TEST_F(WindowState, SelectingTheShownProfileDoesNothingUnlessASwipeMoved) {
    auto transition = window->profileSwitch.transitionID.get();
    window->selectProfile(first, true);
    // An id that names no profile is ignored too: neither the transition nor the selection
    // changes.
    window->selectProfile(Uuid::make(), true);
    EXPECT_EQ(window->profileSwitch.transitionID.get(), transition);
    EXPECT_EQ(window->selectedProfileID.get(), first);

    // A swipe has moved the page by 12. Selecting the profile already shown must then bring the
    // distance back to 0, although the selection stays.
    window->profileSwitch.swipeDistance = 12;
    window->selectProfile(first, true);
    EXPECT_EQ(window->profileSwitch.swipeDistance.get(), 0);
    EXPECT_EQ(window->selectedProfileID.get(), first);
}

TEST_F(WindowState, SwitchingProfileLeavesThePreviousOnesStateBehind) {
    // Everything set up from here to the swipe belongs to the first profile and must be closed,
    // dropped or refused by the switch.
    showPages(1);
    window->omnibar.visible = true;
    window->find.visible = true;
    window->sitePanelController.visible = true;
    window->passwords.passwordOffer = PasswordOffer{};
    window->bookmarkDraft = BookmarkDraft{};
    std::optional<bool> answer;
    window->pointerLock.offer =
        std::make_shared<PointerLockOffer>(Uuid::make(), [&](bool allow) { answer = allow; });
    setPreferences([](BrowserPreferences& p) { p.sidebarWidth = 250; });
    window->profileSwitch.swipeDistance = 40;  // a swipe towards the next profile

    window->selectProfile(second, true);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_FALSE(window->omnibar.visible.get() || window->find.visible.get() ||
                 window->sitePanelController.visible.get());
    EXPECT_FALSE(window->passwords.passwordOffer.get() || window->bookmarkDraft.get());
    EXPECT_EQ(answer, false);
    // 1 stands for going from the first profile to the second, and -1 below for the way back.
    EXPECT_EQ(window->profileSwitch.direction.get(), 1);
    EXPECT_TRUE(window->profileSwitch.transitionBounces.get());
    // The transition starts where the swipe left off: the width of 250 less the 40 already swiped
    // gives 210.
    EXPECT_EQ(window->profileSwitch.transitionStart.get(), 250 - 40);
    ASSERT_TRUE(window->profileSwitch.transitionOrigin.get());
    EXPECT_EQ(*window->profileSwitch.transitionOrigin.get(), first);
    // The profile shown for the first time gets its tabs.
    EXPECT_EQ(window->tabs().size(), 1u);

    // With reduced motion the profile still changes and the direction is set, but there is no
    // bounce and the transition id stays, so no new transition begins.
    env.desktop.reduceMotion = true;
    auto transition = window->profileSwitch.transitionID.get();
    window->selectProfile(first, true);
    env.desktop.reduceMotion = false;
    EXPECT_EQ(window->profileSwitch.direction.get(), -1);
    EXPECT_FALSE(window->profileSwitch.transitionBounces.get());
    EXPECT_EQ(window->profileSwitch.transitionID.get(), transition);
}

TEST_F(WindowState, ClosingTheWindowReleasesEveryTabOfIt) {
    auto tabs = showPages(3);
    // Gives the closing window tabs in a second profile as well, since closing has to release
    // those of all its profiles and not only of the one shown.
    window->restoreProfileTabs(second);
    auto& events = extensionEvents(first);
    // This window shares the first profile and stays open, so its single tab has to survive.
    auto other = app.openWindow(first, std::nullopt, false);
    other->restoreProfileTabs(first);
    std::map<const BrowserTab*, int> disposals;
    // Counts by raw pointer, copied into each handler because the loop's variable is gone when the
    // signal comes. The tabs vector keeps the objects alive, so the pointers stay valid as keys.
    for (const auto& tab : tabs) tab->isDisposed.changed().connect([&, raw = tab.get()] { ++disposals[raw]; });

    window->windowWillClose();
    for (const auto& profileID : {first, second})
        for (const auto& [tabID, tab] : runtime(profileID).tabs()) EXPECT_NE(tab->windowID, window->id);
    EXPECT_EQ(runtime(first).tabs().size(), 1u);  // the other window's
    // Exactly one: zero would mean a tab left behind, two a tab released twice.
    for (const auto& tab : tabs) EXPECT_EQ(disposals[tab.get()], 1);
    int closed = 0, closedWindows = 0;
    for (const auto& event : events) {
        // Closings that come with the window are marked as such. Only the first profile's events
        // are read here, which gives its three tabs and one closed window.
        if (event.kind == WebExtensionController::Event::Kind::closeTab && event.windowIsClosing) ++closed;
        if (event.kind == WebExtensionController::Event::Kind::closeWindow) ++closedWindows;
    }
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(closedWindows, 1);
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs.size(), 3u);  // the layout stays for reopening
}
