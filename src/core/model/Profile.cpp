#include "core/model/Profile.h"

#include <algorithm>

namespace mirl {

namespace {

template <class T, class Keep>
std::vector<T> kept(const std::vector<T>& values, Keep keep) {
    if (std::all_of(values.begin(), values.end(), keep)) return values;
    std::vector<T> out;
    std::copy_if(values.begin(), values.end(), std::back_inserter(out), keep);
    return out;
}

}  // namespace

void Profile::limitPinGrid() {
    if (!pinShortcuts) return;
    int gridPins = 0;
    for (auto& pin : *pinShortcuts) {
        if (pin.pinPresentation == "row") continue;
        if (++gridPins > 15) pin.pinPresentation = "row";
    }
}

Json toJson(const Profile& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "name", value.name);
    putMember(o, "emoji", value.emoji);
    putOptional(o, "customIconPNG", value.customIconPNG);
    putMember(o, "tint", value.tint);
    putMember(o, "tabs", value.tabs);
    putOptional(o, "pinShortcuts", value.pinShortcuts);
    putOptional(o, "pinnedGroups", value.pinnedGroups);
    putOptional(o, "selectedTab", value.selectedTab);
    putMember(o, "history", kept(value.history, isStorableVisit));
    putMember(o, "favorites", kept(value.favorites, isStorableFavorite));
    putOptional(o, "bookmarkFolders", value.bookmarkFolders);
    putMember(o, "extensions", value.extensions);
    putOptional(o, "activeThemeID", value.activeThemeID);
    putMember(o, "blockerEnabled", value.blockerEnabled);
    putMember(o, "allowedSites", value.allowedSites);
    putMember(o, "privateMode", value.privateMode);
    putOptional(o, "personalization", value.personalization);
    putOptional(o, "siteSettings", value.siteSettings);
    putOptional(o, "externalAppLinks", value.externalAppLinks);
    putOptional(o, "blocksCookies", value.blocksCookies);
    return o;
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
