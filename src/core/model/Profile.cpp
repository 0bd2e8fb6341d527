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

void toJson(JsonWriter& out, const Profile& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "name", value.name);
    putMember(out, "emoji", value.emoji);
    putOptional(out, "customIconPNG", value.customIconPNG);
    putMember(out, "tint", value.tint);
    putMember(out, "tabs", value.tabs);
    putOptional(out, "pinShortcuts", value.pinShortcuts);
    putOptional(out, "pinnedGroups", value.pinnedGroups);
    putOptional(out, "selectedTab", value.selectedTab);
    putMemberWhere(out, "history", value.history, isStorableVisit);
    putMemberWhere(out, "favorites", value.favorites, isStorableFavorite);
    putOptional(out, "bookmarkFolders", value.bookmarkFolders);
    putMember(out, "extensions", value.extensions);
    putOptional(out, "activeThemeID", value.activeThemeID);
    putMember(out, "blockerEnabled", value.blockerEnabled);
    putMember(out, "allowedSites", value.allowedSites);
    putMember(out, "privateMode", value.privateMode);
    putOptional(out, "personalization", value.personalization);
    putOptional(out, "siteSettings", value.siteSettings);
    putOptional(out, "externalAppLinks", value.externalAppLinks);
    putOptional(out, "blocksCookies", value.blocksCookies);
    out.endObject();
}

void fromJson(const JsonIn& in, Profile& out) {
    out.id = in.get<Uuid>("id");
    out.name = in.get<std::string>("name");
    out.emoji = in.get<std::string>("emoji");
    out.customIconPNG = in.getOptional<Bytes>("customIconPNG");
    out.tint = in.get<std::int64_t>("tint");
    out.tabs = in.get<std::vector<SavedTab>>("tabs");
    out.pinShortcuts = in.getOptional<std::vector<SavedTab>>("pinShortcuts");
    out.pinnedGroups = in.getOptional<std::vector<TabGroup>>("pinnedGroups");
    out.selectedTab = in.getOptional<Uuid>("selectedTab");
    out.history = in.get<std::vector<Visit>>("history");
    out.favorites = in.get<std::vector<Favorite>>("favorites");
    out.bookmarkFolders = in.getOptional<std::vector<BookmarkFolder>>("bookmarkFolders");
    out.extensions = in.get<std::vector<InstalledExtension>>("extensions");
    out.activeThemeID = in.getOptional<Uuid>("activeThemeID");
    out.blockerEnabled = in.get<bool>("blockerEnabled");
    out.allowedSites = in.get<std::vector<std::string>>("allowedSites");
    out.privateMode = in.get<bool>("privateMode");
    out.personalization = in.getOptional<Personalization>("personalization");
    out.siteSettings = in.getOptional<std::map<std::string, SiteSettings>>("siteSettings");
    out.externalAppLinks =
        in.getOptional<std::map<std::string, ExternalAppLinkPreference>>("externalAppLinks");
    out.blocksCookies = in.getOptional<bool>("blocksCookies");
}

}  // namespace mirl
