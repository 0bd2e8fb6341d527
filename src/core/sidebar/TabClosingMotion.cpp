#include "core/sidebar/TabClosingMotion.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

// One coordinate of the curve through (0, 0), (c1, d1), (c2, d2), (1, 1) at parameter s.
double bezier(double s, double c1, double c2) {
    const double r = 1 - s;
    return 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s;
}

}  // namespace

double easeOut(double t) {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // The curve's x rises monotonically, so halving finds the parameter for a given time.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(mid, 0, 0.58) < t ? low : high) = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

TabClosingPose tabClosingPose(std::chrono::nanoseconds elapsed) {
    const double fraction = std::chrono::duration<double>(elapsed) / tabClosingDuration;
    if (fraction >= 1) return {0, -tabClosingSlide, true};
    const double eased = easeOut(std::max(fraction, 0.0));
    return {1 - eased, -tabClosingSlide * eased, false};
}

}  // namespace mirl
