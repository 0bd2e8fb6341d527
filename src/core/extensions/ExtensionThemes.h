#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/base/JsonValue.h"
#include "core/model/ExtensionColorTheme.h"

namespace mirl {

struct Profile;

// The colour names a theme must hold one of, in the order the base colour takes them.
inline constexpr const char* interfaceColorNames[] = {"frame", "toolbar", "popup"};

// The solid colours of a manifest's "theme" object; throws PackageError when none of the
// interface colours can be read.
ExtensionColorTheme colorThemeFromManifest(const JsonValue& manifestTheme);
// One "colors" value: [r, g, b] or [r, g, b, 1] in 0…255, or "#rrggbb" / "#rgb".
std::optional<ProfileColor> manifestColor(const JsonValue& value);

// Whether the theme is dark (by its base colour); else it is light.
bool isDark(const ExtensionColorTheme& theme);
// "#rrggbb" of each colour.
std::map<std::string, std::string> hexColors(const ExtensionColorTheme& theme);
std::string hexString(const ProfileColor& color);
// What extensions see without a theme: the chrome's own colours for the nine theme roles in
// the given scheme.
std::map<std::string, std::string> defaultHexColors(bool dark);

// Whether the profile shows dark: always for a private profile, else by its active theme, else
// the fallback.
bool themeIsDark(const Profile& profile, bool fallbackDark);

}  // namespace mirl
