#include "core/sites/ChromeControls.h"

#include <cmath>

namespace mirl {

double pressedOpacity(bool pressed, bool enabled) { return pressed && enabled ? 0.65 : 1; }

double pressedScale(bool pressed, bool enabled, bool reduceMotion) {
    return pressed && enabled && !reduceMotion ? 0.96 : 1;
}

double iconButtonOpacity(bool enabled) { return enabled ? 1 : 0.25; }

double loadingIndicatorAngle(Date now, bool reduceMotion) {
    if (reduceMotion) return -90;
    double turn = std::fmod(now.secondsSinceReferenceDate, 0.85);
    if (turn < 0) turn += 0.85;
    return turn / 0.85 * 360 - 90;
}

std::int64_t loadingIndicatorFrame(std::int64_t microseconds, std::int64_t rate) {
    // Floor division, so that times before the clock's zero fall in slots of their own too.
    std::int64_t scaled = microseconds * rate;
    return scaled / 1'000'000 - (scaled % 1'000'000 < 0 ? 1 : 0);
}

}  // namespace mirl
