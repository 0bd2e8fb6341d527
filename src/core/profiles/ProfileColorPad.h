#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/RgbaColor.h"
#include "core/model/ProfileColor.h"

namespace mirl {

// The colour pad: hue from left (0) to right (1), intensity from the bottom (strength 0) to
// the top (0.16), inside an inset of 22 points on every side. Points are in the pad's own
// coordinates, origin at the top left.
namespace ProfileColorPad {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    double width = 0, height = 0;
};

constexpr double inset = 22;

// The usable width and height: the size less both insets, never below 1.
double usableWidth(Size size);
double usableHeight(Size size);

Point markerPosition(Size size, double hue, double strength);
struct HueStrength {
    double hue = 0;
    double strength = 0;
};
HueStrength colorAt(Point point, Size size);

// What the pad shows: the hue of the custom colour, else of the fallback (the preset's colour),
// else 0.
double shownHue(const std::optional<ProfileColor>& selection, const std::optional<RgbaColor>& fallback);

// The values the pad edits, and what a press, drag or release at a point makes of them: a
// pointer more than one point of the pad's width away from the shown hue picks that hue at
// full richness; otherwise the colour stays as it is (a vertical drag keeps a hex colour or the
// preset). The strength always follows the pointer.
struct Values {
    std::optional<ProfileColor> selection;
    double strength = 0.06;
    bool operator==(const Values&) const = default;
};
Values applyDrag(const Values& values, const std::optional<RgbaColor>& fallback, Point point, Size size);

// The arrow keys: a hue step always writes a pure hue (clamped to 0…1, richness 1) from the
// shown hue; a strength step clamps.
constexpr double hueKeyStep = 1.0 / 120;
constexpr double strengthKeyStep = 0.004;
Values stepHue(const Values& values, const std::optional<RgbaColor>& fallback, double step);
Values stepStrength(const Values& values, double step);

// The 13 colours of the pad's gradient, the last repeating the first.
std::vector<RgbaColor> spectrum();

// The dots around the knob: a grid 24 points apart inside the inset, swelling and brightening
// near the knob while dragging (`expansion` 1), with a brighter cross through it at rest.
struct Dot {
    double x = 0, y = 0, diameter = 0, opacity = 0;
};
std::vector<Dot> dots(Size size, Point marker, double expansion, std::optional<int> rowCount = std::nullopt);

// The pad's accessible value: "hue 180 degrees, 50 percent intensity".
std::string accessibilityValue(const Values& values, const std::optional<RgbaColor>& fallback);

// The knob's look: 18 points at rest, 34 while dragging, with a glow of 64 or 104 points.
double knobDiameter(bool dragging);
double glowDiameter(bool dragging);

}  // namespace ProfileColorPad

}  // namespace mirl
