/*
 * Pins down the geometry of a vertical tab list, with literal numbers worked out for 32-point rows
 * that stand 4 points apart. The first tests turn a pointer's y into a row, then into a drop
 * position, then into an insertion index or a verdict that the move changes nothing. The next ones
 * choose which rows of a long list get built and check that gaps stand in for the rest. The last
 * ones cover scrolling: document height, following the selection, and edge autoscroll, where the
 * pacer carries state from call to call, so the order of its checks matters.
 */
#include <gtest/gtest.h>

#include <optional>

#include "SidebarIDs.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace mirl {
namespace {

using test::uuid;

// A default row takes 36 points of the list, its own 32 and the 4 below it. The arguments are not
// in the order of Row's fields, where pinned comes before height.
TabInsertionLayout::Row row(int n, double height = 32, bool pinned = false,
                            std::optional<Uuid> container = {}) {
    return {uuid(n), pinned, height, container};
}

// Row i starts at i * 36, which is why expectations below are written as multiples of 36. Ids
// start at 100.
TabInsertionLayout rowsOf(int count) {
    std::vector<TabInsertionLayout::Row> rows;
    for (int i = 0; i < count; ++i) rows.push_back(row(100 + i));
    return TabInsertionLayout(rows);
}

TEST(TabInsertionLayout, OffsetsAndRowUnderAPoint) {
    TabInsertionLayout layout({row(1), row(2), row(3, 44)});
    // One entry more than there are rows: the last, 72 + 44 + 4 = 120, is where a further row
    // would start.
    EXPECT_EQ(layout.offsets, (std::vector<double>{0, 36, 72, 120}));
    struct Case {
        double y;
        std::size_t row;
    };
    // The 4 points below a row belong to it: 35.9 is still row 0, though that row ends at 32.
    // Points outside the list clamp to the first or last row.
    for (auto c : {Case{36, 1}, Case{35.9, 0}, Case{-5, 0}, Case{500, 2}, Case{71.99, 1}, Case{72, 2}})
        EXPECT_EQ(layout.rowIndex(c.y), c.row) << c.y;
    EXPECT_EQ(TabInsertionLayout().rowIndex(10), 0u);
}

TEST(TabInsertionLayout, DropPositionByMidpointsWithHysteresis) {
    // Three tabs, midpoints 16, 52, 88; a row of another class at the end.
    TabInsertionLayout layout({row(1), row(2), row(3), row(9, 44, true)});
    // The fixed false asks for unpinned candidates, which leaves out row 9.
    auto at = [&](double y, std::optional<TabDropPosition> current = {}, std::optional<Uuid> excluding = {}) {
        return layout.dropPosition(y, false, current, excluding);
    };
    EXPECT_EQ(at(16), (TabDropPosition{uuid(1), false})) << "exactly on a midpoint: before";
    EXPECT_EQ(at(17), (TabDropPosition{uuid(2), false}));
    EXPECT_EQ(at(200), (TabDropPosition{uuid(3), true})) << "below the last candidate, past other rows";
    // Without the exclusion 17 gives "before row 2", as above; with row 2 out, the next midpoint
    // is 88, row 3's.
    EXPECT_EQ(at(17, {}, uuid(2)), (TabDropPosition{uuid(3), false}))
        << "the dragged row is never a candidate";

    // Moving down over row 2's midpoint (52): the indicator stays before it until 56.
    TabDropPosition before2{uuid(2), false};
    // With no current position 53 would already give "before row 3", since it lies past 52.
    EXPECT_EQ(at(53, before2), before2);
    EXPECT_EQ(at(55.9, before2), before2);
    EXPECT_EQ(at(56, before2), (TabDropPosition{uuid(3), false}));
    // Moving back up: only 4 points above the midpoint.
    TabDropPosition before3{uuid(3), false};
    EXPECT_EQ(at(50, before3), before3);
    EXPECT_EQ(at(48.1, before3), before3);
    EXPECT_EQ(at(48, before3), before2);
    // A current position that is not among the candidates gives way at once.
    EXPECT_EQ(at(53, TabDropPosition{uuid(77), false}), before3);
    // The only row is pinned, so an unpinned drag has no candidate and gets no position.
    EXPECT_FALSE(TabInsertionLayout({row(9, 44, true)}).dropPosition(10, false, {}, {}));
}

TEST(TabInsertionLayout, InsertionIndexAndMovesThatChangeNothing) {
    Uuid group = uuid(50);
    TabInsertionLayout layout({row(1), row(50, 32, true), row(2, 32, false, group), row(3, 32, false, group),
                               row(4, 32, false, group), row(5), row(6)});
    // The group's row is at index 1 and its members at 2 to 4, so the first slot after them is 5.
    EXPECT_EQ(layout.insertionIndex(TabDropPosition{group, true}), 5u) << "after a group: after its members";
    EXPECT_EQ(layout.insertionIndex(TabDropPosition{group, false}), 1u);
    EXPECT_EQ(layout.insertionIndex(TabDropPosition{uuid(5), true}), 6u);
    EXPECT_FALSE(layout.insertionIndex(std::nullopt));
    EXPECT_FALSE(layout.insertionIndex(TabDropPosition{uuid(77), false}));

    // The dragged tab at index 5.
    EXPECT_TRUE(layout.isNoOpMove(TabDropPosition{uuid(6), false}, uuid(5)));
    // "Before row 6" is index 6 and "after row 4" is index 5. Both leave the tab at 5 where it is,
    // because taking it out closes its own slot.
    EXPECT_TRUE(layout.isNoOpMove(TabDropPosition{uuid(4), true}, uuid(5)));
    EXPECT_FALSE(layout.isNoOpMove(TabDropPosition{uuid(6), true}, uuid(5)));
    EXPECT_TRUE(layout.isNoOpMove(std::nullopt, uuid(5)));
    // An unknown dragged id counts as nothing to move, even with a valid target.
    EXPECT_TRUE(layout.isNoOpMove(TabDropPosition{uuid(1), false}, uuid(77)));
}

TEST(TabListMounting, MountedRangeAt64And65Rows) {
    // No range at all means every row is built; mountedRows takes nullopt in the same sense.
    EXPECT_FALSE(mountedRange(rowsOf(64), 0, 300)) << "64 rows: all mounted";
    // 65 rows of 36 points, a viewport of 300 at the top: rows 0…8 visible, the range up to 8 + 7.
    EXPECT_EQ(mountedRange(rowsOf(65), 0, 300), (IndexRange{0, 15}));
    // Scrolled so that row 3 is the first visible: the range still starts at 0.
    EXPECT_EQ(mountedRange(rowsOf(65), 3 * 36, 300), (IndexRange{0, 18}));
    // Rows 20 to 28 are visible, as 1020 / 36 is 28.3. Six more on either side give 14 to 34, and
    // the end is exclusive, hence 35.
    EXPECT_EQ(mountedRange(rowsOf(200), 20 * 36, 300), (IndexRange{14, 35}));
    // A viewport of no height counts as 650 points; a negative top as 0.
    EXPECT_EQ(mountedRange(rowsOf(200), -40, 0), (IndexRange{0, 25}));
    // Both ends clamp to the list: 69 - 6 = 63, and the end stops at the row count.
    EXPECT_EQ(mountedRange(rowsOf(70), 69 * 36, 300), (IndexRange{63, 70}));
}

TEST(TabListMounting, GapsKeepTheFullHeight) {
    auto layout = rowsOf(100);
    std::vector<Uuid> ids;
    for (const auto& r : layout.rows) ids.push_back(r.id);

    auto all = mountedRows(layout, ids, std::nullopt, {});
    EXPECT_EQ(all.rows.size(), 100u);
    for (const auto& r : all.rows) EXPECT_EQ(r.gap, 0);
    EXPECT_EQ(all.trailing, 0);

    auto part = mountedRows(layout, ids, IndexRange{10, 20}, {});
    ASSERT_EQ(part.rows.size(), 10u);
    EXPECT_EQ(part.rows[0], (MountedRow{10, 360}));
    EXPECT_EQ(part.rows[1], (MountedRow{11, 0}));
    // Rows 20 to 99 are 80 rows, less the 4 points that would follow the last one.
    EXPECT_EQ(part.trailing, 80 * 36 - 4);

    // A dragged tab far below the range is built too, after a gap over rows 20…79.
    auto kept = mountedRows(layout, ids, IndexRange{0, 20}, {ids[80]});
    ASSERT_EQ(kept.rows.size(), 21u);
    EXPECT_EQ(kept.rows.back(), (MountedRow{80, 60 * 36}));
    EXPECT_EQ(kept.trailing, 19 * 36 - 4);

    // A range wholly past the end builds nothing by itself; the kept row 3 still appears, after 3
    // * 36 points of gap.
    auto beyond = mountedRows(layout, ids, IndexRange{150, 160}, {ids[3]});
    ASSERT_EQ(beyond.rows.size(), 1u);
    EXPECT_EQ(beyond.rows[0], (MountedRow{3, 108}));

    auto none = mountedRows(TabInsertionLayout(), {}, std::nullopt, {});
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.trailing, 0);
}

TEST(TabListMounting, DocumentHeightAndFollowingTheSelection) {
    EXPECT_EQ(tabListDocumentHeight(TabInsertionLayout(), 0), 16) << "never less than 16";
    EXPECT_EQ(tabListDocumentHeight(TabInsertionLayout(), 400), 400);
    EXPECT_EQ(tabListDocumentHeight(rowsOf(3), 400), 400) << "short lists do not scroll";
    // The rows end at 3596 with no spacing after the last, and 16 points are added below them.
    EXPECT_EQ(tabListDocumentHeight(rowsOf(100), 400), 100 * 36 - 4 + 16);

    auto layout = rowsOf(100);
    EXPECT_FALSE(scrollTargetForRow(layout, 2, 0, 300)) << "fully visible";
    EXPECT_EQ(scrollTargetForRow(layout, 10, 370, 300), 360.0) << "partly above: its top at the top";
    // Row 10 spans 360 to 392 and the viewport 50 to 350, so scrolling to 92 just brings its
    // bottom into view.
    EXPECT_EQ(scrollTargetForRow(layout, 10, 50, 300), 392.0 - 300)
        << "partly below: its bottom at the bottom";
    EXPECT_FALSE(scrollTargetForRow(layout, 10, 100, 0));
    EXPECT_FALSE(scrollTargetForRow(layout, 200, 0, 300));
}

TEST(TabListMounting, AutoscrollSteps) {
    struct Case {
        double fromTop;
        double step;
    };
    // The edge bands are 28 points deep and the step grows linearly to 12 at the edge: 14 points
    // in gives 12 * 14 / 28 = 6. Beyond the edge it stays at 12.
    const Case cases[] = {{0, -12}, {14, -6}, {28, 0}, {-10, -12}, {400, 12}, {386, 6}, {372, 0}, {200, 0}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(dragAutoscrollStep(c.fromTop, 400), c.step) << c.fromTop;

    DragAutoscrollPacer pacer;
    EXPECT_TRUE(pacer.admit(10.0)) << "the first step of a drag at once";
    EXPECT_FALSE(pacer.admit(10.02));
    // A refused call does not restart the wait, which counts from the step admitted at 10.0.
    EXPECT_TRUE(pacer.admit(10.05));
}

// Resting in an edge band, the list steps again once the pacer lets it, and stops once the
// pointer is clear of the bands; a new drag starts at once.
TEST(TabListMounting, RestingAutoscrollKeepsThePace) {
    DragAutoscrollPacer pacer;
    struct Case {
        double fromTop;
        std::optional<double> delay;
    };
    const Case fresh[] = {{0, 0.0}, {27, 0.0}, {28, std::nullopt}, {200, std::nullopt}, {373, 0.0}, {400, 0.0}};
    // Asking for the delay does not use up a step: after all these calls at 5.0, the pacer still
    // admits one at 5.0.
    for (auto c : fresh) EXPECT_EQ(restingAutoscrollDelay(c.fromTop, 400, pacer, 5.0), c.delay) << c.fromTop;
    EXPECT_EQ(restingAutoscrollDelay(0, 0, pacer, 5.0), std::nullopt) << "a list with no height never scrolls";

    ASSERT_TRUE(pacer.admit(5.0));
    auto delay = restingAutoscrollDelay(390, 400, pacer, 5.01);
    ASSERT_TRUE(delay.has_value());
    // Steps are 0.04 apart, and 0.01 has passed since the one at 5.0. The tolerances here absorb
    // floating-point rounding.
    EXPECT_NEAR(*delay, 0.03, 1e-9);
    EXPECT_FALSE(pacer.admit(5.01 + *delay - 0.001));
    EXPECT_TRUE(pacer.admit(5.01 + *delay + 1e-9));
    EXPECT_EQ(restingAutoscrollDelay(200, 400, pacer, 5.05), std::nullopt);
    EXPECT_NEAR(*restingAutoscrollDelay(2, 400, pacer, 5.5), 0.0, 1e-9) << "a late timer steps at once";
    // Only 0.02 after the step admitted at about 5.04, so it is the reset that lets the same time
    // through below.
    ASSERT_FALSE(pacer.admit(5.06));
    pacer.reset();
    EXPECT_TRUE(pacer.admit(5.06)) << "the next drag's first step at once";
}

}  // namespace
}  // namespace mirl
