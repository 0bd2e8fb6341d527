/*
 * Finds the profiles that still equal what makeDefaultProfiles gives and have nothing but blank
 * start pages open. Two checks on the whole snapshot come first, appearance and synced settings,
 * and failing either gives an empty set. Then each regular profile is compared with the default
 * ones not yet taken, and if one fits, its groups and tabs in the windows are looked at. The
 * snapshot itself is only read.
 */
#include "core/app/FirstStartProfiles.h"

#include <algorithm>

#include "core/session/SessionLoad.h"
#include "core/sync/SyncFields.h"

namespace mirl {

namespace {

// An empty tab list passes as well, since std::all_of is true for no elements.
bool isFreshStartPageTab(const SavedTab& tab) {
    return tab.page == BrowserPage::web && !tab.address && !tab.pinned && !tab.pinnedAddress &&
           !tab.pinnedShortcutID && !tab.groupID && !tab.groupMemberID && !tab.customTitle && !tab.customIcon;
}

template <typename T>
bool unsetOrEmptyAtFirstStart(const std::optional<T>& value) {
    return !value || value->empty();
}

// Field by field as the first start makes the profile, the id aside.
bool asFirstStartMadeIt(const Profile& profile, const Profile& made) {
    // Name, emoji, tint and blocker follow `made`; the other fields have to be empty or off,
    // whatever `made` holds.
    return profile.name == made.name && profile.emoji == made.emoji && profile.tint == made.tint &&
           !profile.customIconPNG && unsetOrEmptyAtFirstStart(profile.pinShortcuts) &&
           unsetOrEmptyAtFirstStart(profile.pinnedGroups) && profile.history.empty() &&
           profile.favorites.empty() && unsetOrEmptyAtFirstStart(profile.bookmarkFolders) &&
           profile.extensions.empty() && !profile.activeThemeID &&
           profile.blockerEnabled == made.blockerEnabled && profile.allowedSites.empty() &&
           !profile.privateMode && !profile.personalization &&
           unsetOrEmptyAtFirstStart(profile.siteSettings) &&
           unsetOrEmptyAtFirstStart(profile.externalAppLinks) && !profile.blocksCookies &&
           std::all_of(profile.tabs.begin(), profile.tabs.end(), isFreshStartPageTab);
}

bool onlyStartPagesOpen(const BrowserSnapshot& snapshot, const Uuid& profile) {
    if (!snapshot.windows) return true;
    for (const auto& window : *snapshot.windows) {
        auto workspace = window.workspaces.find(profile);
        if (workspace == window.workspaces.end()) continue;
        // One group is enough to count as use, even with only start pages open.
        if (!unsetOrEmptyAtFirstStart(workspace->second.groups)) return false;
        if (!std::all_of(workspace->second.tabs.begin(), workspace->second.tabs.end(), isFreshStartPageTab))
            return false;
    }
    return true;
}

// The synced settings of a first start, after the corrections every load makes.
bool syncedSettingsUnchanged(const BrowserPreferences& preferences) {
    BrowserPreferences fresh;
    // Without the same clamp, a default width outside 192 to 360 would differ from its corrected
    // form and count as a change.
    fresh.sidebarWidth = std::clamp(fresh.sidebarWidth, 192.0, 360.0);
    return preferenceSyncFields(preferences) == preferenceSyncFields(fresh);
}

}  // namespace

std::set<Uuid> untouchedFirstStartProfiles(const BrowserSnapshot& snapshot,
                                           const std::optional<std::string>& appearance) {
    // No stored appearance counts as unchanged, just like "system".
    if (appearance && *appearance != "system") return {};
    if (!syncedSettingsUnchanged(snapshot.preferences)) return {};
    const auto made = makeDefaultProfiles();
    std::set<Uuid> untouched;
    // Runs parallel to `made`. If two profiles both fit only made[0], the first takes it and the
    // second finds matched[0] set and is left out.
    std::vector<bool> matched(made.size(), false);
    for (const auto& profile : snapshot.profiles) {
        if (profile.privateMode) continue;
        for (std::size_t i = 0; i < made.size(); ++i) {
            // Each of the first start's profiles stands for one profile only.
            if (matched[i] || !asFirstStartMadeIt(profile, made[i]) ||
                !onlyStartPagesOpen(snapshot, profile.id))
                continue;
            matched[i] = true;
            untouched.insert(profile.id);
            break;
        }
    }
    return untouched;
}

}  // namespace mirl
