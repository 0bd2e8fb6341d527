#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Bytes.h"
#include "core/profiles/ProfileThemeControls.h"

namespace mirl {

struct Profile;

// The editor's own copy of a profile's values: nothing reaches the profile until it is saved.
struct ProfileEditorValues {
    std::string name;
    // The glyph; a seedling until the profile's own is loaded.
    std::string icon = "\U0001F331";
    std::optional<Bytes> customIconPNG;
    ThemeValues theme;
    bool privateUsesProfileColor = false;
    bool operator==(const ProfileEditorValues&) const = default;
};

namespace ProfileEditorModel {

// The profile's values: its strength as stored (0.06 without a personalisation), its
// transparency limited to 0…1 (0 when absent or not finite).
ProfileEditorValues load(const Profile& profile);
// Writes the values into the profile: the name trimmed and cut to 40 characters, a default
// personalisation first when it has none, the strength limited to 0…0.16, the transparency to
// 0…1, and the private-colour choice stored as a definite value.
void apply(const ProfileEditorValues& values, Profile& profile);

// The longest name kept, in user-perceived characters.
constexpr std::size_t longestName = 40;
std::string savedName(std::string_view name);
// "save" needs a name that is not empty once trimmed.
bool canSave(std::string_view name);

// The one message for any failure of a custom icon import.
inline constexpr const char* iconImportFailure =
    "Couldn’t read this icon. Use a PNG up to 1 MB or a self-contained SVG up to 128 KB.";
// The deletion question: its title and message (with the synced-profile sentence first when
// sync is on), the delete button's help, and the window's text after a deletion whose clean-up
// failed.
std::string deletionTitle(std::string_view name);
std::string deletionMessage(bool syncEnabled);
std::string deleteHelp(bool canDelete);
std::string pendingCleanupMessage(std::string_view error);

}  // namespace ProfileEditorModel

}  // namespace mirl
