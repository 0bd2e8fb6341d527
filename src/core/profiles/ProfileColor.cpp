/*
 * Turns a stored colour into red, green and blue, and reads and writes it as JSON through one
 * shared field list, so both directions use the same names.
 */
#include "core/profiles/ProfileColor.h"

#include <algorithm>
#include <cmath>

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

RgbComponents rgbComponents(const ProfileColor& color) {
    if (color.red && color.green && color.blue && std::isfinite(*color.red) && std::isfinite(*color.green) &&
        std::isfinite(*color.blue))
        return {std::clamp(*color.red, 0.0, 1.0), std::clamp(*color.green, 0.0, 1.0),
                std::clamp(*color.blue, 0.0, 1.0)};
    double s = 0.43;
    // Richness 0 to 1 maps to a saturation of 0.28 to 0.58; the default 0.5 gives 0.43, the value
    // also used when richness is not finite.
    if (std::isfinite(color.richness)) s = color.richness < 0 ? 0.28 : 0.28 + 0.3 * std::min(color.richness, 1.0);
    const double v = 0.86;
    // The inner fmod keeps the sign, so adding 1 and wrapping again brings the hue into 0 up to
    // but not including 1: -0.25 becomes 0.75, and 1 becomes 0. That keeps sector within 0 to 5.
    double h = std::isfinite(color.hue) ? std::fmod(std::fmod(color.hue, 1.0) + 1, 1.0) : 0;
    const double x = h * 6;
    const int sector = static_cast<int>(x);
    const double f = x - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

constexpr auto profileColorFields = [](auto& field, auto& color) {
    const ProfileColor defaults;
    field("hue", color.hue, finiteOr(defaults.hue));
    field("richness", color.richness, finiteOr(defaults.richness));
    field("red", color.red, finiteOrNone);
    field("green", color.green, finiteOrNone);
    field("blue", color.blue, finiteOrNone);
};

void toJson(JsonWriter& out, const ProfileColor& value) { writeFields(out, value, profileColorFields); }
void fromJson(const JsonIn& in, ProfileColor& out) { readFields(in, out, profileColorFields); }

}  // namespace mirl
