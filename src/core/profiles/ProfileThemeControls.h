#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/RgbaColor.h"
#include "core/model/ProfileColor.h"

namespace mirl {

struct Profile;

// The values the theme controls edit for their host: the preset, the custom colour that
// overrides it, the tint strength and the window transparency.
struct ThemeValues {
    std::int64_t tint = 0;
    std::optional<ProfileColor> customTint;
    double strength = 0.06;
    double transparency = 0;
    bool operator==(const ThemeValues&) const = default;
};

namespace ProfileThemeControls {

// The swatches' names, index for index.
inline const std::array<const char*, 7> names{"mirl", "amber", "blue", "rose", "mint", "violet", "system accent"};

// The colour shown: the custom colour, else the preset's.
RgbaColor currentColor(const ThemeValues& values);
// That colour as six upper-case hexadecimal digits, no "#".
std::string currentHex(const ThemeValues& values);

// Applying the hex field's text. An unchanged hex of the accent preset keeps following the
// accent; text that is not six hexadecimal digits (after trimming and dropping every "#") is
// invalid and changes nothing; anything else becomes an exact custom colour.
struct HexCommit {
    ThemeValues values;
    // The field's text afterwards: the digits in upper case, or the typed text when invalid.
    std::string hex;
    bool invalid = false;
};
HexCommit commitHex(const ThemeValues& values, const std::string& text);

// A swatch: its preset, without a custom colour; selected while no custom colour is set.
ThemeValues selectPreset(const ThemeValues& values, std::int64_t index);
bool swatchSelected(const ThemeValues& values, std::int64_t index);
// The first preset, no custom colour, strength 0.06 and transparency 0.
ThemeValues reset(const ThemeValues& values);

// "38% intensity": the clamped strength as a share of 0.16, rounded half away from zero.
std::string intensityText(double strength);

// A profile's values as the controls show them: strength 0.06 and transparency 0 without a
// personalisation (or an unusable stored one).
ThemeValues themeValues(const Profile& profile);
// Stores what an edit changed, one field at a time as the controls edit them: the tint in the
// profile itself, the other three in its personalisation, made with its defaults first when it
// has none; the strength limited to 0…0.16 and the transparency to 0…1. An unchanged field is
// left as stored, so editing only the tint makes no personalisation.
void applyThemeEdit(Profile& profile, const ThemeValues& shown, const ThemeValues& edited);

}  // namespace ProfileThemeControls

}  // namespace mirl
