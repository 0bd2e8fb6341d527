#pragma once

namespace mirl {

// An sRGB colour, each component 0…1, with its opacity.
struct RgbaColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RgbaColor&) const = default;
};

// The sRGB transfer function and its inverse, for every colour rule that works in light.
double linearFromSRGB(double component);
double sRGBFromLinear(double component);
// The relative luminance of the colour's red, green and blue (its opacity left out).
double relativeLuminance(const RgbaColor& color);
// The contrast of two opaque colours, 1…21, as text legibility is measured.
double contrastRatio(const RgbaColor& a, const RgbaColor& b);
// The colour as opaque text over `background` with at least `minimum` contrast: as it is when it
// has it, else mixed toward black (over a light background) or white (over a dark one) just
// far enough.
RgbaColor legibleOn(const RgbaColor& color, const RgbaColor& background, double minimum = 4.5);

}  // namespace mirl
