/*
 * Maps control state, time and renderer to plain numbers and keeps no state, so equal input gives
 * equal output.
 */
#include "core/sites/ChromeControls.h"

#include <algorithm>
#include <cmath>

namespace mirl {

double pressedOpacity(bool pressed, bool enabled) { return pressed && enabled ? 0.65 : 1; }

double pressedScale(bool pressed, bool enabled, bool reduceMotion) {
    return pressed && enabled && !reduceMotion ? 0.96 : 1;
}

double iconButtonOpacity(bool enabled) { return enabled ? 1 : 0.25; }

double loadingIndicatorAngle(Date now, bool reduceMotion) {
    if (reduceMotion) return -90;
    // `fmod` keeps the sign of a time before the reference date: -0.2 becomes 0.65, and the arc
    // still turns forwards.
    double turn = std::fmod(now.secondsSinceReferenceDate, 0.85);
    if (turn < 0) turn += 0.85;
    return turn / 0.85 * 360 - 90;
}

std::int64_t loadingIndicatorDrawRate(WindowRedraws redraws, bool windowIsKey, double secondsTurning) {
    if (redraws == WindowRedraws::wholeWindowOnProcessor) return 0;
    const std::int64_t rate =
        redraws == WindowRedraws::wholeWindow ? loadingIndicatorWholeWindowRate : loadingIndicatorRate;
    if (windowIsKey && secondsTurning < loadingIndicatorWatchedSeconds) return rate;
    // The smaller rate wins: an unwatched 30 drops to 10, and a whole-window 10 stays.
    return std::min(rate, loadingIndicatorBackgroundRate);
}

}  // namespace mirl
