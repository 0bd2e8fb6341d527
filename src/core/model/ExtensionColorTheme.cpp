/*
 * Picks the colour theme in force for a profile and the single colour that stands for a theme, and
 * reads and writes themes as JSON.
 */
#include "core/model/ExtensionColorTheme.h"

#include "core/base/Json.h"
#include "core/model/Profile.h"

namespace mirl {

ProfileColor baseColor(const ExtensionColorTheme& theme) {
    // The order of the names is the priority: a theme with "popup" and "toolbar" but no "frame"
    // gives its "toolbar" colour.
    for (const char* name : {"frame", "toolbar", "popup"})
        if (auto found = theme.colors.find(name); found != theme.colors.end()) return found->second;
    return ProfileColor{};
}

// The result points into `profile`, so it must not be used after that profile is destroyed or its
// extensions change. Calling this on a temporary copy leaves a dangling pointer.
const ExtensionColorTheme* activeColorTheme(const Profile& profile) {
    if (profile.privateMode || !profile.activeThemeID) return nullptr;
    for (const auto& extension : profile.extensions)
        if (extension.id == *profile.activeThemeID && extension.enabled && extension.colorTheme)
            return &*extension.colorTheme;
    return nullptr;
}

constexpr auto extensionColorThemeFields = [](auto& field, auto& theme) { field("colors", theme.colors); };

void toJson(JsonWriter& out, const ExtensionColorTheme& value) {
    writeFields(out, value, extensionColorThemeFields);
}
void fromJson(const JsonIn& in, ExtensionColorTheme& out) { readFields(in, out, extensionColorThemeFields); }

}  // namespace mirl
