/*
 * Computes the size of the pin area and where a dragged tab lands in it, from ids and measurements
 * alone. pinDropPosition turns a pointer into a pin and a side; a position of that kind, carried
 * in a PinDropPreview, steers pinGridItems and pinReplacementTarget. The column count and the row
 * steps of 36 and 38 are shared by the height and the hit test, so they have to change together.
 */
#include "core/sidebar/PinnedTabLayout.h"

#include <algorithm>
#include <cmath>

namespace mirl {

int pinGridColumns(std::size_t count) {
    if (count <= 1) return 1;
    if (count <= 3) return static_cast<int>(count);
    if (count == 4) return 2;
    return 3;
}

double pinnedTabGridHeight(long count, bool row) {
    if (count <= 0) return 0;
    // The gap below the last row is taken off: three pins give 3 * 36 - 4 = 104, and from six pins
    // on the height stays at 212.
    if (row) return static_cast<double>(std::min(count, 6L)) * 36 - 4;
    auto columns = static_cast<long>(pinGridColumns(static_cast<std::size_t>(count)));
    long n = std::min(count, static_cast<long>(pinGridLimit));
    // Rounds up to whole rows: 7 pins in 3 columns give (7 + 2) / 3 = 3 rows, so a height of 3 *
    // 38 - 6 = 108.
    long rows = (n + columns - 1) / columns;
    return static_cast<double>(rows) * 38 - 6;
}

std::vector<PinGridItem> pinGridItems(const std::vector<PinnedTabRef>& gridPins,
                                      const std::optional<PinDropPreview>& preview,
                                      const std::optional<Uuid>& draggedTabID, bool replacing) {
    bool toGrid = preview && !preview->row;
    std::vector<PinnedTabRef> pins;
    // The dragged pin goes first, so that the index found below counts the cells that remain.
    for (const auto& pin : gridPins)
        if (!(toGrid && draggedTabID && pin.id == *draggedTabID)) pins.push_back(pin);
    std::vector<PinGridItem> items;
    for (const auto& pin : pins) items.push_back({pin.pinnedShortcutID.value_or(pin.id), pin.id});
    if (toGrid && draggedTabID && !replacing) {
        // Without a position, or with a target that is not among the remaining pins, the
        // placeholder goes to the end.
        std::size_t index = items.size();
        if (preview->position) {
            for (std::size_t i = 0; i < pins.size(); ++i)
                if (pins[i].id == preview->position->target) {
                    index = i + (preview->position->after ? 1 : 0);
                    break;
                }
        }
        index = std::min(index, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
                     PinGridItem{*draggedTabID, std::nullopt});
    }
    return items;
}

std::optional<Uuid> pinReplacementTarget(const std::vector<Uuid>& gridPins,
                                         const std::optional<PinDropPreview>& preview,
                                         const std::optional<Uuid>& draggedTabID) {
    if (!preview || preview->row || !preview->position || gridPins.size() < pinGridLimit) return std::nullopt;
    if (draggedTabID && std::find(gridPins.begin(), gridPins.end(), *draggedTabID) != gridPins.end())
        return std::nullopt;
    if (std::find(gridPins.begin(), gridPins.end(), preview->position->target) == gridPins.end())
        return std::nullopt;
    return preview->position->target;
}

std::optional<TabDropPosition> pinDropPosition(const std::vector<Uuid>& pins, bool rowZone, bool listLayout,
                                               double width, double x, double y,
                                               const std::optional<Uuid>& draggedTab) {
    if (pins.empty()) return std::nullopt;
    if (rowZone) return TabDropPosition{pins.back(), true};
    int columns = listLayout ? 1 : pinGridColumns(pins.size());
    double rowHeight = listLayout ? 36 : 38;
    // A cell includes its gap, and the last column's gap lies outside the width: 300 wide with 3
    // columns gives 306 / 3 = 102. The floor of 1 keeps the division below valid for a tiny or
    // negative width.
    double cell = std::max((width + 6) / columns, 1.0);
    long column = std::clamp(static_cast<long>(std::trunc(x / cell)), 0L, static_cast<long>(columns - 1));
    long row = std::max(0L, static_cast<long>(std::trunc(y / rowHeight)));
    auto index = static_cast<std::size_t>(column + row * columns);
    if (index >= pins.size()) return TabDropPosition{pins.back(), true};
    if (draggedTab && pins[index] == *draggedTab) return std::nullopt;
    // A list splits each row by height, a grid each tile by width. In cells of 102, x = 160 is 58
    // into column 1, past the middle at 51, so the tab lands behind that pin.
    bool after = listLayout ? std::fmod(y, 36) > 16 : (x - static_cast<double>(column) * cell) > cell / 2;
    return TabDropPosition{pins[index], after};
}

PreviewSize tabDragPreviewSize(bool grid, bool listLayout, std::size_t gridPins, bool draggedInGrid,
                               double sidebarWidth) {
    std::size_t n = gridPins + (draggedInGrid ? 0 : 1);
    int columns = (!grid || listLayout) ? 1 : pinGridColumns(n);
    // For 238 wide and three columns, two gaps come off: (238 - 16 - 12) / 3 = 70.
    return {(sidebarWidth - 16 - 6.0 * (columns - 1)) / columns, 32};
}

}  // namespace mirl
