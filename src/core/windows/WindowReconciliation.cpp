/*
 * Brings one window in line with profiles whose pins and groups were replaced. The sidebar layout
 * is marked stale first, then the window's live tabs in profiles that are not private copy names,
 * icons and addresses from the profile and are written back over their workspace records. Previews
 * whose record is gone are disposed, and listeners are told last, when tabs, records and previews
 * agree.
 */
#include "core/windows/WindowReconciliation.h"

#include <algorithm>

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {
namespace {

// An absent list counts as an empty one. The result points into the list itself, so it is good
// only until that list changes.
const SavedTab* findSavedTab(const std::optional<std::vector<SavedTab>>& tabs, const Uuid& id) {
    if (!tabs) return nullptr;
    for (const auto& tab : *tabs)
        if (tab.id == id) return &tab;
    return nullptr;
}

const SavedTab* findGroupMember(const Profile& profile, const std::optional<Uuid>& groupID,
                                const Uuid& memberID) {
    if (!profile.pinnedGroups || !groupID) return nullptr;
    // Looks only in the group the tab names: a member that moved to another group is not found,
    // and its tab then leaves the group.
    for (const auto& group : *profile.pinnedGroups)
        if (group.id == *groupID) return findSavedTab(group.savedTabs, memberID);
    return nullptr;
}

}  // namespace

void alignTabWithProfile(BrowserTab& tab, const Profile& profile) {
    if (tab.pinnedShortcutID) {
        if (const SavedTab* shortcut = findSavedTab(profile.pinShortcuts, *tab.pinnedShortcutID)) {
            tab.pinnedTitle = shortcut->pinnedTitle;
            tab.pinnedIcon = shortcut->pinnedIcon;
            tab.pinPresentation = shortcut->pinPresentation;
            tab.pinnedAddress = shortcut->homeAddress();
        } else {
            tab.pinned = false;
            tab.pinnedShortcutID.reset();
            tab.pinnedAddress.reset();
            tab.pinnedTitle = std::nullopt;
            tab.pinnedIcon = std::nullopt;
        }
    }
    if (tab.groupMemberID) {
        if (const SavedTab* member = findGroupMember(profile, tab.groupID, *tab.groupMemberID)) {
            tab.customTitle = member->customTitle;
            tab.customIcon = member->customIcon;
            tab.pinnedAddress = member->homeAddress();
        } else {
            tab.groupID.reset();
            tab.groupMemberID.reset();
            // Pins and group members share this field: a tab that is still pinned keeps it, so
            // losing the group does not undo the address its pin gave it.
            if (!tab.pinned.get()) tab.pinnedAddress.reset();
        }
    }
}

void reconcileWindowWithProfiles(const ReconciledWindow& window, ApplicationState& application) {
    window.layoutChanged();
    for (const auto& [profileID, runtime] : application.runtimes()) {
        const Profile* p = application.profile(profileID);
        if (!p || p->privateMode) continue;
        for (const auto& [tabID, tab] : runtime->tabs()) {
            if (tab->windowID != window.context.id) continue;
            alignTabWithProfile(*tab, *p);
            // Only the content of a matching record is replaced, so its place in the workspace
            // stays; a tab without a record gets none.
            auto workspace = window.tabStrip.workspaces.find(profileID);
            if (workspace == window.tabStrip.workspaces.end()) continue;
            for (auto& record : workspace->second.tabs)
                if (record.id == tab->id) record = tab->savedTab();
        }
    }
    // A preview whose pin or group member is gone goes with it.
    auto dropPreviews = [&](std::map<Uuid, std::shared_ptr<BrowserTab>>& previews, auto holds) {
        for (auto it = previews.begin(); it != previews.end();) {
            const Profile* p = application.profile(it->second->profileID);
            if (p && holds(*p, it->first)) {
                ++it;
                continue;
            }
            // The pointer is moved out and the entry erased before dispose, so the map no longer
            // lists the preview while it is torn down and the iterator is already past it.
            auto preview = std::move(it->second);
            it = previews.erase(it);
            preview->dispose();
        }
    };
    dropPreviews(window.pinPreviews,
                 [](const Profile& p, const Uuid& id) { return findSavedTab(p.pinShortcuts, id) != nullptr; });
    dropPreviews(window.groupPreviews, [](const Profile& p, const Uuid& id) {
        if (!p.pinnedGroups) return false;
        return std::any_of(p.pinnedGroups->begin(), p.pinnedGroups->end(),
                           [&](const TabGroup& g) { return findSavedTab(g.savedTabs, id) != nullptr; });
    });
    window.previewsChanged();
    // Records were rewritten in place and previews went: the tab list arranges them again.
    for (const auto& [profileID, workspace] : window.tabStrip.workspaces)
        window.tabStrip.arrangementChanged.emit(profileID);
    window.context.objectWillChange.emit();
}

}  // namespace mirl
