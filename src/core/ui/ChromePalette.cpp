/*
 * Works out the colours drawn around a page and turns colours into CSS text. The surface colour
 * ties the parts together: it starts from the page's sample if that is usable, else from a grey
 * for the current mode, then lightens it by blending with white and checks that a dark result is
 * still dark. The system accent is the one piece of shared mutable state, a function-local static
 * that the setter replaces.
 */
#include "core/ui/ChromePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirl {

namespace {

bool finite(const RgbaColor& c) {
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) && std::isfinite(c.alpha);
}

std::optional<RgbaColor>& desktopAccent() {
    static std::optional<RgbaColor> accent;
    return accent;
}

}  // namespace

RgbaColor systemAccentColor() { return desktopAccent().value_or(RgbaColor{0.21, 0.52, 0.89, 1}); }

void setSystemAccentColor(std::optional<RgbaColor> color) { desktopAccent() = color; }

RgbaColor greyColor(double white, double alpha) { return RgbaColor{white, white, white, alpha}; }

std::optional<RgbaColor> blendColor(const RgbaColor& from, double fraction, const RgbaColor& to) {
    if (!finite(from) || !finite(to) || !std::isfinite(fraction)) return std::nullopt;
    // The fraction isn't clamped, so one outside 0…1 runs past the end: from 0.2 to 0.6 at 1.5
    // gives 0.8.
    auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return RgbaColor{mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue),
                     mix(from.alpha, to.alpha)};
}

std::optional<RgbaColor> ChromePalette::usableSample(const std::optional<RgbaColor>& color) {
    if (!color) return std::nullopt;
    if (!std::isfinite(color->alpha) || color->alpha < 0.85) return std::nullopt;
    if (!std::isfinite(color->red) || !std::isfinite(color->green) || !std::isfinite(color->blue))
        return std::nullopt;
    double high = std::max({color->red, color->green, color->blue});
    double low = std::min({color->red, color->green, color->blue});
    double lightness = (high + low) / 2;
    // Near-greys are refused only between the extremes: 0.5 in all three channels is dropped,
    // while 0.1 or 0.95 in all three passes.
    if (high - low < 0.04 && lightness > 0.12 && lightness < 0.88) return std::nullopt;
    return color;
}

std::optional<bool> ChromePalette::isDark(const std::optional<RgbaColor>& color) {
    if (!color || !finite(*color) || color->alpha < 0.85) return std::nullopt;
    return relativeLuminance(*color) < 0.179;
}

RgbaColor ChromePalette::surfaceColor() const {
    // Private mode comes first, so neither the sample nor the dark flag affects its surface.
    if (privateMode) return privateSurface();
    RgbaColor base = usableSample(sample).value_or(greyColor(dark ? 0.15 : 0.88));
    const RgbaColor white = greyColor(1);
    if (!dark) return blendColor(base, 0.6, white).value_or(base);
    auto blended = blendColor(base, 0.12, white);
    if (!blended) return base;
    // A dark chrome must stay dark: lighten less until it does, down to the smallest step.
    for (double fraction = 0.06; fraction >= 0.0075 && isDark(blended) == false; fraction /= 2) {
        // Each try blends from the base again, so the steps don't add up. The fractions run 0.06,
        // 0.03, 0.015, 0.0075, and the last is kept even if the result still isn't dark.
        auto next = blendColor(base, fraction, white);
        if (!next) break;
        blended = next;
    }
    return *blended;
}

RgbaColor chromeInk(bool dark) { return greyColor(dark ? 0.94 : 0.08); }

RgbaColor chromeSecondaryInk(bool dark) { return greyColor(dark ? 0.81 : 0.32); }

std::string cssColor(const RgbaColor& color) {
    auto channel = [](double value) {
        if (!std::isfinite(value)) return 0;
        // Clamping before rounding keeps the result in 0…255: 1.2 gives 255, and 0.5 gives 127.5,
        // rounded to 128.
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    double alpha = std::isfinite(color.alpha) ? std::clamp(color.alpha, 0.0, 1.0) : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", channel(color.red), channel(color.green),
                  channel(color.blue), alpha);
    return text;
}

PaletteColor tabGroupColor(std::int64_t index) {
    if (index == 6) return {0, 0, 0, true};
    static const PaletteColor fixed[6] = {
        {241.0 / 255, 214.0 / 255, 145.0 / 255, false},
        {0.92, 0.66, 0.2, false},
        {0.59, 0.69, 0.91, false},
        {0.87, 0.54, 0.59, false},
        {0.43, 0.75, 0.62, false},
        {0.66, 0.58, 0.84, false},
    };
    std::int64_t r = index % 6;
    // The remainder takes the sign of the index, so a negative one is shifted into the table: -1
    // leaves -1, which becomes 5.
    if (r < 0) r += 6;
    return fixed[r];
}

}  // namespace mirl
