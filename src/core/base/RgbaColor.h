#pragma once

namespace mirl {

// An sRGB colour, each component 0…1, with its opacity.
struct RgbaColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RgbaColor&) const = default;
};

}  // namespace mirl
