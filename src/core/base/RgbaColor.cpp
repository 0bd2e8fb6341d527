/*
 * Measures how far two colours stand apart and shifts a text colour until it can be read.
 * Components become linear light, a weighted sum gives luminance, and two luminances make the
 * contrast ratio that the search in legibleOn tests at each step.
 */
#include "core/base/RgbaColor.h"

#include <cmath>
#include <utility>

namespace mirl {

double linearFromSRGB(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double sRGBFromLinear(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

double relativeLuminance(const RgbaColor& color) {
    return 0.2126 * linearFromSRGB(color.red) + 0.7152 * linearFromSRGB(color.green) +
           0.0722 * linearFromSRGB(color.blue);
}

double contrastRatio(const RgbaColor& a, const RgbaColor& b) {
    double first = relativeLuminance(a), second = relativeLuminance(b);
    if (first < second) std::swap(first, second);
    return (first + 0.05) / (second + 0.05);
}

RgbaColor legibleOn(const RgbaColor& color, const RgbaColor& background, double minimum) {
    RgbaColor opaque{color.red, color.green, color.blue, 1};
    if (contrastRatio(opaque, background) >= minimum) return opaque;
    // Around luminance 0.179 black and white contrast equally: 0.229 / 0.05 and 1.05 / 0.229 are
    // both about 4.58.
    const double toward = relativeLuminance(background) > 0.179 ? 0.0 : 1.0;
    auto mixed = [&](double amount) {
        auto mix = [&](double c) { return c + (toward - c) * amount; };
        return RgbaColor{mix(opaque.red), mix(opaque.green), mix(opaque.blue), 1};
    };
    // Contrast grows with the amount mixed in: the least amount that is enough, found by halving.
    double low = 0, high = 1;
    for (int i = 0; i < 30; ++i) {
        double middle = (low + high) / 2;
        (contrastRatio(mixed(middle), background) >= minimum ? high : low) = middle;
    }
    // `high` has either passed the test or is still 1, so an unreachable minimum gives plain black
    // or white.
    return mixed(high);
}

}  // namespace mirl
