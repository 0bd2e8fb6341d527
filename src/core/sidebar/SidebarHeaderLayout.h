#pragma once

namespace mirl {

// The sidebar's header row is this high; its buttons stand in its middle unless moved.
inline constexpr double sidebarHeaderHeight = 40;

// How far below the header row's middle the back, forward and reload buttons stand, so that
// their middle meets the window controls' at `controlsCenterY` (points from the sidebar's top);
// a floating sidebar, inset as a card, lifts them 3 points more.
double headerNavigationShift(double controlsCenterY, bool floating);

struct HeaderPoint {
    double x = 0, y = 0;
    bool operator==(const HeaderPoint&) const = default;
};

// Where the performance indicator's middle stands over the header's drag area of `dragAreaWidth`:
// halfway across the area and the window controls' 76 points, never further right than 97, level
// with the window controls (3 points higher on a floating sidebar).
HeaderPoint performanceIndicatorCenter(double dragAreaWidth, double controlsCenterY, bool floating);

}  // namespace mirl
