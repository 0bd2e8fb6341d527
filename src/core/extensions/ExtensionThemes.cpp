/*
 * Turns the "colors" of a theme manifest into checked colors, writes colors back out as hex text,
 * and decides whether a theme or a profile counts as dark. Parsing goes value by value through
 * manifestColor: a value it rejects is dropped, and the whole theme is refused only when no
 * interface color is left. Darkness is then judged from the theme's base color, and the hex maps
 * are keyed by color name. No state is kept between calls.
 */
#include "core/extensions/ExtensionThemes.h"

#include <cmath>
#include <cstdio>

#include "core/base/Text.h"
#include "core/extensions/PackageError.h"
#include "core/model/Profile.h"
#include "core/ui/ChromePalette.h"

namespace mirl {

namespace {

ProfileColor exactColor(double red, double green, double blue) {
    ProfileColor color;
    color.red = red;
    color.green = green;
    color.blue = blue;
    return color;
}

RgbaColor rgb(unsigned value) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
}

// Channels are clamped to 0…1 and rounded, so 0.5 gives 127.5, then 128, then "80". A channel that
// is not finite becomes 0, which keeps the cast to int defined and every channel at two digits.
std::string hexOf(const RgbaColor& color) {
    auto channel = [](double value) {
        double scaled = std::round(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 255);
        return static_cast<int>(scaled);
    };
    // Holds "#", six digits and the closing NUL.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.red), channel(color.green),
                  channel(color.blue));
    return text;
}

}  // namespace

std::optional<ProfileColor> manifestColor(const JsonValue& value) {
    if (value.isArray()) {
        const auto& items = value.asArray();
        if (items.size() != 3 && items.size() != 4) return std::nullopt;
        double components[3];
        for (std::size_t i = 0; i < 3; ++i) {
            if (!items[i].isNumber()) return std::nullopt;
            double component = items[i].asDouble();
            // One bad component rejects the whole value instead of being clamped; [255, 51, 0]
            // becomes 1, 0.2 and 0.
            if (!std::isfinite(component) || component < 0 || component > 255) return std::nullopt;
            components[i] = component / 255;
        }
        // A fourth item may only be exactly 1, so no alpha has to be carried into the result.
        if (items.size() == 4 && (!items[3].isNumber() || items[3].asDouble() != 1)) return std::nullopt;
        return exactColor(components[0], components[1], components[2]);
    }
    if (!value.isString()) return std::nullopt;
    auto text = trimmedWhitespaceAndNewlines(value.asString());
    if (!text.starts_with('#')) return std::nullopt;
    std::string digits(text.substr(1));
    // Each short digit is doubled, so "#1af" is read as "11aaff".
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return std::nullopt;
    // Six hex digits fill 24 bits, so this cannot overflow; "ff8000" becomes 0xFF8000, which rgb
    // splits into 255, 128 and 0.
    unsigned number = 0;
    for (char c : digits) {
        if (hexDigitValue(c) < 0) return std::nullopt;
        number = number * 16 + static_cast<unsigned>(hexDigitValue(c));
    }
    auto color = rgb(number);
    return exactColor(color.red, color.green, color.blue);
}

ExtensionColorTheme colorThemeFromManifest(const JsonValue& manifestTheme) {
    ExtensionColorTheme theme;
    for (const auto& [name, value] : manifestTheme["colors"].asObject()) {
        // An unreadable color is left out without an error, so one bad entry does not cost the
        // theme its other colors.
        if (auto color = manifestColor(value)) theme.colors[name] = *color;
    }
    for (const char* name : interfaceColorNames)
        if (theme.colors.count(name)) return theme;
    throw PackageError(
        "This theme has no supported interface colors. mirl supports solid theme colors; theme images and "
        "image "
        "tints are not supported.");
}

bool isDark(const ExtensionColorTheme& theme) {
    auto color = baseColor(theme).rgbComponents();
    // The base color is judged as if opaque; when the palette gives no answer, the theme counts as
    // light.
    color.alpha = 1;
    return ChromePalette::isDark(color).value_or(false);
}

std::string hexString(const ProfileColor& color) { return hexOf(color.rgbComponents()); }

std::map<std::string, std::string> hexColors(const ExtensionColorTheme& theme) {
    std::map<std::string, std::string> colors;
    for (const auto& [name, color] : theme.colors) colors[name] = hexString(color);
    return colors;
}

std::map<std::string, std::string> defaultHexColors(bool dark) {
    // The toolkit's own window, view, text and border colours, and the desktop's accent.
    RgbaColor window = rgb(dark ? 0x353535 : 0xF6F5F4);
    RgbaColor view = rgb(dark ? 0x2D2D2D : 0xFFFFFF);
    RgbaColor text = rgb(dark ? 0xEEEEEC : 0x2E3436);
    RgbaColor border = rgb(dark ? 0x1B1B1B : 0xCDC7C2);
    // Popup and frame share the window color, and the three plain text roles share one text color.
    // The highlight text stays white in both schemes.
    return {
        {"popup", hexOf(window)},
        {"popup_text", hexOf(text)},
        {"popup_border", hexOf(border)},
        {"toolbar", hexOf(view)},
        {"toolbar_text", hexOf(text)},
        {"frame", hexOf(window)},
        {"tab_background_text", hexOf(text)},
        {"popup_highlight", hexOf(systemAccentColor())},
        {"popup_highlight_text", hexOf(rgb(0xFFFFFF))},
    };
}

bool themeIsDark(const Profile& profile, bool fallbackDark) {
    if (profile.privateMode) return true;
    if (const auto* theme = activeColorTheme(profile)) return isDark(*theme);
    return fallbackDark;
}

}  // namespace mirl
