#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/base/Uuid.h"
#include "core/sidebar/PinDropPreview.h"

namespace mirl {

// The pin grid holds at most this many pins.
inline constexpr std::size_t pinGridLimit = 15;

// Columns of a grid of `count` pins: as many as pins under 4, two for 4, three from 5.
int pinGridColumns(std::size_t count);

// The height of a pin area for `count` items, as a list of rows (`row`) or a grid of tiles.
double pinnedTabGridHeight(long count, bool row);

// One cell of the pin grid: a pin, or the placeholder where a dragged tab would land.
struct PinGridItem {
    Uuid id;
    // The pin's tab; none for the placeholder.
    std::optional<Uuid> tab;
    bool operator==(const PinGridItem&) const = default;
};

// A pin as the grid lists it.
struct PinnedTabRef {
    Uuid id;
    std::optional<Uuid> pinnedShortcutID;
};

// The cells of the pin grid for its pins, the window's pin drop preview and dragged tab: a pin
// moved within the grid leaves its cell, and the placeholder stands where the drop lands unless
// the drop replaces a pin (`replacing`).
std::vector<PinGridItem> pinGridItems(const std::vector<PinnedTabRef>& gridPins,
                                      const std::optional<PinDropPreview>& preview,
                                      const std::optional<Uuid>& draggedTabID, bool replacing);

// The grid pin that a drop at `preview` replaces: set only for a grid preview with a position
// over a full grid that the dragged tab is not part of.
std::optional<Uuid> pinReplacementTarget(const std::vector<Uuid>& gridPins,
                                         const std::optional<PinDropPreview>& preview,
                                         const std::optional<Uuid>& draggedTabID);

// Where a tab dropped at (x, y) of a pin drop zone of `width` lands among `pins`: after the last
// pin over the row zone; under the pointer over the grid zone (none over the dragged tab's own
// pin).
std::optional<TabDropPosition> pinDropPosition(const std::vector<Uuid>& pins, bool rowZone, bool listLayout,
                                               double width, double x, double y,
                                               const std::optional<Uuid>& draggedTab);

// The size of a dragged tab's preview: the list-row look is the list's width, the tile look one
// grid column's; both 32 high. `gridPins` counts the dragged tab when it is not among them.
struct PreviewSize {
    double width = 0;
    double height = 0;
    bool operator==(const PreviewSize&) const = default;
};
PreviewSize tabDragPreviewSize(bool grid, bool listLayout, std::size_t gridPins, bool draggedInGrid,
                               double sidebarWidth);

}  // namespace mirl
