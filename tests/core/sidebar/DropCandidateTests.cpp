/*
 * Builds small sidebar lists by hand and checks where a pointer height would land a dragged tab or
 * group, whether the drop indicator shows and where, and how saved records become rows. A list
 * goes through insertionLayout for its offsets, then both go to dropCandidate, whose answer feeds
 * tabDragIndicator; dropIndicatorPlacement turns a position into a row and a height. List and
 * layout have to come from the same entries, since they are read together. Heights count in points
 * from the top of the list, so a changed row height or gap shifts most expected numbers at once.
 */
#include <gtest/gtest.h>

#include "SidebarIDs.h"
#include "core/sidebar/SidebarEntries.h"

namespace mirl {
namespace {

using test::uuid;

// A member carries just its group's id, so callers list the header themselves, ahead of its
// members, as entries() does.
SidebarEntry tab(int n, bool pinned = false, std::optional<int> group = {}) {
    SidebarEntry e;
    e.id = uuid(n);
    e.pinned = pinned;
    if (group) e.groupID = uuid(*group);
    return e;
}
// pinnedGroup is a separate field from a tab's pinned flag, which keeps its default here. It
// decides whether a drop on the group counts as pinned, and which rows a dragged group may land
// beside.
SidebarEntry group(int n, bool pinnedGroup = false, bool collapsed = false) {
    SidebarEntry e;
    e.kind = SidebarEntry::Kind::group;
    e.id = uuid(n);
    e.pinnedGroup = pinnedGroup;
    e.collapsed = collapsed;
    return e;
}
SidebarEntry newTabRow() {
    SidebarEntry e;
    e.kind = SidebarEntry::Kind::newTab;
    e.id = SidebarEntry::newTabID;
    return e;
}

// Offsets: pin 1 at 0, pin 2 at 36, new-tab row at 72 (44 high), tab 3 at 120, local group 50 at
// 156 with members 4 and 5 at 192 and 228, collapsed group 60 at 264, tab 6 at 300.
std::vector<SidebarEntry> entries() {
    // Order matters: the placement test counts rows from 0, so tab 5 is row 6 and tab 6 is row 8.
    // Ordinary rows step by 36 points and the new-tab row by 48, which puts tab 3 at 72 + 48 =
    // 120.
    return {tab(1, true),      tab(2, true),           newTabRow(), tab(3), group(50), tab(4, false, 50),
            tab(5, false, 50), group(60, false, true), tab(6)};
}

TEST(DropCandidate, SectionsGroupsAndTheNewTabRow) {
    auto list = entries();
    auto layout = insertionLayout(list);
    // The heights below are worked out from these offsets, so stop if they have moved; the cases
    // would otherwise probe other rows.
    ASSERT_EQ(layout.offsets[2], 72);
    // Tab 6, the last row, is the dragged one and cannot be its own target. That is why a pointer
    // far below the list answers "after tab 5", inside group 50.
    auto at = [&](double y, std::optional<Uuid> dragged = uuid(6)) {
        return dropCandidate(list, layout, y, dragged, std::nullopt);
    };
    // The group cases sit on the zone borders. Header 50 starts at 156: 160 is 4 points in and
    // lands before the group, while 163 is exactly 7 in and already lands inside. Tab 5 starts at
    // 228, so 253 is 25 points in, where the bottom 7 of its 32 points begin.
    struct Case {
        const char* name;
        double y;
        DropCandidate expected;
    };
    const Case cases[] = {
        {"among the pins", 10, {TabDropPosition{uuid(1), false}, {}, false, true}},
        {"new-tab row, top 8 points", 75, {{}, {}, false, true}},
        {"new-tab row, below its top 8 points", 90, {{}, {}, true, false}},
        {"before an ungrouped tab", 125, {TabDropPosition{uuid(3), false}, {}, false, false}},
        {"top 7 points of a local group's header", 160, {TabDropPosition{uuid(50), false}, {}, true, false}},
        {"into a local group", 163, {{}, uuid(50), false, false}},
        {"next to a member joins its group", 200, {TabDropPosition{uuid(4), false}, uuid(50), false, false}},
        {"last member's bottom 7 points: after the group",
         253,
         {TabDropPosition{uuid(50), true}, {}, true, false}},
        {"collapsed group, top", 266, {TabDropPosition{uuid(60), false}, {}, true, false}},
        {"collapsed group, middle", 280, {{}, uuid(60), false, false}},
        {"collapsed group, past 25 points", 290, {TabDropPosition{uuid(60), true}, {}, true, false}},
        {"below the list", 900, {TabDropPosition{uuid(5), true}, uuid(50), false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.y), c.expected) << c.name;
    // Another member's bottom 7 points give a tab candidate.
    EXPECT_EQ(at(217).candidate, (TabDropPosition{uuid(5), false}));
}

TEST(DropCandidate, PinnedGroupsTakeTheTabWholeAndTheDraggedTabIsNoCandidate) {
    std::vector<SidebarEntry> list{group(70, true), newTabRow(), tab(8)};
    auto layout = insertionLayout(list);
    // Height 1 is within the top 7 points, which on a local group would mean "before it". A pinned
    // group has no such edge and takes the tab in.
    EXPECT_EQ(dropCandidate(list, layout, 1, uuid(8), std::nullopt),
              (DropCandidate{{}, uuid(70), false, true}));
    // The dragged tab is the only unpinned tab: nothing to land next to below the new-tab row.
    EXPECT_FALSE(dropCandidate(list, layout, 95, uuid(8), std::nullopt).candidate);
}

TEST(DropCandidate, AnEmptyListAnswersNoneAndKeepsTheRememberedCandidate) {
    const std::vector<SidebarEntry> none;
    auto empty = insertionLayout(none);
    std::optional<TabDropPosition> remembered = TabDropPosition{uuid(3), true};
    // The last argument is read and written, so it has to be a variable here to see what the call
    // leaves in it.
    auto drop = dropCandidate(none, empty, 40, uuid(8), remembered);
    EXPECT_FALSE(drop.candidate);
    EXPECT_FALSE(drop.groupTarget);
    EXPECT_FALSE(drop.outsideGroup);
    // An empty list says nothing about the pointer, so the earlier candidate survives, though the
    // returned answer has none.
    EXPECT_EQ(remembered, (TabDropPosition{uuid(3), true}));

    // Over rows, the answer is what the drag remembers next.
    auto list = entries();
    auto layout = insertionLayout(list);
    drop = dropCandidate(list, layout, 125, uuid(6), remembered);
    EXPECT_EQ(drop.candidate, (TabDropPosition{uuid(3), false}));
    EXPECT_EQ(remembered, drop.candidate);
    // Height 90 is over the new-tab row, which has no tab to land beside. Unlike the empty list,
    // this clears the remembered candidate.
    drop = dropCandidate(list, layout, 90, uuid(6), remembered);
    EXPECT_FALSE(drop.candidate);
    EXPECT_FALSE(remembered);
}

TEST(DropCandidate, NoIndicatorWhereTheDropLeavesTheTabInItsPlace) {
    auto list = entries();
    auto layout = insertionLayout(list);
    // Tabs 4 and 5 are neighbours in group 50, so "before 5" for tab 4 and "after 4" for tab 5
    // both describe where the tab already is.
    TabDropPosition beforeTab5{uuid(5), false}, afterTab4{uuid(4), true}, beforeTab6{uuid(6), false};
    // tab, pinned and group describe the dragged tab; drop is the answer under test. Hiding the
    // indicator takes an unchanged neighbour and an unchanged group, with the tab unpinned and the
    // drop neither outside a group nor in the pinned row.
    struct Case {
        const char* name;
        int tab;
        bool pinned;
        std::optional<int> group;
        DropCandidate drop;
        bool shown;
    };
    const Case cases[] = {
        {"before the next member of its group", 4, false, 50, {beforeTab5, uuid(50), false, false}, false},
        {"after the previous member of its group", 5, false, 50, {afterTab4, uuid(50), false, false}, false},
        {"a pinned tab shows it anyway", 4, true, 50, {beforeTab5, uuid(50), false, false}, true},
        {"a real move down the list", 4, false, 50, {beforeTab6, {}, false, false}, true},
        {"the same place but another group", 4, false, {}, {beforeTab5, uuid(50), false, false}, true},
        {"outside every group", 3, false, {}, {TabDropPosition{uuid(50), false}, {}, true, false}, true},
        {"in the pinned row", 2, false, {}, {TabDropPosition{uuid(1), true}, {}, false, true}, true},
        {"the same without the pinned row", 2, false, {}, {TabDropPosition{uuid(1), true}, {}, false, false}, false},
        {"no candidate", 4, false, 50, {{}, uuid(50), false, false}, false},
    };
    for (const auto& c : cases) {
        auto shown = tabDragIndicator(c.drop, layout, uuid(c.tab), c.pinned,
                                      c.group ? std::optional<Uuid>(uuid(*c.group)) : std::nullopt);
        EXPECT_EQ(shown.has_value(), c.shown) << c.name;
        if (shown) {
            EXPECT_EQ(shown, c.drop.candidate) << c.name;
        }
    }
    // From the pointer: just above tab 5 while tab 4 is dragged shows nothing; below the list it
    // shows after the last tab.
    auto hover = [&](double y) {
        // Runs both steps as a drag would. At 200 the pointer is over tab 4 itself, which is
        // passed over in favour of "before tab 5", and that is no move.
        return tabDragIndicator(dropCandidate(list, layout, y, uuid(4), std::nullopt), layout, uuid(4), false,
                                uuid(50));
    };
    EXPECT_FALSE(hover(200));
    EXPECT_EQ(hover(330), (TabDropPosition{uuid(6), true}));
}

// The expected height is the row's offset plus 2: 228 gives 230. After the last row the index
// equals the row count, 9, and the height is 300 + 36 + 2 = 338.
TEST(DropCandidate, IndicatorPlacement) {
    auto layout = insertionLayout(entries());
    struct Case {
        const char* name;
        std::optional<TabDropPosition> position;
        bool intoGroup;
        std::optional<DropIndicatorPlacement> expected;
    };
    const Case cases[] = {
        {"before tab 5, row 6 at 228", TabDropPosition{uuid(5), false}, false, DropIndicatorPlacement{6, 230, 12, 12}},
        {"into a group: deeper on the leading side", TabDropPosition{uuid(5), false}, true,
         DropIndicatorPlacement{6, 230, 28, 12}},
        {"after a group: past its members", TabDropPosition{uuid(50), true}, false,
         DropIndicatorPlacement{7, 266, 12, 12}},
        {"after the last row", TabDropPosition{uuid(6), true}, false, DropIndicatorPlacement{9, 338, 12, 12}},
        {"a target not in the list", TabDropPosition{uuid(77), false}, false, std::nullopt},
        {"no position", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dropIndicatorPlacement(layout, c.position, c.intoGroup), c.expected) << c.name;
}

TEST(DropCandidate, GroupDragsLandAmongTheirKind) {
    std::vector<SidebarEntry> list{tab(1, true), group(70, true),   newTabRow(), tab(3),
                                   group(50),    tab(4, false, 50), group(60)};
    // A local group over an ungrouped tab lands before or after it; never next to a pin.
    EXPECT_EQ(groupDropPosition(list, 130, uuid(60), false), (TabDropPosition{uuid(3), false}));
    // Height 5 is over pin 1, where a local group may not land, so the answer moves to the nearest
    // place among the unpinned rows.
    EXPECT_EQ(groupDropPosition(list, 5, uuid(60), false), (TabDropPosition{uuid(3), false}));
    EXPECT_EQ(groupDropPosition(list, 5, uuid(80), true), (TabDropPosition{uuid(70), false}));
    // Group 80 is not in the list, and the pointer is far below the pinned rows; the answer still
    // stays with pinned group 70, now after it.
    EXPECT_EQ(groupDropPosition(list, 200, uuid(80), true), (TabDropPosition{uuid(70), true}));
}

TEST(SidebarLayout, RowsInSidebarOrderAndFlattenedTabs) {
    SavedTab pin, rowPin, a, b, member, hidden;
    rowPin.pinned = true;
    rowPin.pinPresentation = "row";
    pin.pinned = true;
    // The groups and tabs below are tied by the ids they are created with, so a group has to exist
    // before its member copies the id.
    TabGroup local;
    member.groupID = local.id;
    TabGroup folded;
    folded.collapsed = true;
    SavedTab foldedMember;
    foldedMember.groupID = folded.id;
    std::vector<SavedTab> records{pin, rowPin, a, member, b, hidden, foldedMember};
    // The order names b and the local group, so these lead below the new-tab row; the folded group
    // and a follow. The grid pin, the hidden tab and the folded group's member get no row.
    auto layout = buildSidebarLayout(records, {local, folded}, std::vector<Uuid>{b.id, local.id}, hidden.id);
    std::vector<Uuid> ids;
    for (const auto& e : layout.entries) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<Uuid>{rowPin.id, SidebarEntry::newTabID, b.id, local.id, member.id, folded.id,
                                      a.id}));
    EXPECT_EQ(layout.layout.rows.size(), ids.size());
    EXPECT_EQ(layout.layout.rows[1].height, 44);
    EXPECT_TRUE(layout.layout.rows[3].pinned) << "group rows in the other class";
    EXPECT_EQ(layout.layout.rows[4].containerID, local.id);

    EXPECT_TRUE(flattenedTabIDs({}, {}, {}, {}).empty());
    EXPECT_TRUE(flattenedTabIDs({group(1), newTabRow()}, {}, {}, {}).empty());
    // The hidden tab has no row of its own, so it is inserted right after b, its left half,
    // provided its id is in the live set.
    EXPECT_EQ(flattenedTabIDs(layout.entries, b.id, hidden.id, {hidden.id}),
              (std::vector<Uuid>{rowPin.id, b.id, hidden.id, member.id, a.id}));
    EXPECT_EQ(flattenedTabIDs(layout.entries, b.id, hidden.id, {}),
              (std::vector<Uuid>{rowPin.id, b.id, member.id, a.id}))
        << "a right half that is not live is left out";
}

}  // namespace
}  // namespace mirl
