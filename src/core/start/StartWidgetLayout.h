#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/model/StartWidgetPosition.h"
#include "core/model/StartWidgetSize.h"

namespace mirl {

struct StartRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const StartRect&) const = default;
};

struct StartPoint {
    double x = 0, y = 0;
    bool operator==(const StartPoint&) const = default;
};

// The start page's grid: one or two layout columns, each split into two cell columns, rows as
// high as their tallest widget. Saved cells are honoured by priority (a taken cell slides the
// widget down its column); widgets without one fill the first free cell in reading order.
struct StartWidgetLayout {
    struct Placement {
        std::string id;
        StartRect frame;
        bool operator==(const Placement&) const = default;
    };

    std::vector<Placement> placements;
    int columns = 1;
    double columnWidth = 0;
    double height = 0;
    // The top of each row from 0; one more entry than rows used, the last 16 below the last row.
    std::vector<double> rowOrigins{0};
    // The cell each widget took and the priority it came with.
    std::map<std::string, StartWidgetPosition> positions;

    static constexpr double gap = 16;
    static constexpr std::int64_t lastRow = 128;

    StartWidgetLayout() = default;
    StartWidgetLayout(const std::vector<std::string>& widgets,
                      const std::map<std::string, StartWidgetSize>& sizes,
                      const std::map<std::string, StartWidgetPosition>& positions, double width);

    // The top of any row; rows past the last used one follow at the pitch of empty rows.
    double rowOrigin(std::int64_t row) const;
    // The cell a widget of `size` takes when dropped at `point` (priority 0).
    StartWidgetPosition position(StartWidgetSize size, StartPoint point) const;
    // The width of one cell column, and how many cell columns the grid has.
    double cellWidth() const { return cellColumnWidth(columnWidth); }
    int cellColumns() const { return columns * (columnWidth >= 16 ? 2 : 1); }
    const Placement* placement(const std::string& id) const;

    bool operator==(const StartWidgetLayout&) const = default;
};

// The size a widget is laid out at: a banner for "search", else its size, else small.
StartWidgetSize layoutSize(const std::string& id, const std::map<std::string, StartWidgetSize>& sizes);

// The cell outlines of the placement grid behind the cards in edit mode, down to `height`.
std::vector<StartRect> placementGridCells(const StartWidgetLayout& layout, double height);
// Those of the cells that no card covers: the cards are translucent, and an outline behind one
// would show through it.
std::vector<StartRect> uncoveredPlacementGridCells(const StartWidgetLayout& layout, double height);

}  // namespace mirl
