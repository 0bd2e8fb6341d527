#include "core/base/RgbaColor.h"

#include <cmath>

namespace mirl {

double linearFromSRGB(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double sRGBFromLinear(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

double relativeLuminance(const RgbaColor& color) {
    return 0.2126 * linearFromSRGB(color.red) + 0.7152 * linearFromSRGB(color.green) +
           0.0722 * linearFromSRGB(color.blue);
}

}  // namespace mirl
