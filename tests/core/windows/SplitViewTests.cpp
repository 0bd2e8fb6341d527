#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/WindowFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace {

class SplitViewTest : public WindowTest {
protected:
    void SetUp() override { tabs = showPages(4); }
    std::vector<std::shared_ptr<BrowserTab>> tabs;
};

}  // namespace

TEST_F(SplitViewTest, ASplitShowsWhileOneOfItsTabsIsSelected) {
    window->split.show(*tabs[1], *tabs[2]);
    ASSERT_TRUE(window->split.active());
    EXPECT_EQ(window->split.active()->left, tabs[1]->id);
    EXPECT_EQ(window->split.active()->fraction, 0.5);
    EXPECT_EQ(window->selectedTab(), tabs[1]);

    window->split.setFraction(0.7);
    window->selectTab(*tabs[3]);
    EXPECT_FALSE(window->split.active());
    EXPECT_TRUE(window->split.browserSplit.get());
    window->selectTab(*tabs[2]);
    ASSERT_TRUE(window->split.active());
    EXPECT_EQ(window->split.active()->fraction, 0.7);

    // A built-in page in one pane makes it dormant.
    tabs[1]->showBuiltInPage(BrowserPage::history);
    EXPECT_FALSE(window->split.active());
    EXPECT_TRUE(window->split.browserSplit.get());
}

TEST_F(SplitViewTest, RefusedSplitsChangeNothing) {
    auto noAddress = window->openTab(std::nullopt, first, false, nullptr, false);
    auto history = tabs[3];
    history->showBuiltInPage(BrowserPage::history);
    auto disposed = tabs[2];
    disposed->dispose();
    struct Case {
        BrowserTab* left;
        BrowserTab* right;
        const char* name;
    };
    const Case cases[] = {
        {tabs[0].get(), tabs[0].get(), "same tab"},
        {tabs[0].get(), noAddress.get(), "no address"},
        {tabs[0].get(), history.get(), "built-in page"},
        {tabs[0].get(), disposed.get(), "disposed"},
    };
    for (const auto& c : cases) {
        window->split.show(*c.left, *c.right);
        EXPECT_FALSE(window->split.browserSplit.get()) << c.name;
    }
    EXPECT_EQ(native.minimum.width, 400);
}

TEST_F(SplitViewTest, TheWindowWidensAndEndingRestoresOnlyTheMinimum) {
    native.width = 600;
    window->sidebar.sidebarVisible = true;
    setPreferences([](BrowserPreferences& p) { p.sidebarWidth = 240; });
    window->split.show(*tabs[0], *tabs[1]);
    EXPECT_EQ(native.minimum.width, window->sidebar.sidebarPresented.get() ? 740 : 500);
    EXPECT_EQ(native.width, native.minimum.width);
    // A second split keeps the first saved minimum.
    window->split.show(*tabs[2], *tabs[3]);
    window->split.end();
    EXPECT_FALSE(window->split.browserSplit.get());
    EXPECT_EQ(native.minimum.width, 400);
    EXPECT_EQ(native.width, window->sidebar.sidebarPresented.get() ? 740 : 500);
}

TEST_F(SplitViewTest, APinnedTabJoinsASplitPoppedOutAndItsPinStays) {
    ASSERT_TRUE(window->pinTab(*tabs[0], true));
    const auto pinAddress = tabs[0]->pinnedAddress;
    ASSERT_TRUE(tabs[0]->pinnedShortcutID);
    const Uuid pinID = *tabs[0]->pinnedShortcutID;
    window->split.show(*tabs[0], *tabs[1]);
    ASSERT_TRUE(window->split.active());
    auto left = window->selectedTab();
    ASSERT_TRUE(left);
    EXPECT_EQ(window->split.active()->left, left->id);
    EXPECT_FALSE(left->pinned.get());
    // The split shows the pinned tab's page, and the pin is still listed in the pinned area.
    EXPECT_EQ(left->url.get()->absoluteString(), "https://example.com/0");
    const auto shortcuts = app.profile(first)->pinShortcuts.value_or(std::vector<SavedTab>{});
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].address, pinAddress);
    EXPECT_EQ(shortcuts[0].id, pinID);
    // A tab of its own stands for the pin in the pinned area, at the pinned page, and loads
    // nothing until it is selected.
    const auto pins = window->pinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_NE(pins[0], left);
    EXPECT_EQ(pins[0]->pinnedShortcutID, pinID);
    EXPECT_EQ(pins[0]->url.get()->absoluteString(), "https://example.com/0");
    EXPECT_FALSE(pins[0]->existingWebView());
    EXPECT_EQ(window->split.active()->left, left->id);

    // Over a relaunch the pin stays, and so does the split's tab as an ordinary tab.
    auto again = relaunch();
    ASSERT_TRUE(again.window);
    const auto relaunchedPins = again.window->pinnedTabs();
    ASSERT_EQ(relaunchedPins.size(), 1u);
    EXPECT_EQ(relaunchedPins[0]->pinnedShortcutID, pinID);
    bool splitTabKept = false;
    for (const auto& tab : again.window->tabs())
        splitTabKept = splitTabKept || (tab->id == left->id && !tab->pinned.get());
    EXPECT_TRUE(splitTabKept);
}

TEST_F(SplitViewTest, APoppedOutPinStaysListedOnceWhateverPopsItOut) {
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    const Uuid pinID = *tabs[0]->pinnedShortcutID;
    tabs[0]->url = Url::parse("https://example.com/away");
    auto popped = window->popOutPinnedTab(*tabs[0], false);
    ASSERT_EQ(popped, tabs[0]);
    auto pins = window->pinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]->pinnedShortcutID, pinID);
    EXPECT_EQ(pins[0]->url.get()->absoluteString(), "https://example.com/0");
    // The pin's own tab popped out in turn is replaced by one more, never by two.
    pins[0]->url = Url::parse("https://example.com/further");
    ASSERT_TRUE(window->popOutPinnedTab(*pins[0], false));
    pins = window->pinnedTabs();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]->pinnedShortcutID, pinID);
    // Unpinning removes the pin itself: nothing stands for it any more.
    window->unpinTab(*pins[0]);
    EXPECT_TRUE(window->pinnedTabs().empty());
}

TEST_F(SplitViewTest, OnlyTheSelectedTabAndAnActiveSplitsTabsAreStampedAsUsed) {
    window->split.show(*tabs[1], *tabs[2]);
    auto stamps = [&] {
        std::vector<Date> out;
        for (const auto& tab : tabs) out.push_back(tab->lastActivated);
        return out;
    };
    // Shown: the selected tab and both panes.
    env.clock.advance(std::chrono::hours(1));
    Date now = env.clock.now();
    window->split.touchTabs(now);
    auto shown = stamps();
    EXPECT_EQ(shown[1], now);
    EXPECT_EQ(shown[2], now);
    EXPECT_NE(shown[3], now);

    // Dormant (another tab selected): only that tab.
    window->selectTab(*tabs[3]);
    ASSERT_FALSE(window->split.active());
    ASSERT_TRUE(window->split.browserSplit.get());
    env.clock.advance(std::chrono::hours(1));
    Date later = env.clock.now();
    window->split.touchTabs(later);
    auto dormant = stamps();
    EXPECT_EQ(dormant[3], later);
    EXPECT_NE(dormant[1], later);
    EXPECT_NE(dormant[2], later);

    // Ending a dormant split leaves its tabs as they were last used.
    env.clock.advance(std::chrono::hours(1));
    window->split.end();
    EXPECT_EQ(tabs[1]->lastActivated, dormant[1]);
    EXPECT_EQ(tabs[2]->lastActivated, dormant[2]);
}

TEST_F(SplitViewTest, SidebarSelectionSplitsInOrderAndIsCleared) {
    window->tabList.selectedTabIDs = {tabs[2]->id, tabs[0]->id, tabs[1]->id};
    EXPECT_TRUE(window->split.selectedTabs().empty());
    window->tabList.selectedTabIDs = {tabs[2]->id, tabs[0]->id};
    ASSERT_EQ(window->split.selectedTabs().size(), 2u);
    window->split.splitSelectedTabs();
    ASSERT_TRUE(window->split.browserSplit.get());
    EXPECT_EQ(window->split.browserSplit.get()->left, tabs[0]->id);
    EXPECT_EQ(window->split.browserSplit.get()->right, tabs[2]->id);
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());
}

TEST_F(SplitViewTest, SavingAndReopeningASplitBookmark) {
    for (auto& [tab, title] : {std::pair{tabs[0], "Docs"}, {tabs[1], "Mail"}}) {
        tab->load(*tab->url.get());
        finishLoading(*tab, title);
    }
    window->split.show(*tabs[0], *tabs[1]);
    window->split.setFraction(0.6);
    ASSERT_TRUE(window->split.canSaveAsBookmark());
    window->split.saveAsBookmark();
    ASSERT_TRUE(window->bookmarkDraft.get());
    const auto& draft = *window->bookmarkDraft.get();
    EXPECT_EQ(draft.title, "Docs + Mail");
    EXPECT_EQ(draft.address, tabs[0]->url.get()->absoluteString());
    ASSERT_TRUE(draft.split);
    EXPECT_EQ(draft.split->address, tabs[1]->url.get()->absoluteString());
    EXPECT_EQ(draft.split->fraction, 0.6);

    struct Case {
        double saved;
        std::optional<double> shown;
    };
    const Case cases[] = {{0.99, 0.95}, {0.01, 0.05}, {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
    for (const auto& c : cases) {
        window->split.end();
        Favorite favorite;
        favorite.title = "pair";
        favorite.address = "https://example.com/left";
        favorite.split = SavedBookmarkSplit{"https://example.com/right", c.saved};
        window->updateProfile(first, [&](Profile& p) { p.favorites = {favorite}; });
        bool opened = window->library.openFavorite(favorite.id, false);
        EXPECT_EQ(opened, c.shown.has_value()) << c.saved;
        if (!c.shown) {
            EXPECT_FALSE(window->split.browserSplit.get());
            continue;
        }
        ASSERT_TRUE(window->split.active()) << c.saved;
        EXPECT_EQ(window->split.active()->fraction, *c.shown);
        EXPECT_EQ(window->selectedTab()->url.get()->absoluteString(), "https://example.com/left");
    }
    EXPECT_FALSE(window->library.openFavorite(Uuid::make(), false));
}

TEST_F(SplitViewTest, FavouriteButtonTogglesAndConfirms) {
    window->selectTab(*tabs[0]);
    EXPECT_FALSE(window->library.favoriteIndex(*tabs[0]));
    window->library.toggleFavorite();
    EXPECT_TRUE(window->library.favoriteIndex(*tabs[0]));
    EXPECT_EQ(window->feedback.notice.get()->text, "favorited");
    window->library.toggleFavorite();
    EXPECT_FALSE(window->library.favoriteIndex(*tabs[0]));
    EXPECT_EQ(window->feedback.notice.get()->text, "unfavorited");
}

TEST_F(SplitViewTest, ASplitAndItsTabsPlacesOutliveARelaunch) {
    window->split.show(*tabs[1], *tabs[3]);
    window->split.setFraction(0.7);
    // An order written while the split shows lists its left tab only.
    window->moveTab(tabs[2]->id, tabs[0]->id, false);
    const std::vector<Uuid> shown{tabs[2]->id, tabs[0]->id, tabs[1]->id};
    ASSERT_EQ(window->tabStrip.workspaces[first].sidebarOrder, shown);

    const auto saved = window->savedWindow();
    ASSERT_TRUE(saved && saved->split);
    EXPECT_EQ(*saved->split, (SavedSplit{tabs[1]->id, tabs[3]->id, 0.7}));
    const std::vector<Uuid> placed{tabs[2]->id, tabs[0]->id, tabs[1]->id, tabs[3]->id};
    EXPECT_EQ(saved->workspaces.at(first).sidebarOrder, placed);

    auto again = relaunch();
    ASSERT_TRUE(again.window);
    EXPECT_EQ(again.window->split.browserSplit.get(), (BrowserSplit{tabs[1]->id, tabs[3]->id, 0.7}));
    for (const auto& tab : again.window->tabs())
        if (tab->id == tabs[3]->id) again.window->selectTab(*tab);
    ASSERT_TRUE(again.window->split.active());
    // Ended, the split gives its right tab back its place beside the left one.
    again.window->split.end();
    std::vector<Uuid> rows;
    for (const auto& entry : again.window->sidebarLayout().entries)
        if (entry.kind == SidebarEntry::Kind::tab) rows.push_back(entry.id);
    EXPECT_EQ(rows, placed);
}

// After a relaunch only the shown tabs load: both panes of a split showing at once, and both
// again when a dormant split's tab is selected.
TEST_F(SplitViewTest, BothPagesOfARestoredSplitLoadWhenTheSplitShows) {
    window->split.show(*tabs[1], *tabs[3]);
    const auto requested = [](Relaunched& again) {
        std::vector<std::string> loads;
        for (const auto& tab : again.window->tabs())
            if (auto page = tab->existingWebView())
                for (const auto& address : static_cast<FakeWebPage&>(*page).loads) loads.push_back(address);
        std::sort(loads.begin(), loads.end());
        return loads;
    };
    {
        auto again = relaunch();
        ASSERT_TRUE(again.window && again.window->split.active());
        EXPECT_EQ(requested(again),
                  (std::vector<std::string>{"https://example.com/1", "https://example.com/3"}));
    }

    window->selectTab(*tabs[0]);
    auto again = relaunch();
    ASSERT_TRUE(again.window && !again.window->split.active());
    EXPECT_EQ(requested(again), std::vector<std::string>{"https://example.com/0"});
    for (const auto& tab : again.window->tabs())
        if (tab->id == tabs[3]->id) again.window->selectTab(*tab);
    ASSERT_TRUE(again.window->split.active());
    EXPECT_EQ(requested(again), (std::vector<std::string>{"https://example.com/0", "https://example.com/1",
                                                          "https://example.com/3"}));
}

TEST_F(SplitViewTest, ASavedSplitIsTakenBackOnlyOverTwoOrdinaryPagesAndWithinItsRange) {
    const Uuid stranger = Uuid::make();
    struct Case {
        const char* name;
        SavedSplit split;
        std::optional<BrowserSplit> restored;
    };
    const Case cases[] = {
        {"two pages", {tabs[0]->id, tabs[1]->id, 0.3}, BrowserSplit{tabs[0]->id, tabs[1]->id, 0.3}},
        {"too far left", {tabs[0]->id, tabs[1]->id, -4}, BrowserSplit{tabs[0]->id, tabs[1]->id, 0.05}},
        {"too far right", {tabs[0]->id, tabs[1]->id, 12}, BrowserSplit{tabs[0]->id, tabs[1]->id, 0.95}},
        {"one tab twice", {tabs[0]->id, tabs[0]->id, 0.5}, std::nullopt},
        {"a tab not there", {tabs[0]->id, stranger, 0.5}, std::nullopt},
        {"a start page", {tabs[0]->id, tabs[2]->id, 0.5}, std::nullopt},
    };
    auto saved = *window->savedWindow();
    auto& workspace = saved.workspaces.at(first);
    workspace.tabs[2].address.reset();
    for (const auto& c : cases) {
        saved.split = c.split;
        BrowserWindowState restored(app, saved, std::nullopt);
        EXPECT_EQ(restored.split.browserSplit.get(), c.restored) << c.name;
    }
}
