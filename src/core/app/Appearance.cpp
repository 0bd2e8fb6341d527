/*
 * Turns the desktop's raw settings and the user's stored choice into a colour scheme, an accent
 * colour and a CSS class name. The scheme functions chain: the desktop's value gives the system
 * scheme, which a stored choice of light or dark overrides.
 */
#include "core/app/Appearance.h"

#include "core/base/UserDefaults.h"
#include "core/ui/ChromePalette.h"

namespace mirl {

ColorScheme colorSchemeFromDesktop(std::optional<std::uint32_t> colorScheme, bool toolkitPrefersDark) {
    if (colorScheme == 1u) return ColorScheme::dark;
    if (colorScheme == 2u) return ColorScheme::light;
    return toolkitPrefersDark ? ColorScheme::dark : ColorScheme::light;
}

std::optional<RgbaColor> accentFromDesktop(double red, double green, double blue) {
    // The test is negated so that NaN, which fails both comparisons, is refused as well.
    for (double c : {red, green, blue})
        if (!(c >= 0 && c <= 1)) return std::nullopt;
    return RgbaColor{red, green, blue, 1};
}

ColorScheme effectiveColorScheme(const std::string& choice, ColorScheme system) {
    if (choice == "light") return ColorScheme::light;
    if (choice == "dark") return ColorScheme::dark;
    return system;
}

ColorScheme chosenColorScheme(const UserDefaults& defaults, ColorScheme system) {
    return effectiveColorScheme(defaults.string(appearanceChoiceKey).value_or("system"), system);
}

const char* colorSchemeClass(ColorScheme scheme) { return scheme == ColorScheme::dark ? "mirl-dark" : "mirl-light"; }

void MirlAppearance::accentDidChange(std::optional<RgbaColor> color) {
    // The colour is set before the revision rises, so an observer that redraws on the change
    // already finds the new one.
    setSystemAccentColor(color);
    accentDidChange();
}

MirlAppearance& MirlAppearance::shared() {
    static MirlAppearance appearance;
    return appearance;
}

}  // namespace mirl
