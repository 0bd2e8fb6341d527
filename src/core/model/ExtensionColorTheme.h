#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/base/JsonFwd.h"
#include "core/model/ProfileColor.h"

namespace mirl {

// The colours of a theme extension, by the manifest's colour names ("frame", "toolbar"...).
struct ExtensionColorTheme {
    std::map<std::string, ProfileColor> colors;

    bool operator==(const ExtensionColorTheme&) const = default;
};

struct Profile;

// The theme's own colour: "frame", else "toolbar", else "popup", else hue 0 at richness 0.5.
ProfileColor baseColor(const ExtensionColorTheme& theme);

// The colour theme of the profile's enabled extension whose id is its active theme; none for a
// private profile or without one.
const ExtensionColorTheme* activeColorTheme(const Profile& profile);

void toJson(JsonWriter& out, const ExtensionColorTheme& value);
void fromJson(const JsonIn& in, ExtensionColorTheme& out);

}  // namespace mirl
