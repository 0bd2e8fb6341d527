/*
 * Checks the context menu of a tab by building it with tabMenuItems for a window and a tab, then
 * comparing the flattened titles or running an entry's action. The menu reflects the state at the
 * moment of the call, so the tests change the selection, pin, address, media or profiles first and
 * build it again afterwards. The enabled state is folded into the compared title, which lets one
 * string check cover both presence and availability. Actions are fetched with find from a list the
 * test keeps alive, and their effect is read back from the window or the tab.
 */
#include <gtest/gtest.h>

#include "core/tabs/window/TabMenuModel.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class TabMenu : public WindowTest {
protected:
    // The titles of the menu, with "-" for dividers and "(off)" after disabled entries.
    std::vector<std::string> titles(const std::vector<TabMenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            if (item.kind == TabMenuItem::Kind::divider) {
                out.push_back("-");
                continue;
            }
            // A submenu's own entries are not walked, so tests that care about them read items of
            // the parent entry.
            out.push_back(item.title + (item.enabled ? "" : " (off)"));
        }
        return out;
    }
    // Builds a new menu on each call, so a check made after a state change sees the new state.
    std::vector<std::string> titles(BrowserTab& tab) { return titles(tabMenuItems(*window, tab)); }
    // Compares the bare title, so a disabled entry is found too. The result points into items,
    // which must therefore be a named list that outlives the pointer; it is null when no top-level
    // entry matches.
    const TabMenuItem* find(const std::vector<TabMenuItem>& items, const std::string& title) {
        for (const auto& item : items)
            if (item.title == title) return &item;
        return nullptr;
    }
    // Needs the whole string to match: "close tab" is not found when the entry is disabled,
    // because the list then holds "close tab (off)".
    bool has(BrowserTab& tab, const std::string& title) {
        auto all = titles(tab);
        return std::find(all.begin(), all.end(), title) != all.end();
    }
};

TEST_F(TabMenu, APlainTabOffersTheFullSingleMenu) {
    auto tabs = showPages(2);
    EXPECT_EQ(titles(*tabs[0]),
              (std::vector<std::string>{"pin tab", "pin to grid", "new group with tab", "rename…", "move to group",
                                        "split with…", "-", "change icon…", "duplicate tab", "move to profile",
                                        "open in new window", "-", "save bookmark…", "copy link", "-", "reload",
                                        "-", "close tab", "close other tabs"}));
    auto items = tabMenuItems(*window, *tabs[0]);
    auto* split = find(items, "split with…");
    ASSERT_TRUE(split);
    // With two tabs open, the submenu lists the one other tab and leaves out the tab the menu
    // belongs to.
    ASSERT_EQ(split->items.size(), 1u);
    EXPECT_EQ(split->items[0].title, tabs[1]->displayTitle());
    auto* profiles = find(items, "move to profile");
    ASSERT_EQ(profiles->items.size(), 1u);
    // The tab's own profile is left out as well, so only the second profile remains.
    EXPECT_EQ(profiles->items[0].title, app.profile(second)->name);
}

TEST_F(TabMenu, AMultiSelectionActsOnTheWholeSelection) {
    auto tabs = showPages(4);
    // The clicked tab, tabs[1], is part of the selection; that is what switches the menu to the
    // plural entries.
    window->tabList.selectedTabIDs = {tabs[0]->id, tabs[1]->id, tabs[2]->id};
    auto all = titles(*tabs[1]);
    EXPECT_EQ(all.front(), "pin tabs");
    EXPECT_TRUE(has(*tabs[1], "group selected tabs"));
    EXPECT_TRUE(has(*tabs[1], "close tabs"));
    // Neither split entry fits here: one is for a single tab, the other needs exactly two, and
    // three are selected.
    EXPECT_FALSE(has(*tabs[1], "split with…"));
    EXPECT_FALSE(has(*tabs[1], "split these tabs"));

    // An unselected tab gets the single menu, and closing the others keeps only it.
    EXPECT_TRUE(has(*tabs[3], "pin tab"));
    EXPECT_TRUE(has(*tabs[3], "close tab"));
    auto items = tabMenuItems(*window, *tabs[3]);
    find(items, "close other tabs")->action();
    // The action marks the tab as closing. The test then plays the page's part by emitting its
    // closeRequested and drains the main queue, after which the tab is disposed.
    EXPECT_TRUE(tabs[0]->closeRequested);
    pageOf(*tabs[0]).closeRequested().emit();
    env.mainQueue.runUntilIdle();
    EXPECT_TRUE(tabs[0]->isDisposed.get());
    EXPECT_FALSE(tabs[3]->isDisposed.get());

    // A selection of one counts as a single tab, so there is nothing to split together.
    window->tabList.selectedTabIDs = {tabs[3]->id};
    EXPECT_FALSE(has(*tabs[3], "split these tabs"));
}

TEST_F(TabMenu, TwoSelectedTabsSplitTogether) {
    auto tabs = showPages(3);
    // The selected tabs need not be neighbours: the first and the third are split.
    window->tabList.selectedTabIDs = {tabs[0]->id, tabs[2]->id};
    auto items = tabMenuItems(*window, *tabs[0]);
    auto* split = find(items, "split these tabs");
    ASSERT_TRUE(split);
    split->action();
    ASSERT_TRUE(window->split.browserSplit.get());
}

TEST_F(TabMenu, APinOffersItsPinnedBlock) {
    auto tabs = showPages(2);
    // Passing true shows the pin as a row, hence the offer to move it to the grid; passing false
    // further down gives the reverse offer.
    ASSERT_TRUE(window->pinTab(*tabs[0], true));
    auto all = titles(*tabs[0]);
    EXPECT_EQ(all.front(), "unpin tab");
    EXPECT_TRUE(has(*tabs[0], "move pin to grid"));
    EXPECT_FALSE(has(*tabs[0], "move to group"));
    // Counted rather than looked up, because has would also pass if the entry appeared twice.
    EXPECT_EQ(std::count(all.begin(), all.end(), "rename…"), 1);
    // On its pinned page: nothing to pop out, nothing new to pin.
    EXPECT_FALSE(has(*tabs[0], "pop out tab"));
    EXPECT_TRUE(has(*tabs[0], "pin current page (off)"));
    EXPECT_TRUE(has(*tabs[0], "return to pinned page"));

    // Sets the address directly, without a page load, so that it differs from the pinned one.
    tabs[0]->url = Url::parse("https://example.com/away");
    EXPECT_TRUE(has(*tabs[0], "pop out tab"));
    EXPECT_TRUE(has(*tabs[0], "pin current page"));

    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    EXPECT_TRUE(has(*tabs[0], "show pin as row"));
    // Without a stored pinned address there is nowhere to return to, and the entry stays visible
    // but disabled.
    tabs[0]->pinnedAddress.reset();
    EXPECT_TRUE(has(*tabs[0], "return to pinned page (off)"));

    auto items = tabMenuItems(*window, *tabs[0]);
    find(items, "unpin tab")->action();
    EXPECT_FALSE(tabs[0]->pinned.get());
}

TEST_F(TabMenu, WhatATabHasDecidesItsEntries) {
    auto tabs = showPages(2);
    // No address: nothing to bookmark or copy.
    tabs[0]->url = std::nullopt;
    EXPECT_TRUE(has(*tabs[0], "save bookmark… (off)"));
    EXPECT_TRUE(has(*tabs[0], "copy link (off)"));
    EXPECT_FALSE(has(*tabs[0], "remove bookmark"));

    // A favourite can be removed from the menu.
    window->library.toggleFavorite(*tabs[1]);
    auto items = tabMenuItems(*window, *tabs[1]);
    ASSERT_TRUE(find(items, "remove bookmark"));
    find(items, "remove bookmark")->action();
    EXPECT_FALSE(window->library.isFavorite(*tabs[1]));

    // Media: mute while one source plays, unmute when all are muted.
    EXPECT_FALSE(has(*tabs[1], "mute tab"));
    MediaSource source;
    source.id = "main:a";
    // The list holds a copy of source, so the change to muted below has to be assigned again to
    // reach the tab.
    tabs[1]->mediaSources.media = {source};
    EXPECT_TRUE(has(*tabs[1], "mute tab"));
    EXPECT_TRUE(has(*tabs[1], "show miniplayer"));
    source.muted = true;
    tabs[1]->mediaSources.media = {source};
    EXPECT_TRUE(has(*tabs[1], "unmute tab"));

    // Without a window owner there is no new window to open.
    app.coordinator = nullptr;
    EXPECT_TRUE(has(*tabs[1], "open in new window (off)"));
    // Puts the fixture's coordinator back, so that teardown does not run without one.
    app.coordinator = &coordinator;
}

TEST_F(TabMenu, ProfilesMenuFollowsPrivacy) {
    auto tabs = showPages(1);
    // With one regular profile left, the submenu is shown disabled.
    app.profiles.modify([&](auto& all) { all[1].privateMode = true; });
    EXPECT_TRUE(has(*tabs[0], "move to profile (off)"));
    // A private tab is never offered a move.
    window->selectProfile(second, false);
    auto hidden = window->openTab(Url::parse("https://private.test/"));
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(has(*hidden, "move to profile"));
    // Both spellings are checked because has matches exactly; the first check alone would pass for
    // a disabled entry.
    EXPECT_FALSE(has(*hidden, "move to profile (off)"));
}

TEST_F(TabMenu, ATabOutsideTheTabListCantBeClosed) {
    auto tabs = showPages(1);
    // Made directly and never added to the window; it only borrows the store of the tab that is
    // listed there.
    auto preview = BrowserTab::make(savedPage("https://pin.test/"), first, *window->tabs()[0]->store(),
                                    env.clock, env.mainQueue);
    EXPECT_TRUE(has(*preview, "close tab (off)"));
}

TEST_F(TabMenu, ACommandKeptAfterItsTabWentFindsTheTabGoneAndDoesNothing) {
    showPages(1);
    std::vector<TabMenuItem> items;
    std::weak_ptr<BrowserTab> handle;
    {
        auto gone = BrowserTab::make(savedPage("https://gone.test/"), first, *window->tabs()[0]->store(),
                                     env.clock, env.mainQueue);
        // The items are declared outside the block, so their actions live on when gone is released
        // at its end.
        items = tabMenuItems(*window, *gone);
        handle = gone->weakHandle();
    }
    // A menu that outlives its tab must not keep the tab's handle locked: everything else that
    // looks the tab up through it would reach a destroyed tab.
    EXPECT_TRUE(handle.expired());
    auto* pin = find(items, "pin tab");
    ASSERT_TRUE(pin);
    // The action has to cope with the missing tab by itself; the checks below show that nothing
    // was added or pinned.
    pin->action();
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_TRUE(window->pinnedTabs().empty());
}

}  // namespace
}  // namespace mirl::test
