#pragma once

#include <chrono>

namespace mirl {

// The picture of a closing tab's row: it slides 10 points towards the leading edge and fades
// out over 0.16 s, easing out.
struct TabClosingPose {
    double opacity = 1;
    double offsetX = 0;
    bool finished = false;
    bool operator==(const TabClosingPose&) const = default;
};

inline constexpr std::chrono::milliseconds tabClosingDuration{160};
inline constexpr double tabClosingSlide = 10;

// Where the picture stands `elapsed` after the tab closed.
TabClosingPose tabClosingPose(std::chrono::nanoseconds elapsed);
// The ease-out timing curve (the cubic Bézier through control points (0, 0) and (0.58, 1)) at
// the linear fraction `t`.
double easeOut(double t);

}  // namespace mirl
