/*
 * Turns requested or dragged widths into storable ones and describes them.
 */
#include "core/sidebar/SidebarWidth.h"

#include <algorithm>
#include <cmath>

namespace mirl {

std::optional<double> constrainedSidebarWidth(double requested, bool snap) {
    // Checked before the clamp, which would turn infinity into 360.
    if (!std::isfinite(requested)) return std::nullopt;
    double w = std::clamp(requested, SidebarWidth::minimum, SidebarWidth::maximum);
    if (snap && std::abs(w - SidebarWidth::reset) <= SidebarWidth::snapDistance) w = SidebarWidth::reset;
    return w;
}

// From 200, a drag of 15 points gives 215, which snaps to 220.
std::optional<double> draggedSidebarWidth(double startWidth, double startX, double x) {
    return constrainedSidebarWidth(startWidth + (x - startX), true);
}

std::string sidebarWidthDescription(double width) {
    // 220.9 reads "220 points".
    double whole = std::isfinite(width) ? std::trunc(width) : SidebarWidth::reset;
    return std::to_string(static_cast<long long>(whole)) + " points";
}

}  // namespace mirl
