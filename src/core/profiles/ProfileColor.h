#pragma once

#include <optional>

#include "core/base/JsonFwd.h"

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
};

// A colour's sRGB red, green and blue, each 0…1.
struct RgbComponents {
    double red = 0, green = 0, blue = 0;
    bool operator==(const RgbComponents&) const = default;
};
// The explicit components (clamped) when all three are there and finite; otherwise the colour
// drawn from hue and richness at a value of 0.86.
RgbComponents rgbComponents(const ProfileColor& color);

// Numbers that are not finite are written as the default colour's (components left out), so
// one bad colour cannot stop the session from being saved.
void toJson(JsonWriter& out, const ProfileColor& value);
void fromJson(const JsonIn& in, ProfileColor& out);

}  // namespace mirl
