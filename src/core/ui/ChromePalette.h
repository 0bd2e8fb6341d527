#pragma once

#include <cstdint>
#include <optional>

#include "core/base/RgbaColor.h"

namespace mirl {

// The desktop's accent colour, or the fixed blue used where the desktop gives none; the
// interface layer sets it (none: the desktop has no accent). Main thread.
RgbaColor systemAccentColor();
void setSystemAccentColor(std::optional<RgbaColor> color);

// A colour of the preset palette, sRGB 0…1; `accent` for the system's accent colour.
struct PaletteColor {
    double red = 0, green = 0, blue = 0;
    bool accent = false;
    bool operator==(const PaletteColor&) const = default;
};
// Index 6 is the accent colour; every other index wraps into the six fixed colours.
PaletteColor tabGroupColor(std::int64_t index);

// An opaque sRGB grey.
RgbaColor greyColor(double white, double alpha = 1);

// Each component moved `fraction` of the way from `from` towards `to`; none when a component
// of either is not a finite number.
std::optional<RgbaColor> blendColor(const RgbaColor& from, double fraction, const RgbaColor& to);

// The chrome colours around a page: whether the chrome is dark, the page's colour as the tab
// keeps it, and whether the window shows a private profile.
struct ChromePalette {
    bool dark = false;
    std::optional<RgbaColor> sample;
    bool privateMode = false;

    static RgbaColor privateTint() { return greyColor(0.72); }
    static RgbaColor privateSurface() { return greyColor(0.115); }
    static RgbaColor privateBackdrop() { return greyColor(0.065); }

    // A page colour usable as chrome: opaque enough, finite, and no mid grey; none otherwise.
    static std::optional<RgbaColor> usableSample(const std::optional<RgbaColor>& color);
    // Whether a colour is dark by its relative luminance (below 0.179); none when it cannot be
    // judged (missing, translucent or not finite).
    static std::optional<bool> isDark(const std::optional<RgbaColor>& color);

    // The address field's surface.
    RgbaColor surfaceColor() const;
};

// The ink of controls on the chrome, and of secondary chrome text.
RgbaColor chromeInk(bool dark);
RgbaColor chromeSecondaryInk(bool dark);

// CSS text for a colour: "rgba(r,g,b,a)" with components in 0…255; non-finite parts become 0.
std::string cssColor(const RgbaColor& color);

}  // namespace mirl
