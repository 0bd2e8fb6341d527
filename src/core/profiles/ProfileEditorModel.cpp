/*
 * Copies a profile's values into an editing struct, writes them back on save, and supplies texts
 * for deleting a profile. load and apply are a pair: load accepts a profile without a
 * personalisation, while apply creates one. apply does not test the name, so canSave has to be
 * asked first.
 */
#include "core/profiles/ProfileEditorModel.h"

#include <cmath>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/model/Profile.h"

namespace mirl::ProfileEditorModel {

ProfileEditorValues load(const Profile& profile) {
    ProfileEditorValues values;
    values.name = profile.name;
    values.icon = profile.emoji;
    values.customIconPNG = profile.customIconPNG;
    values.theme.tint = profile.tint;
    const auto& personalization = profile.personalization;
    // Copied as stored; a strength out of range is limited only when apply writes it back.
    values.theme.strength = personalization ? personalization->tintStrength : 0.06;
    if (personalization) values.theme.customTint = personalization->customTint;
    // Comparing with true makes an absent choice read as false.
    values.privateUsesProfileColor = personalization && personalization->privateUsesProfileColor == true;
    const double transparency =
        personalization && personalization->windowTransparency ? *personalization->windowTransparency : 0;
    // clamp would hand a NaN straight back, so finiteness is tested first.
    values.theme.transparency = std::isfinite(transparency) ? std::clamp(transparency, 0.0, 1.0) : 0;
    return values;
}

std::string savedName(std::string_view name) {
    // Trimming comes first so that leading spaces do not use up part of the 40 characters.
    return characterPrefix(trimmedWhitespaceAndNewlines(name), longestName);
}

bool canSave(std::string_view name) { return !trimmedWhitespaceAndNewlines(name).empty(); }

void apply(const ProfileEditorValues& values, Profile& profile) {
    profile.name = savedName(values.name);
    profile.emoji = values.icon;
    profile.customIconPNG = values.customIconPNG;
    profile.tint = values.theme.tint;
    // An existing personalisation is kept, and only the four fields below are overwritten in it.
    if (!profile.personalization) profile.personalization = Personalization{};
    auto& personalization = *profile.personalization;
    personalization.tintStrength = Personalization::limitedTintStrength(values.theme.strength);
    personalization.customTint = values.theme.customTint;
    personalization.privateUsesProfileColor = values.privateUsesProfileColor;
    personalization.windowTransparency = Personalization::limitedWindowTransparency(values.theme.transparency);
}

std::string deletionTitle(std::string_view name) { return "delete " + std::string(name) + "?"; }

std::string deletionMessage(bool syncEnabled) {
    // Sync names the user's other computers; the rest of the text is the same either way.
    std::string text = syncEnabled ? "Deleting this synced profile also removes it from your other syncing computers. " : "";
    // The sync sentence ends with a space so that it joins this text; without sync the message
    // starts here.
    return text +
           "This deletes this profile’s tabs, history, bookmarks, cookies, saved passwords, and extensions from this "
           "computer. It cannot be undone. Downloaded files stay where they are.";
}

std::string deleteHelp(bool canDelete) {
    return canDelete ? "delete this profile and its local browsing data" : "keep at least one regular profile";
}

std::string pendingCleanupMessage(std::string_view error) {
    return "The profile was deleted, but some data cleanup is pending: " + std::string(error);
}

}  // namespace mirl::ProfileEditorModel
