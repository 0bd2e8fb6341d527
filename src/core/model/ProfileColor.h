#pragma once

#include <optional>

#include "core/base/JsonFwd.h"
#include "core/base/RgbaColor.h"

namespace mirl {

// A profile's own colour (also the colours of extension themes): a hue and richness, or an
// exact sRGB value when all three components are present.
struct ProfileColor {
    // Fraction of a full turn on the colour circle.
    double hue = 0;
    // 0...1, how saturated the colour drawn from `hue` is.
    double richness = 0.5;
    std::optional<double> red;
    std::optional<double> green;
    std::optional<double> blue;

    bool operator==(const ProfileColor&) const = default;

    // The colour's sRGB components, each 0…1, opaque: the explicit components when all three
    // are finite (clamped), else the colour of `hue` and `richness` at value 0.86.
    RgbaColor rgbComponents() const;
    // The hue the colour pad shows, 0…1; a hue-only colour of exactly 1 stays 1 so the pad's
    // marker can sit at its right edge.
    double displayHue() const;
    // An exact colour: hue 0, richness 0.5 and the colour's components as they are (its
    // opacity dropped).
    static ProfileColor fromColor(const RgbaColor& color);
    // The window surface for a tint: a neutral ground (0.88 light, 0.15 dark) moved toward the
    // tint by the strength; a dark surface never exceeds a luminance of 0.065.
    static RgbaColor windowTint(const RgbaColor& tint, bool dark, double strength);
};

// A tint strength as the colour rules read it: not finite is 0.06; limited to 0…0.16.
double clampedTintStrength(double strength);

// Numbers that are not finite are written as the default colour's (components left out), so
// one bad colour cannot stop the session from being saved.
void toJson(JsonWriter& out, const ProfileColor& value);
void fromJson(const JsonIn& in, ProfileColor& out);

}  // namespace mirl
