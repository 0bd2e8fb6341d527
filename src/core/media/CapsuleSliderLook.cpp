/*
 * Places a media slider's track, filled part and knob, and turns pointer positions back into
 * values. The drawing and the pointer mapping share knobStart and knobTravel, so a press on the
 * knob's centre yields the value drawn there. Change one side alone and the knob would jump when
 * pressed.
 */
#include "core/media/CapsuleSliderLook.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {
constexpr double endInset = 3, knobWidth = 6, knobHeight = 14, trackHeight = 3;

// The knob's centre travels over the track less half a knob at each end, so the knob never
// stands past the track's ends.
double knobTravel(double barWidth) { return std::max(barWidth - 2 * endInset - knobWidth, 0.0); }
double knobStart() { return endInset + knobWidth / 2; }
}  // namespace

CapsuleSliderLook capsuleSliderLook(double barWidth, double barHeight, double fraction, bool enabled) {
    CapsuleSliderLook look;
    const double middle = barHeight / 2;
    look.track = {endInset, middle - trackHeight / 2, std::max(barWidth - 2 * endInset, 0.0), trackHeight};
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    // In a bar 100 wide the travel is 88 and the start 6, so a fraction of 0.5 centres the knob at
    // 50, which capsuleSliderValueAt maps back to 0.5.
    const double centre = knobStart() + f * knobTravel(barWidth);
    look.knob = {centre - knobWidth / 2, middle - knobHeight / 2, knobWidth, knobHeight};
    // In a bar 8 wide the centre is 3 past the track's start but the track is only 2 wide, so the
    // fill is cut to 2.
    const double filled = std::clamp(centre - look.track.x, 0.0, look.track.width);
    look.filled = {look.track.x, look.track.y, filled, trackHeight};
    look.filledOpacity = enabled ? 0.65 : 0.25;
    look.knobOpacity = enabled ? 0.8 : 0.3;
    return look;
}

double capsuleSliderValueAt(double x, double barWidth, double lower, double upper) {
    const double travel = knobTravel(barWidth);
    // A bar of 12 or less leaves no travel; the answer is then `lower`, without a division by
    // zero.
    const double f = travel > 0 ? std::clamp((x - knobStart()) / travel, 0.0, 1.0) : 0;
    return lower + f * (upper - lower);
}

double capsuleSliderFraction(double value, double lower, double upper) {
    // The negated comparison also catches a NaN bound.
    if (!(upper > lower) || !std::isfinite(value)) return 0;
    return std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
}

double capsuleSliderStep(double lower, double upper) { return (upper - lower) / 20; }

}  // namespace mirl
