#include "core/model/Profile.h"

#include "core/base/Json.h"

namespace mirl {

void Profile::limitPinGrid() {
    if (!pinShortcuts) return;
    int gridPins = 0;
    for (auto& pin : *pinShortcuts) {
        if (pin.pinPresentation == "row") continue;
        if (++gridPins > 15) pin.pinPresentation = "row";
    }
}

constexpr auto profileFields = [](auto& field, auto& profile) {
    field("id", profile.id);
    field("name", profile.name);
    field("emoji", profile.emoji);
    field("customIconPNG", profile.customIconPNG);
    field("tint", profile.tint);
    field("tabs", profile.tabs);
    field("pinShortcuts", profile.pinShortcuts);
    field("pinnedGroups", profile.pinnedGroups);
    field("selectedTab", profile.selectedTab);
    // Written without the visits whose address names a user or a password; a history longer
    // than the history keeps (an older program's, or one edited by hand) is cut at load
    // instead of costing its whole size until the next visit trims it.
    field("history", profile.history);
    field("favorites", profile.favorites, onlyWhere(isStorableFavorite));
    field("bookmarkFolders", profile.bookmarkFolders);
    field("extensions", profile.extensions);
    field("activeThemeID", profile.activeThemeID);
    field("blockerEnabled", profile.blockerEnabled);
    field("allowedSites", profile.allowedSites);
    field("privateMode", profile.privateMode);
    field("personalization", profile.personalization);
    field("siteSettings", profile.siteSettings);
    field("externalAppLinks", profile.externalAppLinks);
    field("blocksCookies", profile.blocksCookies);
};

void toJson(JsonWriter& out, const Profile& value) { writeFields(out, value, profileFields); }
void fromJson(const JsonIn& in, Profile& out) { readFields(in, out, profileFields); }

}  // namespace mirl
