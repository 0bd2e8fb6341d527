#pragma once

namespace mirl {

// The side chat column beside the page: the chosen width stays within 320…520 points, and the
// 8-point resize handle sits before it.
struct SideChatColumn {
    static constexpr double minimumWidth = 320;
    static constexpr double maximumWidth = 520;
    static constexpr double handleWidth = 8;
    static constexpr double step = 20;
    static constexpr double initialWidth = 380;
};

struct SideChatColumnFacts {
    bool shown = false;
    // The width the page area has, and the insets the page keeps inside it.
    double available = 0;
    double leadingInset = 0;
    double inset = 0;
    bool split = false;
    double chosenWidth = SideChatColumn::initialWidth;
};

// The column's width with its handle, or 0 when it shows no column: the page keeps 320 points
// (500 beside a split view) and a column is never narrower than 328.
double sideChatReservedWidth(const SideChatColumnFacts& facts);

double clampedSideChatWidth(double width);
// The width while the handle is dragged `translation` points (to the left is negative, and
// widens the column) from where the drag began; none known counts as the initial width.
double draggedSideChatWidth(double startWidth, double translation);

}  // namespace mirl
