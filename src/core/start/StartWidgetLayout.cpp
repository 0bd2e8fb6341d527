/*
 * Places widgets on a grid of cells and turns the cells into frames. The constructor works out the
 * columns, drops unusable ids, claims cells widget by widget, derives the row tops from the
 * heights asked for and only then computes frames, which need the final row tops. The drop lookup
 * in position() and the edit-mode outlines work from the stored geometry, so they must keep to the
 * same 16-point gap and the same splitting of columns into cells.
 */
#include "core/start/StartWidgetLayout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/start/StartWidgetKind.h"

namespace mirl {

namespace {

// With two columns split in two, a square spans 1 cell, small and tall 2, and wide, large and
// banner 4; with one unsplit column every size spans 1.
int cellSpan(StartWidgetSize size, int columns, int split) {
    switch (size) {
        case StartWidgetSize::square:
            return 1;
        case StartWidgetSize::small:
        case StartWidgetSize::tall:
            return split;
        default:
            return split * columns;
    }
}

double emptyRowHeight(double columnWidth) {
    if (!(columnWidth >= 0)) return 176;
    return std::max(cellColumnWidth(columnWidth), 176.0);
}

}  // namespace

StartWidgetSize layoutSize(const std::string& id, const std::map<std::string, StartWidgetSize>& sizes) {
    if (id == "search") return StartWidgetSize::banner;
    auto found = sizes.find(id);
    return found == sizes.end() ? StartWidgetSize::small : found->second;
}

StartWidgetLayout::StartWidgetLayout(const std::vector<std::string>& widgets,
                                     const std::map<std::string, StartWidgetSize>& sizes,
                                     const std::map<std::string, StartWidgetPosition>& saved, double width) {
    if (!std::isfinite(width) || width < 0) width = 0;
    // A width of 560 gives two columns of (560 - 16) / 2 = 272, each split into cells of (272 -
    // 16) / 2 = 128; a width of 559 gives one column of 559.
    const int n = width >= 560 ? 2 : 1;
    const double w = std::max((width - (n - 1) * gap) / n, 0.0);
    const int k = w >= 16 ? 2 : 1;
    const double c = k == 2 ? (w - gap) / 2 : w;
    const double d = std::max(c, 176.0);
    const int cells = n * k;
    columns = n;
    columnWidth = w;

    std::vector<std::string> kept;
    std::set<std::string> seen;
    // Unknown ids are dropped, and of a repeated id only the first stays, because positions and
    // effective hold one entry per id.
    for (const auto& id : widgets)
        if (startWidgetKindFromString(id) && seen.insert(id).second) kept.push_back(id);

    std::vector<std::size_t> order(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Widgets with a saved cell claim theirs before the others, higher priority first, and list
    // order breaks ties. If two saved the same cell, the one with priority 1 gets it and the one
    // with priority 0 slides down.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        auto pa = saved.find(kept[a]), pb = saved.find(kept[b]);
        bool ha = pa != saved.end(), hb = pb != saved.end();
        if (ha != hb) return ha;
        if (ha && pa->second.priority != pb->second.priority)
            return pa->second.priority > pb->second.priority;
        return a < b;
    });

    std::set<std::pair<std::int64_t, std::int64_t>> occupied;
    std::map<std::int64_t, double> rowHeights;
    std::map<std::string, StartWidgetSize> effective;
    for (auto index : order) {
        const auto& id = kept[index];
        auto size = layoutSize(id, sizes);
        effective[id] = size;
        const int span = cellSpan(size, n, k);
        const int rows = rowSpan(size);
        auto found = saved.find(id);
        const bool hasSaved = found != saved.end();
        std::int64_t col = 0, row = 0;
        if (hasSaved) {
            // The column is held to cells - span so that the right edge stays on the grid: with 4
            // cells, a saved column of 3 becomes 2 for a small widget and 0 for a wide one.
            col = found->second.column < 0 ? 0 : std::min<std::int64_t>(found->second.column, cells - span);
            row = found->second.row < 0 ? 0 : std::min<std::int64_t>(found->second.row, lastRow);
        }
        auto free = [&](std::int64_t c0, std::int64_t r0) {
            for (std::int64_t cc = c0; cc < c0 + span; ++cc)
                for (std::int64_t rr = r0; rr < r0 + rows; ++rr)
                    if (occupied.count({cc, rr})) return false;
            return true;
        };
        // Each widget without a saved cell starts its search at the top left, so it may fill a
        // hole above widgets placed earlier. The loop ends because the rows below the occupied
        // ones are free.
        while (!free(col, row)) {
            if (hasSaved) {
                ++row;
            } else if (col + 1 + span > cells) {
                col = 0;
                ++row;
            } else {
                ++col;
            }
        }
        for (std::int64_t cc = col; cc < col + span; ++cc)
            for (std::int64_t rr = row; rr < row + rows; ++rr) occupied.insert({cc, rr});
        positions[id] = {col, row, hasSaved ? found->second.priority : 0};
        // Sizes 368 high ask 176 per row, since two such rows and the gap between them add up to
        // 368.
        const double asks = size == StartWidgetSize::banner ? 56 : size == StartWidgetSize::square ? c : 176;
        for (std::int64_t rr = row; rr < row + rows; ++rr) rowHeights[rr] = std::max(rowHeights[rr], asks);
    }

    const std::int64_t rowCount = rowHeights.empty() ? 0 : rowHeights.rbegin()->first + 1;
    rowOrigins = {0};
    for (std::int64_t r = 0; r < rowCount; ++r) {
        // A row can be empty when a saved cell lies further down; it still takes up space, at
        // height d.
        auto found = rowHeights.find(r);
        rowOrigins.push_back(rowOrigins.back() + (found == rowHeights.end() ? d : found->second) + gap);
    }

    const double full = n * w + (n - 1) * gap;
    // Frames are listed in the order of the given widgets, not in the order the cells were
    // claimed.
    for (const auto& id : kept) {
        const auto& cell = positions[id];
        auto size = effective[id];
        StartRect frame{cell.column * (c + gap), rowOrigins[static_cast<std::size_t>(cell.row)], 0, 0};
        switch (size) {
            case StartWidgetSize::square:
                frame.width = frame.height = c;
                break;
            case StartWidgetSize::small:
                frame.width = w, frame.height = 176;
                break;
            case StartWidgetSize::tall:
                frame.width = w, frame.height = 368;
                break;
            case StartWidgetSize::wide:
                frame.width = full, frame.height = 176;
                break;
            case StartWidgetSize::large:
                frame.width = full, frame.height = 368;
                break;
            case StartWidgetSize::banner:
                frame.width = full, frame.height = 56;
                break;
        }
        height = std::max(height, frame.maxY());
        placements.push_back({id, frame});
    }
}

double StartWidgetLayout::rowOrigin(std::int64_t row) const {
    if (row < 0) row = 0;
    if (row < static_cast<std::int64_t>(rowOrigins.size())) return rowOrigins[static_cast<std::size_t>(row)];
    const std::int64_t count = static_cast<std::int64_t>(rowOrigins.size());
    const double last = rowOrigins.empty() ? 0 : rowOrigins.back();
    return last + static_cast<double>(row - std::max<std::int64_t>(count - 1, 0)) *
                      (emptyRowHeight(columnWidth) + gap);
}

StartWidgetPosition StartWidgetLayout::position(StartWidgetSize size, StartPoint point) const {
    const int k = columnWidth >= 16 ? 2 : 1;
    const int span = cellSpan(size, columns, k);
    // The extra half point lets a point just short of a row's top count as in that row.
    const double y = std::isfinite(point.y) ? std::max(point.y, 0.0) + 0.5 : 0.5;
    std::int64_t row = 0;
    for (std::int64_t r = lastRow; r >= 0; --r)
        if (rowOrigin(r) <= y) {
            row = r;
            break;
        }
    const double pitch = columnWidth < 0 ? 16 : cellColumnWidth(columnWidth) + gap;
    const double x = std::isfinite(point.x) ? point.x : 0;
    const double highest = std::max(columns * k - span, 0);
    // Dropping the fraction picks the cell under x: at a pitch of 144, x = 300 gives 2.08 and so
    // column 2, which is also the furthest a small widget can go in 4 cells.
    const double column = std::clamp(x / pitch, 0.0, highest);
    return {static_cast<std::int64_t>(column), row, 0};
}

const StartWidgetLayout::Placement* StartWidgetLayout::placement(const std::string& id) const {
    for (const auto& entry : placements)
        if (entry.id == id) return &entry;
    return nullptr;
}

std::vector<StartRect> placementGridCells(const StartWidgetLayout& layout, double height) {
    const double b = layout.columnWidth;
    const double c = b < 0 ? 0 : b >= 16 ? (b - 16) / 2 : b;
    const int perRow = b >= 16 ? 2 * layout.columns : layout.columns;
    const double pitch = std::max(c, 176.0) + 16;
    const auto& origins = layout.rowOrigins;
    auto origin = [&](std::size_t i) {
        if (i < origins.size()) return origins[i];
        const double last = origins.empty() ? 0 : origins.back();
        return last + static_cast<double>(i - (origins.empty() ? 0 : origins.size() - 1)) * pitch;
    };
    // For an empty layout with 272-point columns and a height of 400, the pitch is 192 and extra
    // is 3, so rows 0 to 3 are tried; row 3 would start at 576 and is skipped.
    const double extra = std::ceil(std::max(height - layout.height, 0.0) / pitch);
    const std::size_t lastRow =
        (origins.empty() ? 0 : origins.size() - 1) + static_cast<std::size_t>(std::max(extra, 0.0));
    std::vector<StartRect> cells;
    for (std::size_t i = 0; i <= lastRow; ++i) {
        const double top = origin(i);
        if (!(top < height)) continue;
        const double cellHeight = std::max(origin(i + 1) - top - 16, 0.0);
        for (int j = 0; j < perRow; ++j) cells.push_back({j * (c + 16), top, c, cellHeight});
    }
    return cells;
}

std::vector<StartRect> uncoveredPlacementGridCells(const StartWidgetLayout& layout, double height) {
    auto cells = placementGridCells(layout, height);
    std::erase_if(cells, [&](const StartRect& cell) {
        return std::any_of(layout.placements.begin(), layout.placements.end(), [&](const auto& placement) {
            const auto& card = placement.frame;
            // The comparisons are strict, so a card that only touches a cell's edge does not cover
            // it.
            return cell.x < card.maxX() && card.x < cell.maxX() && cell.y < card.maxY() &&
                   card.y < cell.maxY();
        });
    });
    return cells;
}

}  // namespace mirl
