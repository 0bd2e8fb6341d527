/*
 * Turns a stored colour into sRGB, a hue for the colour pad and a window surface, and reads and
 * writes it as JSON. rgbComponents is the common step: displayHue derives its angle from that
 * result, and windowTint sends the tint through fromColor and rgbComponents so that it is clamped
 * before mixing.
 */
#include "core/model/ProfileColor.h"

#include <algorithm>
#include <cmath>

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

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

namespace {

bool hasFiniteComponents(const ProfileColor& color) {
    return color.red && color.green && color.blue && std::isfinite(*color.red) && std::isfinite(*color.green) &&
           std::isfinite(*color.blue);
}

// Asks only for presence, unlike hasFiniteComponents: with a NaN among three present components
// displayHue still goes on to rgbComponents, which then falls back to the hue.
bool hasAllComponents(const ProfileColor& color) { return color.red && color.green && color.blue; }

// Into 0 ≤ h < 1 with the remainder that keeps the dividend's sign: −0.25 is 0.75, 1 is 0.
double wrappedHue(double hue) {
    if (!std::isfinite(hue)) return 0;
    return std::fmod(std::fmod(hue, 1.0) + 1, 1.0);
}

}  // namespace

RgbaColor ProfileColor::rgbComponents() const {
    if (hasFiniteComponents(*this))
        return {std::clamp(*red, 0.0, 1.0), std::clamp(*green, 0.0, 1.0), std::clamp(*blue, 0.0, 1.0), 1};
    double s;
    if (!std::isfinite(richness)) s = 0.43;
    else if (richness < 0) s = 0.28;
    else s = 0.28 + 0.3 * std::min(richness, 1.0);
    const double v = 0.86;
    // Hue 0.5 with richness 0.5 gives x = 3, sector 3 and f = 0, so p is 0.4902, q is 0.86 and the
    // result is (0.4902, 0.86, 0.86).
    const double x = wrappedHue(hue) * 6;
    const int sector = static_cast<int>(x);
    const double f = x - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

double ProfileColor::displayHue() const {
    if (!hasAllComponents(*this)) {
        if (hue == 1.0) return 1.0;
        return wrappedHue(hue);
    }
    const RgbaColor c = rgbComponents();
    const double high = std::max({c.red, c.green, c.blue});
    const double low = std::min({c.red, c.green, c.blue});
    const double d = high - low;
    // A grey has no hue of its own and would divide by zero here, so the stored hue is used.
    if (!(d > 0)) return wrappedHue(hue);
    double k;
    if (high == c.red) k = (c.green - c.blue) / d;
    else if (high == c.green) k = (c.blue - c.red) / d + 2;
    else k = (c.red - c.green) / d + 4;
    // k is negative when red is highest and blue exceeds green: red 1, green 0, blue 0.5 give
    // −0.5, and adding 1 turns −0.083 into 0.917.
    return std::fmod(k / 6 + 1, 1.0);
}

ProfileColor ProfileColor::fromColor(const RgbaColor& color) {
    return ProfileColor{0, 0.5, color.red, color.green, color.blue};
}

double clampedTintStrength(double strength) {
    // Tested first because clamp would let NaN through to the mix in windowTint.
    if (!std::isfinite(strength)) return 0.06;
    return std::clamp(strength, 0.0, 0.16);
}

RgbaColor ProfileColor::windowTint(const RgbaColor& tint, bool dark, double strength) {
    const RgbaColor c = fromColor(tint).rgbComponents();
    // The power keeps weak strengths faint: 0.06 mixes in about 6 % of the tint, 0.16 the full 92
    // %, and 0 leaves the plain ground.
    const double mix = std::pow(clampedTintStrength(strength) / 0.16, 2.8) * 0.92;
    const double base = dark ? 0.15 : 0.88;
    double r = base + (c.red - base) * mix, g = base + (c.green - base) * mix, b = base + (c.blue - base) * mix;
    if (dark) {
        // Luminance is proportional to the linear channels, not the sRGB ones: at 0.13 each linear
        // channel is halved, which lands on 0.065 and keeps their ratio.
        const double luminance = relativeLuminance({r, g, b, 1});
        if (luminance > 0.065) {
            const double scale = 0.065 / luminance;
            r = sRGBFromLinear(linearFromSRGB(r) * scale);
            g = sRGBFromLinear(linearFromSRGB(g) * scale);
            b = sRGBFromLinear(linearFromSRGB(b) * scale);
        }
    }
    return {r, g, b, 1};
}

}  // namespace mirl
