#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

// The sidebar's extension strip: which extensions it shows, how they fill its row and the
// overflow grid above it, and how a drag reorders them.
namespace ExtensionStrip {

inline constexpr double slotWidth = 32;
inline constexpr double slotInsets = 64;
inline constexpr double cellWidth = 34;
inline constexpr double cellInsets = 38;
inline constexpr double rowHeight = 32;
inline constexpr std::size_t mostGridRows = 4;
inline constexpr double closedHeight = 36;
inline constexpr double overflowHeight = 54;
inline constexpr double revealSeconds = 0.2;
inline constexpr double overflowSeconds = 0.24;
inline constexpr double dragThreshold = 4;

// The enabled extensions in the order shown: `order` (a drag's preview) first, then the rest
// in list order.
std::vector<InstalledExtension> visibleExtensions(const std::vector<InstalledExtension>& extensions,
                                                  const std::vector<Uuid>& order);

struct Layout {
    // Buttons in the strip row, and those in the overflow grid.
    std::size_t rowCount = 0;
    std::size_t overflowCount = 0;
    // A flexible space after the row's buttons.
    bool spacer = false;
    std::size_t gridColumns = 1;
    std::size_t gridRows = 0;
    // The strip's full height with the grid open as far as `overflowProgress`.
    double height = closedHeight;
};
// The strip of `visible` extensions at the bottom section's width.
Layout layout(std::size_t visible, double width, double overflowProgress);

// What the row says without enabled extensions; none when it shows some.
std::optional<std::string> placeholder(const std::vector<InstalledExtension>& extensions);

// The drag's text: "mirl-extension:" and the id.
std::string dragPayload(const Uuid& id);

// The preview order as the drag of `dragged` passes over `target`.
std::vector<Uuid> reordered(std::vector<Uuid> order, const Uuid& dragged, const Uuid& target);

// The profile's list after a drop: the enabled extensions by their place in `order` (those it
// lacks after the others, keeping their order), then the others as they were.
std::vector<InstalledExtension> committed(const std::vector<InstalledExtension>& extensions,
                                          const std::vector<Uuid>& order);

// The reveal's progress at `t` of its 0.2 s (ease out), and the overflow grid's (smooth step)
// with its duration for a swing from `from` to `to`.
double revealCurve(double t);
double overflowCurve(double t);
double overflowDuration(double from, double to);

}  // namespace ExtensionStrip

}  // namespace mirl
