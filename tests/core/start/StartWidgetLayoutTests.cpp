/*
 * Pins down the geometry of the start page's widget grid: how a width becomes columns and cells,
 * where saved and unsaved widgets land, how collisions are settled and which cell a drop point
 * names. The layout is computed in full when it is built from ids, sizes, positions and a width;
 * the tests then read its placements, positions and row origins. The last tests check the cell
 * outlines derived from such a layout. Positions are written as column, row and priority.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/Personalization.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetLayout.h"

using namespace mirl;

namespace {

// The layout of a fresh personalization, so only the width differs between the tests that use it.
StartWidgetLayout defaults(double width) {
    Personalization p;
    return StartWidgetLayout(visibleWidgets(p), *p.widgetSizes, *p.widgetPositions, width);
}

// Keyed by id, which loses the order of the placements; a test about order has to read
// `placements` itself.
std::map<std::string, StartRect> frames(const StartWidgetLayout& layout) {
    std::map<std::string, StartRect> out;
    for (const auto& placement : layout.placements) out[placement.id] = placement.frame;
    return out;
}

}  // namespace

TEST(StartWidgetLayout, DefaultsAt760) {
    auto layout = defaults(760);
    EXPECT_EQ(layout.columns, 2);
    // Two columns with a gap of 16: (760 - 16) / 2 = 372. Each column holds two cells, (372 - 16)
    // / 2 = 178 wide.
    EXPECT_DOUBLE_EQ(layout.columnWidth, 372);
    // Each origin is the one before plus the row's height and the gap: 56 + 16 = 72, then steps of
    // 178 + 16 = 194. Row 1 holds no widget and still takes its height. The last entry is where
    // the next row would start, so the total height is 654 - 16 = 638.
    EXPECT_EQ(layout.rowOrigins, (std::vector<double>{0, 72, 266, 460, 654}));
    EXPECT_DOUBLE_EQ(layout.height, 638);
    const std::map<std::string, StartRect> expected = {
        {"search", {0, 0, 760, 56}},       {"clock", {0, 266, 178, 178}},
        {"weather", {194, 266, 178, 178}}, {"pins", {388, 266, 372, 176}},
        {"downloads", {0, 460, 178, 178}}, {"battery", {194, 460, 178, 178}},
        {"recent", {388, 460, 178, 178}},  {"worldClock", {582, 460, 178, 178}},
    };
    EXPECT_EQ(frames(layout), expected);
    std::vector<std::string> order;
    for (const auto& placement : layout.placements) order.push_back(placement.id);
    EXPECT_EQ(order, Personalization::defaultWidgets()) << "placements keep the list order";
}

TEST(StartWidgetLayout, DefaultsAt400StackInOneColumn) {
    auto layout = defaults(400);
    EXPECT_EQ(layout.columns, 1);
    EXPECT_EQ(layout.rowOrigins, (std::vector<double>{0, 72, 280, 488, 680, 888, 1096, 1304}));
    EXPECT_DOUBLE_EQ(layout.height, 1288);
    // Two cells are left of four, so columns are clamped and collisions slide down. The wide pins
    // card moves to column 0, finds row 2 taken and goes to row 3. The battery then ends in row 4,
    // and recent and worldClock, both clamped to column 1, follow in rows 5 and 6.
    const std::map<std::string, StartWidgetPosition> cells = {
        {"search", {0, 0, 0}},    {"clock", {0, 2, 0}},   {"weather", {1, 2, 0}}, {"pins", {0, 3, 0}},
        {"downloads", {0, 4, 0}}, {"battery", {1, 4, 0}}, {"recent", {1, 5, 0}},  {"worldClock", {1, 6, 0}},
    };
    EXPECT_EQ(layout.positions, cells);
}

TEST(StartWidgetLayout, DefaultsAt560And559) {
    auto layout = defaults(560);
    EXPECT_EQ(layout.columns, 2);
    EXPECT_DOUBLE_EQ(layout.columnWidth, 272);
    EXPECT_DOUBLE_EQ(layout.cellWidth(), 128);
    // Cells are 128 wide here, but the empty row 1 and the row with pins are 176 high, giving
    // steps of 192. The last row has only squares and takes 128 + 16 = 144.
    EXPECT_EQ(layout.rowOrigins, (std::vector<double>{0, 72, 264, 456, 600}));
    EXPECT_DOUBLE_EQ(layout.height, 584);
    EXPECT_EQ(frames(layout)["clock"], (StartRect{0, 264, 128, 128}));
    // One point less and the layout falls back to a single column.
    EXPECT_EQ(defaults(559).columns, 1);
}

TEST(StartWidgetLayout, WidthsThatAreNoNumberStackEverythingAtZero) {
    // Zero, negative, infinite and NaN widths are all treated as no width, so no such number
    // reaches a frame.
    for (double width : {0.0, -20.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        auto layout = defaults(width);
        EXPECT_EQ(layout.columns, 1) << width;
        EXPECT_DOUBLE_EQ(layout.columnWidth, 0) << width;
        EXPECT_EQ(layout.cellColumns(), 1) << width;
        for (const auto& placement : layout.placements) {
            EXPECT_DOUBLE_EQ(placement.frame.x, 0) << placement.id;
            EXPECT_DOUBLE_EQ(placement.frame.width, 0) << placement.id;
        }
        EXPECT_EQ(frames(layout)["clock"].height, 0);
    }
}

TEST(StartWidgetLayout, UnknownAndRepeatedIdsAreNotPlaced) {
    StartWidgetLayout empty({}, {}, {}, 760);
    EXPECT_TRUE(empty.placements.empty());
    // Even without rows there is one origin, and the height is 0 rather than minus one gap.
    EXPECT_EQ(empty.rowOrigins, (std::vector<double>{0}));
    EXPECT_DOUBLE_EQ(empty.height, 0);
    // Ids must match exactly, case included, and a repeated id counts once, which leaves a single
    // clock.
    StartWidgetLayout odd({"Clock", "clock", "clock", "sidebar"}, {}, {}, 760);
    ASSERT_EQ(odd.placements.size(), 1u);
    EXPECT_EQ(odd.placements[0].id, "clock");
}

TEST(StartWidgetLayout, CollisionsGoToTheHigherPriorityAndSlideDown) {
    const std::map<std::string, StartWidgetSize> squares = {{"clock", StartWidgetSize::square},
                                                            {"notes", StartWidgetSize::square}};
    struct Case {
        std::int64_t clockPriority, notesPriority;
        StartWidgetPosition clock, notes;
    };
    // Both widgets ask for column 1, row 0. The higher priority keeps the cell and the other moves
    // to row 1 with its priority unchanged; on a tie the one listed first stays.
    const Case cases[] = {
        {0, 5, {1, 1, 0}, {1, 0, 5}},
        {5, 0, {1, 0, 5}, {1, 1, 0}},
        {3, 3, {1, 0, 3}, {1, 1, 3}},
    };
    for (const auto& c : cases) {
        StartWidgetLayout layout({"clock", "notes"}, squares,
                                 {{"clock", {1, 0, c.clockPriority}}, {"notes", {1, 0, c.notesPriority}}},
                                 760);
        EXPECT_EQ(layout.positions.at("clock"), c.clock);
        EXPECT_EQ(layout.positions.at("notes"), c.notes);
    }
}

TEST(StartWidgetLayout, UnsavedWidgetsFillTheFirstFreeCellAndSavedOnesAreClamped) {
    const std::map<std::string, StartWidgetSize> sizes = {{"clock", StartWidgetSize::square},
                                                          {"notes", StartWidgetSize::square},
                                                          {"pins", StartWidgetSize::small},
                                                          {"recent", StartWidgetSize::square}};
    // Pins is two cells wide, so of four columns it can start at column 2 at most, and its row is
    // cut to 128. Notes and recent have no saved place: notes takes column 0 before the clock,
    // recent the next free cell at column 2.
    StartWidgetLayout layout({"clock", "notes", "pins", "recent"}, sizes,
                             {{"clock", {1, 0, 0}}, {"pins", {3, 500, 0}}}, 760);
    EXPECT_EQ(layout.positions.at("pins"), (StartWidgetPosition{2, 128, 0}));
    EXPECT_EQ(layout.positions.at("notes"), (StartWidgetPosition{0, 0, 0}))
        << "the gap before a saved widget";
    EXPECT_EQ(layout.positions.at("recent"), (StartWidgetPosition{2, 0, 0}));
    // The search widget keeps its banner frame whatever size was saved for it.
    StartWidgetLayout search({"search"}, {{"search", StartWidgetSize::large}}, {}, 760);
    EXPECT_EQ(search.placements[0].frame, (StartRect{0, 0, 760, 56}));
}

TEST(StartWidgetLayout, RowOriginsExtrapolateBelowTheLastRow) {
    auto layout = defaults(760);
    EXPECT_DOUBLE_EQ(layout.rowOrigin(-4), 0);
    EXPECT_DOUBLE_EQ(layout.rowOrigin(2), 266);
    EXPECT_DOUBLE_EQ(layout.rowOrigin(4), 654);
    // Past the last known origin each row adds a cell and a gap, 194 points; rows before the first
    // give 0.
    EXPECT_DOUBLE_EQ(layout.rowOrigin(6), 654 + 2 * 194);
}

TEST(StartWidgetLayout, ThePointUnderADropNamesItsCell) {
    auto layout = defaults(760);
    struct Case {
        StartWidgetSize size;
        StartPoint point;
        StartWidgetPosition expected;
    };
    // A point within half a point above a row already counts as that row: 265.6 is row 2, 265.4
    // still row 1. Wide cards are pulled left until they fit, so x 700 gives column 2 for a small
    // card and 0 for a banner. NaN and negative points go to the first cell, and the row ends at
    // 128.
    const Case cases[] = {
        {StartWidgetSize::square, {0, 0}, {0, 0, 0}},
        {StartWidgetSize::square, {200, 265.6}, {1, 2, 0}},
        {StartWidgetSize::square, {200, 265.4}, {1, 1, 0}},
        {StartWidgetSize::small, {700, 300}, {2, 2, 0}},
        {StartWidgetSize::banner, {700, 300}, {0, 2, 0}},
        {StartWidgetSize::square, {-50, -50}, {0, 0, 0}},
        {StartWidgetSize::square, {std::nan(""), std::nan("")}, {0, 0, 0}},
        {StartWidgetSize::square, {10, 1e9}, {0, 128, 0}},
        {StartWidgetSize::square, {10, 654 + 194 * 2 + 1}, {0, 6, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.position(c.size, c.point), c.expected) << c.point.x << "," << c.point.y;
}

TEST(StartWidgetLayout, TheOutlinesLeaveOutTheCellsUnderCards) {
    StartWidgetLayout layout({"search", "clock", "notes"},
                             {{"clock", StartWidgetSize::square}, {"notes", StartWidgetSize::wide}}, {}, 760);
    const auto all = placementGridCells(layout, 832);
    const auto shown = uncoveredPlacementGridCells(layout, 832);
    // The banner takes the first row's four cells, the square one cell, the wide card a row.
    EXPECT_EQ(all.size() - shown.size(), 4u + 1u + 4u);
    // The comparisons are strict, so a cell that only shares an edge with a card does not count as
    // covered.
    for (const auto& cell : shown)
        for (const auto& placement : layout.placements) {
            const auto& card = placement.frame;
            EXPECT_FALSE(cell.x < card.maxX() && card.x < cell.maxX() && cell.y < card.maxY() &&
                         card.y < cell.maxY())
                << placement.id << " covers the cell at " << cell.x << ", " << cell.y;
        }
    // Cells beside a card, and the rows below the cards, keep their outlines.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const StartRect& cell) {
        return cell.y == layout.placement("clock")->frame.y &&
               cell.x > layout.placement("clock")->frame.maxX();
    }));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const StartRect& cell) { return cell.y >= layout.height; }));
}

TEST(StartWidgetLayout, PlacementGridCoversTheEditHeight) {
    // The fifth row ends at 654 + 178 = 832, exactly the height asked for, so there are five rows
    // of four cells, listed row by row.
    auto cells = placementGridCells(defaults(760), 832);
    ASSERT_EQ(cells.size(), 20u);
    const double tops[] = {0, 72, 266, 460, 654};
    const double heights[] = {56, 178, 178, 178, 178};
    for (int row = 0; row < 5; ++row)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(cells[row * 4 + j], (StartRect{j * 194.0, tops[row], 178, heights[row]}))
                << row << " " << j;
        }

    // Built by hand without any rows, so the grid comes from the column width alone: cells are
    // (500 - 16) / 2 = 242 wide, and the fourth starts at 516 + 258 = 774.
    StartWidgetLayout wide;
    wide.columns = 2;
    wide.columnWidth = 500;
    auto wideCells = placementGridCells(wide, 600);
    ASSERT_GE(wideCells.size(), 8u);
    EXPECT_DOUBLE_EQ(wideCells[3].x, 774);
    EXPECT_DOUBLE_EQ(wideCells[3].width, 242);
    EXPECT_DOUBLE_EQ(wideCells[4].y, 258);

    StartWidgetLayout narrow;
    narrow.columnWidth = 150;
    auto narrowCells = placementGridCells(narrow, 400);
    ASSERT_GE(narrowCells.size(), 4u);
    EXPECT_DOUBLE_EQ(narrowCells[1].x, 83);
    EXPECT_DOUBLE_EQ(narrowCells[1].width, 67);
    // Cells are only 67 wide here, but an empty row is at least 176 high, so the second row starts
    // at 176 + 16 = 192.
    EXPECT_DOUBLE_EQ(narrowCells[2].y, 192);
}
