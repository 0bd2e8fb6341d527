#include <gtest/gtest.h>

#include <functional>

#include "core/sidebar/FolderDrag.h"
#include "core/sidebar/TabDrag.h"
#include "core/sidebar/window/GroupNameEdit.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

TabGroup namedGroup(const std::string& name, bool pinned = false) {
    TabGroup group;
    group.name = name;
    if (pinned) group.savedTabs.emplace();
    return group;
}

class TabGroupTest : public WindowTest {
protected:
    std::vector<Uuid> entryIDs() {
        std::vector<Uuid> out;
        for (const auto& entry : window->sidebarLayout().entries) out.push_back(entry.id);
        return out;
    }
    TabGroup group(const Uuid& id) {
        for (const auto& g : window->currentGroups())
            if (g.id == id) return g;
        ADD_FAILURE() << "no group";
        return {};
    }
    void pinGroups(const std::vector<TabGroup>& groups) {
        app.updateProfile(first, [&](Profile& p) { p.pinnedGroups = groups; });
    }
    std::vector<Uuid> pinnedGroupIDs() {
        std::vector<Uuid> out;
        for (const auto& g : app.profile(first)->pinnedGroups.value_or(std::vector<TabGroup>{})) out.push_back(g.id);
        return out;
    }
    // A pinned group whose members are saved entries that no window has opened.
    TabGroup pinnedGroupOf(int members) {
        TabGroup g = namedGroup("saved", true);
        for (int i = 0; i < members; ++i) {
            SavedTab entry = savedPage("https://member.test/" + std::to_string(i), "member " + std::to_string(i));
            entry.groupID = g.id;
            g.savedTabs->push_back(entry);
        }
        return g;
    }
};

TEST_F(TabGroupTest, PinnedGroupsComeFirstAndHideWindowGroupsWithTheirID) {
    showPages(1);
    auto p1 = namedGroup("p1", true), p2 = namedGroup("p2", true), w1 = namedGroup("w1"), w2 = namedGroup("w2");
    auto shadow = namedGroup("shadow");
    shadow.id = p1.id;
    pinGroups({p1, p2});
    window->tabStrip.workspaces[first].groups = std::vector<TabGroup>{w1, shadow, w2};
    std::vector<Uuid> ids;
    for (const auto& g : window->currentGroups()) ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<Uuid>{p1.id, p2.id, w1.id, w2.id}));
}

TEST_F(TabGroupTest, EditsLandWhereTheGroupLives) {
    showPages(1);
    auto pinned = namedGroup("pinned", true);
    pinGroups({pinned});
    Uuid local = window->createGroup();
    auto other = app.openWindow(first, std::nullopt, false);

    window->renameGroup(pinned.id, "shared");
    for (const auto& g : other->currentGroups()) {
        if (g.id == pinned.id) {
            EXPECT_EQ(g.name, "shared");
        }
    }
    window->renameGroup(local, "");
    EXPECT_EQ(group(local).name, "untitled group");
    window->renameGroup(local, "  ");
    EXPECT_EQ(group(local).name, "  ");
    // A group of another window is not this window's to change.
    other->renameGroup(local, "theirs");
    EXPECT_EQ(group(local).name, "  ");

    window->toggleGroupCollapsed(local);
    EXPECT_TRUE(group(local).collapsed);
    window->toggleGroupCollapsed(local);
    EXPECT_FALSE(group(local).collapsed);
}

TEST_F(TabGroupTest, TheEntryListOfAnEmptyWindowIsTheNewTabRow) {
    auto layout = window->sidebarLayout();
    ASSERT_EQ(layout.entries.size(), 1u);
    EXPECT_EQ(layout.entries[0].kind, SidebarEntry::Kind::newTab);
    EXPECT_EQ(layout.layout.offsets, (std::vector<double>{0, 48}));
}

TEST_F(TabGroupTest, TheEntryListFollowsTheStoredOrderThenWhatItMisses) {
    auto tabs = showPages(4);
    Uuid g1 = window->createGroup();
    window->moveTab(*tabs[2], g1);
    auto t1 = tabs[0], t2 = tabs[1], t3 = tabs[3];
    // The fourth tab is not in the order: it comes last.
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{t2->id, g1, t1->id};
    EXPECT_EQ(entryIDs(), (std::vector<Uuid>{SidebarEntry::newTabID, t2->id, g1, tabs[2]->id, t1->id, t3->id}));

    // A collapsed group is its row alone.
    window->toggleGroupCollapsed(g1);
    auto ids = entryIDs();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tabs[2]->id), 0);
    // A tab whose group is gone shows as an ungrouped tab after the ordered items.
    window->tabStrip.workspaces[first].groups = std::vector<TabGroup>{};
    EXPECT_EQ(entryIDs(), (std::vector<Uuid>{SidebarEntry::newTabID, t2->id, t1->id, tabs[2]->id, t3->id}));
}

TEST_F(TabGroupTest, WithoutAStoredOrderGroupsComeFirstAndAGroupWinsOverATabWithItsID) {
    auto tabs = showPages(2);
    auto g1 = namedGroup("g1"), g2 = namedGroup("g2");
    window->tabStrip.workspaces[first].groups = std::vector<TabGroup>{g1, g2};
    window->tabStrip.workspaces[first].sidebarOrder = std::nullopt;
    EXPECT_EQ(entryIDs(),
              (std::vector<Uuid>{SidebarEntry::newTabID, g1.id, g2.id, tabs[0]->id, tabs[1]->id}));

    // A group sharing its id with an ungrouped tab takes the tab's place in the order.
    auto shadow = namedGroup("shadow");
    shadow.id = tabs[1]->id;
    window->tabStrip.workspaces[first].groups = std::vector<TabGroup>{shadow};
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{tabs[1]->id, tabs[0]->id};
    const auto entries = window->sidebarLayout().entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].kind, SidebarEntry::Kind::group);
    EXPECT_EQ(entries[1].id, tabs[1]->id);
    EXPECT_EQ(entries[2].id, tabs[0]->id);
}

TEST_F(TabGroupTest, RowPinsComeFirstAt32PointsAndTheNewTabRowAt44) {
    std::vector<SavedTab> saved;
    for (int i = 0; i < 2; ++i) {
        auto pin = savedPage("https://pin.test/" + std::to_string(i));
        pin.pinned = true;
        pin.pinPresentation = "row";
        saved.push_back(pin);
    }
    showTabs(saved);
    ASSERT_EQ(window->rowPinnedTabs().size(), 2u);
    const auto layout = window->sidebarLayout();
    ASSERT_EQ(layout.entries.size(), 3u);
    EXPECT_EQ(layout.entries[0].id, saved[0].id);
    EXPECT_EQ(layout.entries[1].id, saved[1].id);
    EXPECT_EQ(layout.entries[2].kind, SidebarEntry::Kind::newTab);
    EXPECT_EQ(layout.layout.offsets, (std::vector<double>{0, 36, 72, 120}));
}

TEST_F(TabGroupTest, TheEntryListIsReusedUntilItsRecordsChange) {
    auto tabs = showPages(2);
    auto before = window->sidebarLayout().entries;
    ASSERT_TRUE(window->sidebarEntryCache);
    // A live change not written to the saved records keeps the cached list.
    tabs[0]->title = "renamed";
    EXPECT_EQ(window->sidebarLayout().entries, before);
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{tabs[1]->id, tabs[0]->id};
    EXPECT_EQ(entryIDs(), (std::vector<Uuid>{SidebarEntry::newTabID, tabs[1]->id, tabs[0]->id}));
    // A profile that is gone leaves nothing.
    window->selectedProfileID = Uuid::make();
    EXPECT_TRUE(window->sidebarLayout().entries.empty());
    EXPECT_FALSE(window->sidebarEntryCache);
}

TEST_F(TabGroupTest, TheSplitsRightTabFollowsItsLeftTab) {
    auto tabs = showPages(3);
    window->split.show(*tabs[0], *tabs[1]);
    auto ids = entryIDs();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tabs[1]->id), 0);
    EXPECT_EQ(this->ids(window->flattenedTabs()), (std::vector<Uuid>{tabs[0]->id, tabs[1]->id, tabs[2]->id}));
}

TEST_F(TabGroupTest, PinnedGroupsListOnePagePerMemberAboveTheNewTabRow) {
    auto tabs = showPages(1);
    auto saved = pinnedGroupOf(3);
    pinGroups({saved});
    auto pages = window->groupPages(group(saved.id));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1]->groupMemberID, saved.savedTabs->at(1).id);
    EXPECT_EQ(pages[1]->title.get(), "member 1");
    // The same previews come back the next time.
    auto again = window->groupPages(group(saved.id));
    EXPECT_EQ(again[0].get(), pages[0].get());
    EXPECT_EQ(entryIDs(),
              (std::vector<Uuid>{saved.id, pages[0]->id, pages[1]->id, pages[2]->id, SidebarEntry::newTabID, tabs[0]->id}));

    // Opening a member makes the window's own copy its page; the others stay previews.
    auto own = window->liveTab(*pages[1]);
    ASSERT_NE(own.get(), pages[1].get());
    EXPECT_EQ(window->liveTab(*pages[1]).get(), own.get());
    auto opened = window->groupPages(group(saved.id));
    EXPECT_EQ(opened[0].get(), pages[0].get());
    EXPECT_EQ(opened[1].get(), own.get());

    // A stale preview queues one refresh, which brings it in line.
    auto changed = group(saved.id);
    (*changed.savedTabs)[0].title = "fresh";
    (*changed.savedTabs)[2].title = "fresh too";
    pinGroups({changed});
    window->groupPages(group(saved.id));
    EXPECT_TRUE(window->previewRefreshPending);
    env.mainQueue.runUntilIdle();
    EXPECT_FALSE(window->previewRefreshPending);
    EXPECT_EQ(pages[0]->title.get(), "fresh");
    EXPECT_EQ(pages[2]->title.get(), "fresh too");
}

TEST_F(TabGroupTest, ShiftAndControlClicksBuildTheSelection) {
    auto tabs = showPages(4);
    auto selected = [&] { return window->tabList.selectedTabIDs.get(); };
    auto set = [&](std::initializer_list<int> which) {
        std::set<Uuid> out;
        for (int i : which) out.insert(tabs[static_cast<std::size_t>(i)]->id);
        return out;
    };
    window->selectSidebarTab(*tabs[1], false, false);
    window->selectSidebarTab(*tabs[3], true, false);
    EXPECT_EQ(selected(), set({1, 2, 3}));
    window->selectSidebarTab(*tabs[0], true, false);
    EXPECT_EQ(selected(), set({0, 1}));
    // Control toggles one tab and moves the anchor; Shift with Control adds the range.
    window->selectSidebarTab(*tabs[3], false, true);
    EXPECT_EQ(selected(), set({0, 1, 3}));
    window->selectSidebarTab(*tabs[2], true, true);
    EXPECT_EQ(selected(), set({0, 1, 2, 3}));
    // A plain click selects the tab alone; Control then takes the shown tab along.
    window->selectSidebarTab(*tabs[2], false, false);
    EXPECT_TRUE(selected().empty());
    window->selectSidebarTab(*tabs[0], false, true);
    EXPECT_EQ(selected(), set({0, 2}));
    window->tabList.clearSelection();
    window->selectSidebarTab(*tabs[2], false, true);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(window->tabList.selectionAnchor, tabs[2]->id);

    // With no anchor, Shift measures from the shown tab.
    window->tabList.clearSelection();
    window->selectSidebarTab(*tabs[0], true, false);
    EXPECT_EQ(selected(), set({0, 1, 2}));
    // The action on a tab outside the selection is for that tab alone.
    EXPECT_EQ(ids(window->selectedSidebarTabs(tabs[3].get())), (std::vector<Uuid>{tabs[3]->id}));
    EXPECT_EQ(ids(window->selectedSidebarTabs(tabs[1].get())),
              (std::vector<Uuid>{tabs[0]->id, tabs[1]->id, tabs[2]->id}));
    // A closed tab changes nothing.
    tabs[3]->dispose();
    window->selectSidebarTab(*tabs[3], false, true);
    EXPECT_EQ(selected(), set({0, 1, 2}));
}

TEST_F(TabGroupTest, GroupingTheSelectionMakesAGroupOfItAndOpensItsName) {
    auto tabs = showPages(4);
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    window->selectSidebarTab(*tabs[1], false, false);
    window->selectSidebarTab(*tabs[0], false, true);
    window->selectSidebarTab(*tabs[2], false, true);
    window->groupSelectedTabs(tabs[2].get());
    ASSERT_TRUE(window->tabList.editingGroupID.get());
    const Uuid g = *window->tabList.editingGroupID.get();
    auto made = group(g);
    EXPECT_EQ(made.name, "untitled group");
    EXPECT_EQ(made.icon, "\U0001F4C1");
    EXPECT_EQ(made.color, 2);
    EXPECT_FALSE(made.savedTabs);
    for (int i : {0, 1, 2}) EXPECT_EQ(tabs[static_cast<std::size_t>(i)]->groupID, g) << i;
    EXPECT_FALSE(tabs[0]->pinned.get());
    EXPECT_TRUE(window->tabList.selectedTabIDs.get().empty());

    // Removing from the group takes the selection out (Control takes the shown tab along).
    ASSERT_EQ(window->selectedTab(), tabs[1]);
    window->selectSidebarTab(*tabs[0], false, true);
    window->moveSelectedTabs(*tabs[1], std::nullopt);
    EXPECT_FALSE(tabs[0]->groupID);
    EXPECT_FALSE(tabs[1]->groupID);
    EXPECT_EQ(tabs[2]->groupID, g);

    // A group that no longer exists changes nothing and keeps the selection.
    window->selectSidebarTab(*tabs[3], false, true);
    window->moveSelectedTabs(*tabs[3], Uuid::make());
    EXPECT_FALSE(window->tabList.selectedTabIDs.get().empty());
}

TEST_F(TabGroupTest, GroupingWithoutAWorkspaceChangesNothing) {
    auto tabs = showPages(2);
    ASSERT_TRUE(window->pinTab(*tabs[0], false));
    window->selectSidebarTab(*tabs[0], false, true);
    auto selection = window->tabList.selectedTabIDs.get();
    auto groups = window->currentGroups().size();
    window->tabStrip.workspaces.erase(first);
    window->groupSelectedTabs(tabs[0].get());
    EXPECT_TRUE(tabs[0]->pinned.get());
    EXPECT_EQ(window->tabList.selectedTabIDs.get(), selection);
    EXPECT_EQ(window->currentGroups().size(), groups);
    EXPECT_FALSE(window->tabList.editingGroupID.get());
}

TEST_F(TabGroupTest, GroupsMoveAmongGroupsAndUngroupedTabsOnly) {
    auto tabs = showPages(2);
    Uuid g1 = window->createGroup(), g2 = window->createGroup();
    auto t = tabs[0];
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{g1, t->id, g2, tabs[1]->id};
    window->dropFolder(g1, {t->id, true});
    EXPECT_EQ(window->orderableIDs(), (std::vector<Uuid>{t->id, g1, g2, tabs[1]->id}));
    window->dropFolder(g1, {t->id, false});
    EXPECT_EQ(window->orderableIDs(), (std::vector<Uuid>{g1, t->id, g2, tabs[1]->id}));
    // Beside the new-tab row or a member row nothing moves.
    window->moveTab(*tabs[1], g2);
    auto before = window->orderableIDs();
    window->dropFolder(g1, {SidebarEntry::newTabID, true});
    window->dropFolder(g1, {tabs[1]->id, true});
    EXPECT_EQ(window->orderableIDs(), before);

    auto p1 = namedGroup("p1", true), p2 = namedGroup("p2", true), p3 = namedGroup("p3", true);
    pinGroups({p1, p2, p3});
    window->dropFolder(p3.id, {p1.id, false});
    EXPECT_EQ(pinnedGroupIDs(), (std::vector<Uuid>{p3.id, p1.id, p2.id}));
    window->dropFolder(p1.id, {g1, false});
    EXPECT_EQ(pinnedGroupIDs(), (std::vector<Uuid>{p3.id, p1.id, p2.id}));
}

TEST_F(TabGroupTest, TabsDroppedOnGroupsJoinThemBesideTheirAnchor) {
    auto tabs = showPages(5);
    Uuid g = window->createGroup();
    window->moveTab(*tabs[0], g);
    window->moveTab(*tabs[1], g);
    // On the group row: after its last member.
    window->dropTab(*tabs[4], g, nullptr, true);
    EXPECT_EQ(tabs[4]->groupID, g);
    auto pages = ids(window->groupPages(group(g)));
    EXPECT_EQ(pages, (std::vector<Uuid>{tabs[0]->id, tabs[1]->id, tabs[4]->id}));
    // Beside a member: before it.
    window->dropTab(*tabs[3], g, tabs[0].get(), false);
    EXPECT_EQ(ids(window->groupPages(group(g))).front(), tabs[3]->id);
    // An anchor of another group refuses the whole drop.
    window->dropTab(*tabs[2], g, tabs[2].get(), false);
    EXPECT_FALSE(tabs[2]->groupID);

    // Outside every group without a position: first below the new-tab row, and only once.
    window->tabStrip.workspaces[first].sidebarOrder = std::vector<Uuid>{g, tabs[2]->id, tabs[2]->id};
    window->dropTab(*tabs[1], TabDropPosition{SidebarEntry::newTabID, false});
    EXPECT_FALSE(tabs[1]->groupID);
    EXPECT_EQ(window->orderableIDs(), (std::vector<Uuid>{tabs[1]->id, g, tabs[2]->id}));
    window->dropTab(*tabs[2], TabDropPosition{tabs[1]->id, false});
    auto order = *window->tabStrip.workspaces[first].sidebarOrder;
    EXPECT_EQ(order, (std::vector<Uuid>{tabs[2]->id, tabs[1]->id, g}));
}

TEST_F(TabGroupTest, DropsOnAPinnedGroupOrderItsMembers) {
    auto tabs = showPages(4);
    auto pinned = namedGroup("pinned", true);
    pinGroups({pinned});
    for (int i : {0, 1, 2}) window->dropTab(*tabs[static_cast<std::size_t>(i)], pinned.id, nullptr, true);
    auto memberIDs = [&] {
        std::vector<Uuid> out;
        auto current = group(pinned.id);
        for (const auto& entry : *current.savedTabs) out.push_back(entry.id);
        return out;
    };
    ASSERT_EQ(memberIDs().size(), 3u);
    EXPECT_EQ(memberIDs(), (std::vector<Uuid>{*tabs[0]->groupMemberID, *tabs[1]->groupMemberID,
                                              *tabs[2]->groupMemberID}));
    // After member B of A, B, C: between B and C.
    window->dropTab(*tabs[3], pinned.id, tabs[1].get(), true);
    EXPECT_EQ(memberIDs(), (std::vector<Uuid>{*tabs[0]->groupMemberID, *tabs[1]->groupMemberID,
                                              *tabs[3]->groupMemberID, *tabs[2]->groupMemberID}));
    // A member dropped before another reorders the entries.
    window->dropTab(*tabs[2], pinned.id, tabs[0].get(), false);
    EXPECT_EQ(memberIDs().front(), *tabs[2]->groupMemberID);
}

TEST_F(TabGroupTest, PinningAGroupMakesItsMembersSavedEntries) {
    auto tabs = showPages(3);
    Uuid g = window->createGroup();
    window->moveTab(*tabs[0], g);
    window->moveTab(*tabs[1], g);
    window->toggleGroupPinned(g);
    auto pinned = group(g);
    ASSERT_TRUE(pinned.savedTabs);
    ASSERT_EQ(pinned.savedTabs->size(), 2u);
    EXPECT_EQ(pinned.savedTabs->at(0).id, tabs[0]->groupMemberID);
    EXPECT_EQ(pinned.savedTabs->at(0).pinnedAddress, "https://example.com/0");
    EXPECT_EQ(pinnedGroupIDs().back(), g);
    EXPECT_FALSE(window->tabStrip.workspaces[first].groups &&
                 std::any_of(window->tabStrip.workspaces[first].groups->begin(),
                             window->tabStrip.workspaces[first].groups->end(),
                             [&](const TabGroup& x) { return x.id == g; }));
    auto other = app.openWindow(first, std::nullopt, false);
    other->tabStrip.workspaces[first];
    EXPECT_EQ(other->groupPages(pinned).size(), 2u);

    // Unpinning gives every window the group back as its own, and the other window's
    // previews go.
    window->toggleGroupPinned(g);
    EXPECT_TRUE(pinnedGroupIDs().empty());
    EXPECT_FALSE(group(g).savedTabs);
    EXPECT_FALSE(tabs[0]->groupMemberID);
    EXPECT_EQ(tabs[0]->groupID, g);
    EXPECT_TRUE(other->groupPreviews.empty());
    bool otherHasIt = false;
    for (const auto& x : other->currentGroups()) otherHasIt |= x.id == g;
    EXPECT_TRUE(otherHasIt);
}

TEST_F(TabGroupTest, UnpinningOpensMembersThisWindowOnlyRemembered) {
    auto tabs = showPages(1);
    auto saved = pinnedGroupOf(2);
    pinGroups({saved});
    window->ungroup(saved.id);
    // Both members are tabs of this window now, ungrouped, with their pages.
    std::vector<std::string> addresses;
    for (const auto& tab : window->tabs())
        if (tab.get() != tabs[0].get()) {
            EXPECT_FALSE(tab->groupID);
            addresses.push_back(tab->url.get() ? tab->url.get()->absoluteString() : "");
        }
    EXPECT_EQ(addresses, (std::vector<std::string>{"https://member.test/0", "https://member.test/1"}));
    EXPECT_TRUE(pinnedGroupIDs().empty());
    for (const auto& g : window->currentGroups()) EXPECT_NE(g.id, saved.id);
}

TEST_F(TabGroupTest, UnpinningAPinnedGroupKeepsItInTheActingWindow) {
    showPages(1);
    auto saved = pinnedGroupOf(1);
    pinGroups({saved});
    window->toggleGroupPinned(saved.id);
    auto kept = group(saved.id);
    EXPECT_FALSE(kept.savedTabs);
    EXPECT_EQ(window->groupPages(kept).size(), 1u);
}

TEST_F(TabGroupTest, UnpinningFromAWindowWithoutAWorkspaceGivesItOneHoldingTheGroup) {
    showPages(1);
    auto saved = pinnedGroupOf(1);
    pinGroups({saved});
    window->tabStrip.workspaces.erase(first);
    ASSERT_FALSE(window->tabStrip.workspaces.contains(first));
    window->toggleGroupPinned(saved.id);
    EXPECT_TRUE(pinnedGroupIDs().empty());
    ASSERT_TRUE(window->tabStrip.workspaces.contains(first));
    const auto& groups = window->tabStrip.workspaces[first].groups;
    ASSERT_TRUE(groups);
    ASSERT_EQ(std::count_if(groups->begin(), groups->end(), [&](const TabGroup& g) { return g.id == saved.id; }), 1);
    auto kept = group(saved.id);
    EXPECT_FALSE(kept.savedTabs);
    // The member the window only remembered is a tab of it now, in the group.
    EXPECT_EQ(window->groupPages(kept).size(), 1u);
}

TEST_F(TabGroupTest, UnpinningAMemberLeavesItOpenAsAnOrdinaryTab) {
    auto tabs = showPages(2);
    auto pinned = namedGroup("pinned", true);
    pinGroups({pinned});
    window->moveTab(*tabs[0], pinned.id);
    ASSERT_TRUE(tabs[0]->groupMemberID);
    window->unpin(*tabs[0]);
    EXPECT_FALSE(tabs[0]->groupID);
    EXPECT_FALSE(tabs[0]->groupMemberID);
    EXPECT_TRUE(group(pinned.id).savedTabs->empty());
    EXPECT_FALSE(tabs[0]->isDisposed.get());
}

TEST_F(TabGroupTest, RenamingOpensOnlyForAGroupTheWindowShows) {
    showPages(1);
    Uuid g = window->createGroup();
    window->beginRenamingGroup(Uuid::make());
    EXPECT_FALSE(window->tabList.editingGroupID.get());
    window->beginRenamingGroup(g);
    EXPECT_EQ(window->tabList.editingGroupID.get(), g);
}

TEST(FolderDragTest, ThePayloadNamesWindowProfileAndGroup) {
    FolderDrag drag{Uuid::make(), Uuid::make(), Uuid::make()};
    auto bytes = encodeFolderDrag(drag);
    EXPECT_NE(bytes.find("\"window\":\"" + drag.window.toString() + "\""), std::string::npos);
    EXPECT_NE(bytes.find("\"group\":\"" + drag.group.toString() + "\""), std::string::npos);
    EXPECT_EQ(decodeFolderDrag(bytes), drag);
    const std::string refused[] = {"[]", "{\"window\":\"x\",\"profile\":\"y\",\"group\":\"z\"}",
                                   "{\"window\":\"" + drag.window.toString() + "\"}", std::string(2000, ' ')};
    for (const auto& r : refused) EXPECT_FALSE(decodeFolderDrag(r)) << r.substr(0, 40);
}

TEST(FolderDragTest, APressBecomesADragAtFourPoints) {
    struct Case {
        double dx, dy;
        bool drag;
    };
    const Case cases[] = {{0, 0, false},     {3.9, 0, false},  {4, 0, true}, {0, -4, true},
                          {2.8, 2.8, false}, {2.9, 2.9, true}, {-6, 1, true}};
    for (const auto& c : cases) EXPECT_EQ(folderDragBegins(c.dx, c.dy), c.drag) << c.dx << "," << c.dy;
}

TEST(FolderDragTest, TheListTakesOnlyAGroupOfItsWindowDraggedFromItsOwnRow) {
    const Uuid windowID = Uuid::make(), profileID = Uuid::make(), groupID = Uuid::make(), other = Uuid::make();
    auto facts = [&] {
        FolderDragFacts f;
        f.windowID = windowID;
        f.selectedProfileID = profileID;
        f.draggedFolderID = groupID;
        f.sourceGroupID = groupID;
        f.sourceWindowMatches = f.destinationWindowMatches = f.moveAllowed = true;
        f.payload = encodeFolderDrag({windowID, profileID, groupID});
        f.currentGroups = {other, groupID};
        return f;
    };
    EXPECT_EQ(acceptedFolderDrag(facts()), (FolderDrag{windowID, profileID, groupID}));
    struct Case {
        const char* name;
        std::function<void(FolderDragFacts&)> change;
    };
    const Case refused[] = {
        {"not from a group row of the window", [](auto& f) { f.sourceGroupID.reset(); }},
        {"the row stands for another group", [&](auto& f) { f.sourceGroupID = other; }},
        {"dragged in from another window", [](auto& f) { f.sourceWindowMatches = false; }},
        {"over another window", [](auto& f) { f.destinationWindowMatches = false; }},
        {"copy only", [](auto& f) { f.moveAllowed = false; }},
        {"no payload", [](auto& f) { f.payload.reset(); }},
        {"oversized payload", [](auto& f) { *f.payload += std::string(1024, ' '); }},
        {"a tab payload", [&](auto& f) { f.payload = encodeTabDrag({windowID, profileID, groupID}); }},
        {"another window's payload", [&](auto& f) { f.payload = encodeFolderDrag({other, profileID, groupID}); }},
        {"the window switched profile", [&](auto& f) { f.selectedProfileID = other; }},
        {"no dragged group recorded", [](auto& f) { f.draggedFolderID.reset(); }},
        {"another dragged group recorded", [&](auto& f) { f.draggedFolderID = other; }},
        {"the group is gone", [&](auto& f) { f.currentGroups = {other}; }},
    };
    for (const auto& c : refused) {
        auto f = facts();
        c.change(f);
        EXPECT_FALSE(acceptedFolderDrag(f)) << c.name;
    }
}

TEST(GroupNameTest, TypedNamesBecomeOneTrimmedLine) {
    struct Case {
        std::string typed, stored;
    };
    const Case cases[] = {
        {"news\nsport", "news sport"},
        {"a\n\nb", "a  b"},
        {"a\r\nb", "a  b"},
        {"  spaced  ", "spaced"},
        {"   ", ""},
        {std::string(250, 'x'), std::string(200, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedGroupName(c.typed), c.stored) << c.typed;
    TabGroup untitled;
    EXPECT_EQ(groupNameFieldText(untitled), "");
}

// The window's rename, as the group's row hands it to the name field.
GroupNameEdit::Rename renameInWindowOf(BrowserWindowState& window) {
    return [&window](const Uuid& groupID, const std::string& name) { window.renameGroup(groupID, name); };
}

TEST_F(TabGroupTest, TheNameFieldRenamesOnceAndOnlyWhileItsEditLasts) {
    showPages(1);
    Uuid g = window->createGroup();
    window->beginRenamingGroup(g);
    GroupNameEdit edit(*window, window->tabList, renameInWindowOf(*window), g);
    edit.commit("  travel \n plans ");
    EXPECT_EQ(group(g).name, "untitled group");
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(group(g).name, "travel   plans");
    EXPECT_FALSE(window->tabList.editingGroupID.get());
    // The field's late end of editing changes nothing more.
    edit.commit("again");
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(group(g).name, "travel   plans");

    // Escape keeps the name; another profile stops the field.
    window->beginRenamingGroup(g);
    GroupNameEdit cancelled(*window, window->tabList, renameInWindowOf(*window), g);
    cancelled.cancel();
    EXPECT_FALSE(window->tabList.editingGroupID.get());
    window->beginRenamingGroup(g);
    GroupNameEdit moved(*window, window->tabList, renameInWindowOf(*window), g);
    window->selectedProfileID = second;
    moved.commit("elsewhere");
    env.mainQueue.runUntilIdle();
    window->selectedProfileID = first;
    EXPECT_EQ(group(g).name, "travel   plans");
}

// Lets the debounced save run, so the next check sees only what comes after.
void settleGroupSaves(TestEnvironment& env) { env.mainQueue.advance(std::chrono::seconds(1)); }

TEST_F(TabGroupTest, EditsThatChangeNothingWriteAnnounceAndSaveNothing) {
    showPages(1);
    Uuid local = window->createGroup();
    window->renameGroup(local, "news");
    auto pinned = pinnedGroupOf(1);
    pinGroups({pinned});
    settleGroupSaves(env);
    ASSERT_FALSE(app.savePending());
    int announced = 0;
    connections.push_back(window->objectWillChange.connect([&] { ++announced; }));
    const auto profilesBefore = app.profiles.get();

    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"renaming to the same name", [&] { window->renameGroup(local, "news"); }},
        {"expanding an expanded group", [&] { window->expandGroup(local, std::nullopt); }},
        {"renaming a pinned group to its name", [&] { window->renameGroup(pinned.id, "saved"); }},
        {"removing a member the group does not list",
         [&] {
             const Uuid stranger = Uuid::make();
             window->updateGroup(pinned.id, std::nullopt, [&](TabGroup& g) {
                 std::erase_if(*g.savedTabs, [&](const SavedTab& t) { return t.id == stranger; });
             });
         }},
        {"an unknown group", [&] { window->renameGroup(Uuid::make(), "lost"); }},
        {"another profile without the group",
         [&] { window->updateGroup(local, second, [](TabGroup& g) { g.name = "elsewhere"; }); }},
    };
    for (const auto& c : cases) {
        c.edit();
        EXPECT_FALSE(app.savePending()) << c.what;
        EXPECT_EQ(announced, 0) << c.what;
        EXPECT_EQ(app.profiles.get(), profilesBefore) << c.what;
        EXPECT_EQ(group(local).name, "news") << c.what;
    }

    // Each toggle writes and saves; two bring the record back.
    const auto before = group(local);
    for (int i = 0; i < 2; ++i) {
        window->toggleGroupCollapsed(local);
        EXPECT_TRUE(app.savePending()) << i;
        EXPECT_EQ(announced, i + 1);
        settleGroupSaves(env);
    }
    EXPECT_EQ(group(local), before);
}

// What rearranges the rows around an unchanged list (groups, their order, pins) is announced
// for the profile on the tab strip; an edit that changes nothing announces nothing.
TEST_F(TabGroupTest, RearrangingTheRowsIsAnnouncedForItsProfile) {
    auto tabs = showPages(4);
    std::vector<Uuid> announced;
    connections.push_back(
        window->tabStrip.arrangementChanged.connect([&](const Uuid& profileID) { announced.push_back(profileID); }));
    Uuid local;
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool announces;
    };
    const Case cases[] = {
        {"a new group", [&] { local = window->createGroup(); }, true},
        {"a renamed group", [&] { window->renameGroup(local, "news"); }, true},
        {"renaming to the same name", [&] { window->renameGroup(local, "news"); }, false},
        {"a collapsed group", [&] { window->toggleGroupCollapsed(local); }, true},
        {"a group moved among the rows", [&] { window->dropFolder(local, {tabs[0]->id, true}); }, true},
        {"a tab dropped between rows", [&] { window->dropTab(*tabs[1], tabs[0]->id, false); }, true},
        {"a pinned group", [&] { window->toggleGroupPinned(local); }, true},
        {"an unpinned group", [&] { window->toggleGroupPinned(local); }, true},
        {"a dissolved group", [&] { window->ungroup(local); }, true},
        {"a pinned tab", [&] { window->pinTab(*tabs[2], false); }, true},
        {"a second pin", [&] { window->pinTab(*tabs[3], false); }, true},
        {"a pin moved", [&] { window->movePin(*tabs[3], *tabs[2], false); }, true},
        {"pins refreshed", [&] { window->refreshPreviews(); }, true},
        {"a pin popped out", [&] { window->popOutPinnedTab(*tabs[2], true); }, true},
    };
    for (const auto& c : cases) {
        announced.clear();
        c.edit();
        if (c.announces) {
            ASSERT_FALSE(announced.empty()) << c.what;
            for (const auto& profileID : announced) EXPECT_EQ(profileID, first) << c.what;
        } else {
            EXPECT_TRUE(announced.empty()) << c.what;
        }
    }
}

TEST_F(TabGroupTest, AMembersNewPageIsWrittenBackToItsEntryOnce) {
    auto tabs = showPages(2);
    auto pinned = namedGroup("pinned", true);
    pinGroups({pinned});
    window->moveTab(*tabs[0], pinned.id);
    ASSERT_TRUE(tabs[0]->groupMemberID);
    const Uuid member = *tabs[0]->groupMemberID;

    tabs[0]->load(*Url::parse("https://example.com/moved"));
    finishLoading(*tabs[0], "moved page");
    auto entries = *group(pinned.id).savedTabs;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, member);
    EXPECT_EQ(entries[0].title, "moved page");
    EXPECT_EQ(entries[0].address, "https://example.com/moved");
    EXPECT_EQ(entries[0].groupID, pinned.id);
    EXPECT_FALSE(entries[0].groupMemberID);
    // Its home stays the address it joined with.
    EXPECT_EQ(entries[0].pinnedAddress, "https://example.com/0");

    // Nothing new: nothing written, nothing saved.
    settleGroupSaves(env);
    const auto profilesBefore = app.profiles.get();
    window->syncGroupMember(*tabs[0]);
    EXPECT_FALSE(app.savePending());
    EXPECT_EQ(app.profiles.get(), profilesBefore);

    // A tab of a window group has no entry to write.
    Uuid local = window->createGroup();
    window->moveTab(*tabs[1], local);
    settleGroupSaves(env);
    const auto profilesThen = app.profiles.get();
    tabs[1]->title = "retitled";
    window->syncGroupMember(*tabs[1]);
    EXPECT_EQ(app.profiles.get(), profilesThen);
    EXPECT_FALSE(group(local).savedTabs);
}

TEST_F(TabGroupTest, AMemberMovingToAnotherPinnedGroupTakesANewEntryThere) {
    auto tabs = showPages(1);
    auto from = namedGroup("from", true), to = namedGroup("to", true);
    pinGroups({from, to});
    window->moveTab(*tabs[0], from.id);
    ASSERT_TRUE(tabs[0]->groupMemberID);
    const Uuid oldMember = *tabs[0]->groupMemberID;
    tabs[0]->load(*Url::parse("https://example.com/later"));
    finishLoading(*tabs[0], "later");

    window->moveTab(*tabs[0], to.id);
    EXPECT_EQ(tabs[0]->groupID, to.id);
    ASSERT_TRUE(tabs[0]->groupMemberID);
    EXPECT_NE(*tabs[0]->groupMemberID, oldMember);
    EXPECT_EQ(tabs[0]->pinnedAddress, "https://example.com/later");
    EXPECT_TRUE(group(from.id).savedTabs->empty());
    const auto entries = *group(to.id).savedTabs;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, *tabs[0]->groupMemberID);
    EXPECT_EQ(entries[0].address, "https://example.com/later");
}

TEST_F(TabGroupTest, ASplitEndsOnlyWhenOneOfItsTabsChangesGroup) {
    auto tabs = showPages(3);
    window->split.show(*tabs[0], *tabs[1]);
    ASSERT_TRUE(window->split.browserSplit.get());
    Uuid g = window->createGroup();
    window->moveTab(*tabs[2], g);
    EXPECT_TRUE(window->split.browserSplit.get());
    // The same group again is no change of group.
    window->moveTab(*tabs[2], g);
    EXPECT_TRUE(window->split.browserSplit.get());
    window->moveTab(*tabs[1], g);
    EXPECT_FALSE(window->split.browserSplit.get());
    EXPECT_EQ(tabs[1]->groupID, g);
}

TEST_F(TabGroupTest, MovesThatBreakTheRulesChangeNothing) {
    auto tabs = showPages(2);
    Uuid g = window->createGroup();
    auto other = app.openWindow(first, std::nullopt, false);
    Uuid theirs = other->createGroup();
    tabs[1]->pinned = true;
    struct Case {
        const char* what;
        BrowserTab& tab;
        Uuid group;
    };
    const Case cases[] = {
        {"a group the window does not show", *tabs[0], theirs},
        {"an unknown group", *tabs[0], Uuid::make()},
        {"a pinned tab", *tabs[1], g},
    };
    for (const auto& c : cases) {
        window->moveTab(c.tab, c.group);
        EXPECT_FALSE(c.tab.groupID) << c.what;
    }
    // A tab of another window is not this window's to move.
    other->moveTab(*tabs[0], theirs);
    EXPECT_FALSE(tabs[0]->groupID);
}

TEST_F(TabGroupTest, AMemberTabOfAnotherProfileOrGroupIsReturnedAsItIs) {
    auto tabs = showPages(1);
    auto saved = pinnedGroupOf(1);
    pinGroups({saved});
    auto page = window->groupPages(group(saved.id)).front();
    // A copy naming a member the group does not list.
    page->groupMemberID = Uuid::make();
    EXPECT_EQ(window->liveTab(*page).get(), page.get());
    // A window tab is itself.
    EXPECT_EQ(window->liveTab(*tabs[0]).get(), tabs[0].get());
}

}  // namespace
}  // namespace mirl::test
