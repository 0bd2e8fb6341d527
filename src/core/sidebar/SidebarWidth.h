#pragma once

#include <optional>
#include <string>

namespace mirl {

// The sidebar's width preference and the divider's rules for it.
struct SidebarWidth {
    static constexpr double minimum = 192;
    static constexpr double maximum = 360;
    static constexpr double reset = 220;
    static constexpr double snapDistance = 8;
    static constexpr double keyStep = 4;
    static constexpr double largeKeyStep = 16;
};

// The width to store for a requested one: clamped to 192…360 and, when `snap` is asked, pulled
// to 220 from within 8 points. None for a request that is not a finite number, which must
// never reach the stored preference.
std::optional<double> constrainedSidebarWidth(double requested, bool snap);

// The new width for a divider drag that started at `startWidth` and pointer x `startX`.
std::optional<double> draggedSidebarWidth(double startWidth, double startX, double x);

// "220 points": the accessibility description of a width.
std::string sidebarWidthDescription(double width);

}  // namespace mirl
