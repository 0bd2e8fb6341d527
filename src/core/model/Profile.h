#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/BookmarkFolder.h"
#include "core/model/Favorite.h"
#include "core/model/InstalledExtension.h"
#include "core/base/Bytes.h"
#include "core/base/JsonFwd.h"
#include "core/model/Personalization.h"
#include "core/model/SavedTab.h"
#include "core/model/SiteSettings.h"
#include "core/model/TabGroup.h"
#include "core/base/Uuid.h"
#include "core/model/VisitHistory.h"
#include "core/model/ExternalAppLinkPreference.h"

namespace mirl {

// A profile with everything it owns. Its open tabs live in the windows' workspaces: `tabs`
// and `selectedTab` only carry the tabs of a version-1 document.
struct Profile {
    Uuid id = Uuid::make();
    std::string name;
    std::string emoji;
    // PNG of a custom icon.
    std::optional<Bytes> customIconPNG;
    // Colour index (6 is the system accent colour).
    std::int64_t tint = 0;
    std::vector<SavedTab> tabs;
    // Pins shared by all windows; a window's pinned tab names one by `pinnedShortcutID`.
    std::optional<std::vector<SavedTab>> pinShortcuts;
    // Groups pinned to the profile, shown in every window before the window's own groups.
    std::optional<std::vector<TabGroup>> pinnedGroups;
    std::optional<Uuid> selectedTab;
    VisitHistory history;
    std::vector<Favorite> favorites;
    std::optional<std::vector<BookmarkFolder>> bookmarkFolders;
    std::vector<InstalledExtension> extensions;
    // The installed theme extension whose colours the profile uses.
    std::optional<Uuid> activeThemeID;
    bool blockerEnabled = true;
    // Hosts on which the content blocker is off.
    std::vector<std::string> allowedSites;
    // Private profiles live only in memory and are never written.
    bool privateMode = false;
    std::optional<Personalization> personalization;
    // Per-site overrides keyed by site origin key ("https://example.com").
    std::optional<std::map<std::string, SiteSettings>> siteSettings;
    // Choices for links to other applications, keyed by application key.
    std::optional<std::map<std::string, ExternalAppLinkPreference>> externalAppLinks;
    // True: the profile refuses cookies; absent or false: cookies are allowed.
    std::optional<bool> blocksCookies;

    // The pin grid holds at most 15 pins: every grid pin after the 15th moves to the pinned row.
    void limitPinGrid();

    bool operator==(const Profile&) const = default;
};

// History entries and bookmarks whose address names a user or a password are left out.
void toJson(JsonWriter& out, const Profile& value);
void fromJson(const JsonIn& in, Profile& out);

}  // namespace mirl
