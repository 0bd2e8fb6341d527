#include <gtest/gtest.h>

#include "core/sidebar/window/TabListDrops.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class SidebarWindowTest : public WindowTest {
protected:
    std::vector<std::shared_ptr<BrowserTab>> pinnedGrid(int pins, int others) {
        auto tabs = showPages(pins + others);
        for (int i = 0; i < pins; ++i) EXPECT_TRUE(window->pinTab(*tabs[static_cast<std::size_t>(i)], false));
        return tabs;
    }
    std::vector<Uuid> gridIDs() { return ids(window->gridPinnedTabs()); }
};

TEST_F(SidebarWindowTest, PinsGoToTheGridOrTheRowInPinOrder) {
    auto tabs = showPages(4);
    EXPECT_TRUE(window->pinTab(*tabs[2], false));
    EXPECT_TRUE(window->pinTab(*tabs[0], false));
    EXPECT_TRUE(window->pinTab(*tabs[1], true));
    EXPECT_EQ(gridIDs(), (std::vector<Uuid>{tabs[2]->id, tabs[0]->id}));
    EXPECT_EQ(ids(window->rowPinnedTabs()), (std::vector<Uuid>{tabs[1]->id}));
    window->movePin(*tabs[0], *tabs[2], false);
    EXPECT_EQ(gridIDs(), (std::vector<Uuid>{tabs[0]->id, tabs[2]->id}));
    // A grid pin moved to the row keeps its pin.
    EXPECT_TRUE(window->pinTab(*tabs[2], true));
    EXPECT_EQ(gridIDs(), (std::vector<Uuid>{tabs[0]->id}));
    EXPECT_EQ(ids(window->rowPinnedTabs()).size(), 2u);
    // The sidebar rows: the row pins, the new-tab row, then the unpinned tab.
    auto layout = window->sidebarLayout();
    ASSERT_EQ(layout.entries.size(), 4u);
    EXPECT_EQ(layout.entries[2].id, SidebarEntry::newTabID);
    EXPECT_EQ(layout.entries[3].id, tabs[3]->id);
}

TEST_F(SidebarWindowTest, AFullGridRefusesAnotherPinWithTheWindowsError) {
    auto tabs = pinnedGrid(15, 1);
    EXPECT_FALSE(window->pinTab(*tabs[15], false));
    EXPECT_FALSE(tabs[15]->pinned.get());
    EXPECT_EQ(window->error.get(), "the pin grid holds up to 15 items. drag onto a pin to replace it.");
    EXPECT_EQ(window->gridPinnedTabs().size(), 15u);
}

TEST_F(SidebarWindowTest, ReplacingAPinTakesItsPlaceInOneStep) {
    auto tabs = pinnedGrid(15, 1);
    auto replaced = tabs[4];
    ASSERT_TRUE(window->replacePin(*tabs[15], *replaced));
    auto grid = gridIDs();
    ASSERT_EQ(grid.size(), 15u);
    EXPECT_EQ(grid[4], tabs[15]->id);
    EXPECT_FALSE(replaced->pinned.get());
    EXPECT_TRUE(tabs[15]->pinned.get());
}

TEST_F(SidebarWindowTest, AReplacementThatCantSucceedKeepsTheOldPin) {
    auto tabs = pinnedGrid(15, 1);
    auto before = gridIDs();
    // A pin of the grid itself and a tab that was closed are refused
    // before anything is unpinned.
    EXPECT_FALSE(window->replacePin(*tabs[3], *tabs[4]));
    tabs[15]->dispose();
    EXPECT_FALSE(window->replacePin(*tabs[15], *tabs[4]));
    EXPECT_EQ(gridIDs(), before);
    EXPECT_TRUE(tabs[4]->pinned.get());
}

TEST_F(SidebarWindowTest, DroppingATabOutsideGroupsReordersAndUnpins) {
    auto tabs = showPages(4);
    window->dropTab(*tabs[3], tabs[0]->id, false);
    EXPECT_EQ(ids(window->flattenedTabs()),
              (std::vector<Uuid>{tabs[3]->id, tabs[0]->id, tabs[1]->id, tabs[2]->id}));
    ASSERT_TRUE(window->pinTab(*tabs[1], false));
    window->dropTab(*tabs[1], tabs[2]->id, true);
    EXPECT_FALSE(tabs[1]->pinned.get());
    EXPECT_EQ(ids(window->flattenedTabs()),
              (std::vector<Uuid>{tabs[3]->id, tabs[0]->id, tabs[2]->id, tabs[1]->id}));
    window->dropTab(*tabs[2], SidebarEntry::newTabID, false);
    EXPECT_EQ(ids(window->flattenedTabs()).front(), tabs[2]->id);
}

TEST_F(SidebarWindowTest, TheDraggedTabAndThePinPreviewEndTogether) {
    auto tabs = showPages(2);
    window->tabList.setDraggedTab(tabs[0]->id);
    window->tabList.pinDropPreview = PinDropPreview{false, std::nullopt};
    window->tabList.resetPinDropPreview();
    EXPECT_TRUE(window->tabList.pinDropPreview.get()) << "kept while a tab is dragged";
    window->tabList.setDraggedTab(std::nullopt);
    EXPECT_FALSE(window->tabList.pinDropPreview.get());
}

TEST_F(SidebarWindowTest, ClickSelectionOfSidebarTabs) {
    auto tabs = showPages(4);
    window->selectSidebarTab(*tabs[1], false, false);
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    window->selectSidebarTab(*tabs[3], true, false);
    EXPECT_EQ(window->tabList.selectedTabIDs.get(), (std::set<Uuid>{tabs[1]->id, tabs[2]->id, tabs[3]->id}));
    window->selectSidebarTab(*tabs[2], false, true);
    EXPECT_EQ(window->tabList.selectedTabIDs.get(), (std::set<Uuid>{tabs[1]->id, tabs[3]->id}));
    window->tabList.clearSelection();
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());
}

TEST_F(SidebarWindowTest, DropsOnTheListAndThePins) {
    auto tabs = showPages(4);
    // A tab dragged below the last row lands after it; the drag ends.
    window->tabList.setDraggedTab(tabs[0]->id);
    auto layout = window->sidebarLayout();
    auto drop = dropCandidate(layout.entries, layout.layout, 1000, tabs[0]->id, std::nullopt);
    performTabListDrop(*window, *tabs[0], drop);
    EXPECT_EQ(ids(window->flattenedTabs()).back(), tabs[0]->id);
    EXPECT_FALSE(window->tabList.draggedTabID.get());

    // Above the new-tab row (no pins yet): into the pinned row.
    window->tabList.setDraggedTab(tabs[1]->id);
    layout = window->sidebarLayout();
    drop = dropCandidate(layout.entries, layout.layout, 2, tabs[1]->id, std::nullopt);
    ASSERT_TRUE(drop.pinRow);
    performTabListDrop(*window, *tabs[1], drop);
    EXPECT_EQ(ids(window->rowPinnedTabs()), (std::vector<Uuid>{tabs[1]->id}));

    // On the pin grid.
    window->tabList.setDraggedTab(tabs[2]->id);
    performPinDrop(*window, *tabs[2], false, std::nullopt);
    EXPECT_EQ(gridIDs(), (std::vector<Uuid>{tabs[2]->id}));
    EXPECT_FALSE(window->tabList.pinDropPreview.get());

    // Two addresses dropped before the first unpinned tab open there, in order, the last selected.
    layout = window->sidebarLayout();
    auto first = window->flattenedTabs()[1];
    auto index = *layout.layout.indexOf(first->id);
    drop = dropCandidate(layout.entries, layout.layout, layout.layout.offsets[index] + 2, std::nullopt,
                         std::nullopt);
    performAddressDrop(*window, {*Url::parse("https://a.example/"), *Url::parse("https://b.example/")}, drop);
    auto order = window->flattenedTabs();
    ASSERT_EQ(order.size(), 5u);  // the grid pin has no row of the list
    EXPECT_EQ(order[1]->url.get()->absoluteString(), "https://a.example/");
    EXPECT_EQ(order[2]->url.get()->absoluteString(), "https://b.example/");
    EXPECT_EQ(order[3], first);
    EXPECT_EQ(window->selectedTab(), order[2]);
}

TEST_F(SidebarWindowTest, AClosingTabIsAnnouncedWhileItsRowStillShows) {
    auto tabs = showPages(3);
    std::vector<std::pair<Uuid, bool>> announced;
    auto connection = window->tabClosing.connect([&](BrowserTab& tab) {
        bool listed = false;
        for (const auto& entry : window->sidebarLayout().entries) listed |= entry.id == tab.id;
        announced.push_back({tab.id, listed});
    });
    window->closeTab(*tabs[1]);
    window->closeTab(*tabs[0]);
    EXPECT_EQ(announced, (std::vector<std::pair<Uuid, bool>>{{tabs[1]->id, true}, {tabs[0]->id, true}}));
    connection.disconnect();
}

}  // namespace
}  // namespace mirl::test
