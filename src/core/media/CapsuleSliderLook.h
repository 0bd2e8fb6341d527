#pragma once

namespace mirl {

struct SliderRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// How the media slider draws in a bar of `barWidth` × `barHeight`: a thin track, the filled
// part from its start to the knob's centre, and the upright capsule knob, each in the label
// colour at its own opacity.
struct CapsuleSliderLook {
    SliderRect track;
    double trackOpacity = 0.12;
    SliderRect filled;
    double filledOpacity = 0.65;
    SliderRect knob;
    double knobOpacity = 0.8;
    static constexpr double trackRadius = 1.5;
    static constexpr double knobRadius = 3;
};

// `fraction` is where the value stands between the bounds (0 to 1).
CapsuleSliderLook capsuleSliderLook(double barWidth, double barHeight, double fraction, bool enabled);

// The value under a pointer at `x` in a bar of `barWidth`, between `lower` and `upper`.
double capsuleSliderValueAt(double x, double barWidth, double lower, double upper);

// The fraction of the range where `value` stands, 0 for an empty range.
double capsuleSliderFraction(double value, double lower, double upper);

// A step of the arrow keys: a twentieth of the range.
double capsuleSliderStep(double lower, double upper);

}  // namespace mirl
