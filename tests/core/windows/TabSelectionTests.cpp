#include <gtest/gtest.h>

#include "core/web/PointerLockOffer.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace std::chrono_literals;
using test::savedPage;

using TabSelection = test::WindowTest;

namespace {

// The "new tab" command.
std::shared_ptr<BrowserTab> newTabCommand(BrowserWindowState& window) {
    return window.openTab(std::nullopt, std::nullopt, true, nullptr, true);
}

}  // namespace

TEST(NewTabAddress, OnlyAWebAddressWithAHostAndNoUser) {
    struct Case {
        std::optional<std::string> preference;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"https://start.example/", "https://start.example/"},
        {"  http://start.example/home \n", "http://start.example/home"},
        {"HTTPS://start.example/", std::nullopt},
        {"ftp://start.example/", std::nullopt},
        {"https://me@start.example/", std::nullopt},
        {"https:///path", std::nullopt},
        {"start.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto address = newTabAddress(c.preference);
        EXPECT_EQ(address ? std::optional(address->absoluteString()) : std::nullopt, c.expected)
            << c.preference.value_or("(unset)");
    }
}

TEST_F(TabSelection, ANewTabCommandReusesTheBlankTabOfTheLastOne) {
    showPages(1);
    auto made = newTabCommand(*window);
    EXPECT_TRUE(window->omnibar.visible.get());
    window->dismissOmnibar();
    auto again = newTabCommand(*window);
    EXPECT_EQ(again, made);
    EXPECT_EQ(window->tabs().size(), 2u);
    EXPECT_EQ(window->selectedTab(), made);
    EXPECT_TRUE(window->omnibar.visible.get());
}

TEST_F(TabSelection, ANewTabCommandReusesATabShowingTheCustomNewTabPage) {
    struct Case {
        const char* preference;
        bool reusesWebTab;
    };
    const Case cases[] = {
        {"https://start.example/", true},
        {"HTTPS://start.example/", false},
        {"ftp://start.example/", false},
        {"https://me@start.example/", false},
    };
    for (const auto& c : cases) {
        setPreferences([&](BrowserPreferences& p) { p.customNewTabURL = c.preference; });
        auto fresh = app.openWindow(first, std::nullopt, false);
        fresh->tabStrip.workspaces[first].tabs = {savedPage("https://other.example/"),
                                         savedPage("https://start.example/")};
        fresh->restoreProfileTabs(first);
        auto tabs = fresh->tabs();
        auto chosen = newTabCommand(*fresh);
        if (c.reusesWebTab) {
            EXPECT_EQ(chosen, tabs[1]) << c.preference;
            continue;
        }
        // Only the blank-tab rule: no blank tab, so a new one that shows the start page.
        EXPECT_EQ(fresh->tabs().size(), 3u) << c.preference;
        EXPECT_FALSE(chosen->url.get()) << c.preference;
    }
}

TEST_F(TabSelection, NewTabsGoWhereThePreferenceSays) {
    auto tabs = showPages(2);
    TabGroup group;
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{tabs[0]->id, group.id, tabs[1]->id};

    auto top = window->openTab(Url::parse("https://new.example/"), first, false, nullptr, false);
    EXPECT_EQ(workspaceIDs(first).front(), top->id);
    EXPECT_EQ(window->tabStrip.workspaces[first].sidebarOrder->front(), top->id);

    setPreferences([](BrowserPreferences& p) { p.newTabsAtTop = false; });
    auto order = *window->tabStrip.workspaces[first].sidebarOrder;
    auto bottom = window->openTab(Url::parse("https://last.example/"), first, false, nullptr, false);
    EXPECT_EQ(workspaceIDs(first).back(), bottom->id);
    EXPECT_EQ(*window->tabStrip.workspaces[first].sidebarOrder, order);

    // Built-in pages always go last.
    setPreferences([](BrowserPreferences& p) { p.newTabsAtTop = true; });
    window->openPage(BrowserPage::history);
    EXPECT_EQ(window->tabStrip.workspaces[first].tabs.back().page, BrowserPage::history);
    EXPECT_EQ(window->selectedTab()->page.get(), BrowserPage::history);
}

TEST_F(TabSelection, ABackgroundTabOfAnotherProfileLoadsWithoutSwitching) {
    showPages(1);
    auto selected = window->selectedTab();
    auto tab = window->openTab(Url::parse("https://elsewhere.example/"), second, false, nullptr, false);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_EQ(window->selectedTab(), selected);
    ASSERT_EQ(window->tabStrip.workspaces[second].tabs.size(), 1u);
    EXPECT_EQ(window->tabStrip.workspaces[second].tabs[0].id, tab->id);
    EXPECT_FALSE(window->tabStrip.workspaces[second].selectedTab);
    ASSERT_TRUE(tab->existingWebView());
    EXPECT_EQ(pageOf(*tab).loads, std::vector<std::string>{"https://elsewhere.example/"});

    // Activated, it takes the window to its profile.
    window->openTab(Url::parse("https://there.example/"), second, false, nullptr, true);
    EXPECT_EQ(window->selectedProfileID.get(), second);
}

TEST_F(TabSelection, AnInternalAddressOpensTheBuiltInPage) {
    showPages(1);
    auto tab = window->openTab(Url::parse("mirl://history"), first, false, nullptr, true);
    EXPECT_EQ(tab->page.get(), BrowserPage::history);
    EXPECT_EQ(tab->title.get(), title(BrowserPage::history));
    EXPECT_FALSE(tab->url.get());
}

TEST_F(TabSelection, SelectingKeepsOneRecentEntryPerTabAndTellsTheExtensions) {
    auto tabs = showPages(3);
    auto& events = extensionEvents(first);
    window->selectTab(*tabs[1]);
    window->selectTab(*tabs[2]);
    window->selectTab(*tabs[1]);
    window->selectTab(*tabs[1]);
    // Restoring only activated the first tab; selections are what the list records.
    EXPECT_EQ(window->tabStrip.recentTabIDs[first], (std::vector<Uuid>{tabs[2]->id, tabs[1]->id}));
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    ASSERT_FALSE(events.empty());
    const auto& last = events.back();
    EXPECT_EQ(last.kind, WebExtensionController::Event::Kind::activateTab);
    EXPECT_EQ(last.tab, tabs[1].get());
    EXPECT_EQ(last.previousTab, tabs[1].get());  // already the profile's selected tab
    EXPECT_EQ(events[events.size() - 2].previousTab, tabs[2].get());
}

TEST_F(TabSelection, SelectingAnotherTabEndsWhatBelongedToTheLastOne) {
    auto tabs = showPages(2);
    std::vector<bool> answers;
    auto own = std::make_shared<PointerLockOffer>(tabs[1]->id, [&](bool allow) { answers.push_back(allow); });
    window->pointerLock.offer = own;
    window->selectTab(*tabs[1]);
    EXPECT_EQ(window->pointerLock.offer.get(), own);  // the tab's own offer stays
    window->selectTab(*tabs[0]);
    EXPECT_FALSE(window->pointerLock.offer.get());
    EXPECT_EQ(answers, std::vector<bool>{false});

    window->feedback.post(BrowserNotice::Kind::zoom, "zoomIn", "110%");
    window->selectTab(*tabs[1]);
    EXPECT_TRUE(window->feedback.notice.get());
    window->feedback.post(BrowserNotice::Kind::popupBlocked, "info", "pop-up blocked");
    window->selectTab(*tabs[1]);  // the same tab: the notice stays
    EXPECT_TRUE(window->feedback.notice.get());
    window->selectTab(*tabs[0]);
    EXPECT_FALSE(window->feedback.notice.get());
}

TEST_F(TabSelection, SelectingAPinPreviewSelectsAWorkspaceTabForThePin) {
    auto tabs = showPages(1);
    SavedTab pin = savedPage("https://pinned.example/", "pinned");
    pin.pinned = true;
    pin.pinnedAddress = pin.address;
    app.updateProfile(first, [&](Profile& p) { p.pinShortcuts = std::vector<SavedTab>{pin}; });
    SavedTab previewRecord = pin;
    previewRecord.id = Uuid::make();
    previewRecord.pinnedShortcutID = pin.id;
    auto preview = BrowserTab::make(previewRecord, first, *tabs[0]->store(), env.clock, env.mainQueue);
    window->pinPreviews[pin.id] = preview;

    window->selectTab(*preview);
    auto selected = window->selectedTab();
    ASSERT_TRUE(selected);
    EXPECT_NE(selected, preview);
    EXPECT_EQ(selected->pinnedShortcutID, pin.id);
    EXPECT_EQ(selected->pinnedAddress, "https://pinned.example/");
    EXPECT_EQ(workspaceIDs(first).back(), selected->id);
    EXPECT_EQ(window->tabs().size(), 2u);
}

TEST_F(TabSelection, BuiltInPagesOpenOnceOrInTheirOwnWindow) {
    showPages(1);
    window->openPage(BrowserPage::downloads);
    auto downloads = window->selectedTab();
    window->selectTab(*window->tabs()[0]);
    window->openPage(BrowserPage::downloads);
    EXPECT_EQ(window->selectedTab(), downloads);
    EXPECT_EQ(window->tabs().size(), 2u);

    window->openPage(BrowserPage::settings);
    window->openPage(BrowserPage::extensions);
    EXPECT_EQ(window->tabs().size(), 2u);
    ASSERT_EQ(coordinator.settings.size(), 2u);
    EXPECT_EQ(coordinator.settings[0].second, "general");
    EXPECT_EQ(coordinator.settings[1].second, "extensions");

    setPreferences([](BrowserPreferences& p) { p.aiFeaturesEnabled = false; });
    window->openPage(BrowserPage::ask);
    EXPECT_EQ(window->tabs().size(), 2u);
    setPreferences([](BrowserPreferences& p) { p.aiFeaturesEnabled.reset(); });
    window->openPage(BrowserPage::ask);
    EXPECT_EQ(window->selectedTab()->page.get(), BrowserPage::ask);
}

TEST_F(TabSelection, ACloseRequestLetsALivePageConfirmFirst) {
    auto tabs = showPages(3);
    // A sleeping tab closes at once.
    tabs[2]->sleeping = true;
    window->requestCloseTab(*tabs[2]);
    EXPECT_TRUE(tabs[2]->isDisposed.get());

    // A live page is asked; a second request waits for its answer.
    ASSERT_TRUE(tabs[0]->existingWebView());
    window->requestCloseTab(*tabs[0]);
    EXPECT_TRUE(tabs[0]->closeRequested);
    EXPECT_FALSE(tabs[0]->isDisposed.get());
    window->requestCloseTab(*tabs[0]);
    pageOf(*tabs[0]).closeRequested().emit();
    env.mainQueue.runUntilIdle();
    EXPECT_TRUE(tabs[0]->isDisposed.get());

    // A tab of another window is not closed from here.
    auto other = app.openWindow(first, std::nullopt, false);
    other->restoreProfileTabs(first);
    window->requestCloseTab(*other->tabs()[0]);
    EXPECT_FALSE(other->tabs()[0]->isDisposed.get());
}

TEST_F(TabSelection, ManyChangesMakeOneSave) {
    auto tabs = showPages(3);
    env.mainQueue.advance(1s);
    env.background.runAll();
    auto file = env.dataDirectory() / "session.json";
    std::filesystem::remove(file);
    for (int i = 0; i < 10; ++i) window->selectTab(*tabs[static_cast<std::size_t>(i % 3)]);
    env.mainQueue.advance(299ms);
    env.background.runAll();
    EXPECT_FALSE(std::filesystem::exists(file));
    env.mainQueue.advance(1ms);
    EXPECT_EQ(env.background.runAll(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(TabSelection, TabOperationsPublishTypedListChanges) {
    auto tabs = showPages(3);
    using Kind = TabListChange::Kind;
    std::vector<TabListChange> seen;
    connections.push_back(window->tabStrip.changes.connect([&](const TabListChange& c) { seen.push_back(c); }));

    // New tabs go first by default.
    auto opened = window->openTab(Url::parse("https://example.com/new"), std::nullopt, false, nullptr, true);
    EXPECT_EQ(seen, (std::vector<TabListChange>{{Kind::inserted, first, 0, 0}, {Kind::selected, first}}));

    seen.clear();
    window->moveTab(opened->id, tabs[2]->id, true);
    EXPECT_EQ(seen, (std::vector<TabListChange>{{Kind::moved, first, 0, 3}}));

    seen.clear();
    window->closeTab(*tabs[1]);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (TabListChange{Kind::removed, first, 1, 1}));
    EXPECT_EQ(workspaceIDs(first), (std::vector<Uuid>{tabs[0]->id, tabs[2]->id, opened->id}));
}

TEST_F(TabSelection, TheContextFollowsTheSelectedTabAndKnowsTheWindowsOwnTabs) {
    auto tabs = showPages(2);
    const WindowContext& context = *window;
    EXPECT_EQ(context.selectedTab(), tabs[0]);
    window->selectTab(*tabs[1]);
    EXPECT_EQ(context.selectedTab(), tabs[1]);

    auto other = app.openWindow(first, std::nullopt, false);
    other->tabStrip.workspaces[first].tabs = {savedPage("https://other.example/")};
    other->restoreProfileTabs(first);
    ASSERT_EQ(other->tabs().size(), 1u);
    struct Case {
        const char* name;
        std::shared_ptr<BrowserTab> tab;
        bool shown;
    };
    const Case cases[] = {
        {"the window's tab", tabs[0], true},
        {"the window's selected tab", tabs[1], true},
        {"another window's tab", other->tabs()[0], false},
    };
    for (const auto& c : cases) EXPECT_EQ(context.showsTab(*c.tab), c.shown) << c.name;
    const WindowContext& otherContext = *other;
    EXPECT_TRUE(otherContext.showsTab(*other->tabs()[0]));
    EXPECT_FALSE(otherContext.showsTab(*tabs[0]));
}
