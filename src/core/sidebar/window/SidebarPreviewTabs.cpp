/*
 * Builds a lookup from saved-tab ids to the open tabs of one profile in one window. It walks the
 * profile's runtime first and the two preview maps after it, so a tab from the runtime wins over a
 * preview with the same key. The map holds bare pointers, good only while the runtime and the
 * previews keep those tabs.
 */
#include "core/sidebar/window/SidebarPreviewTabs.h"

#include <memory>

#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl::ProfileSidebarPreview {

std::map<Uuid, BrowserTab*> liveTabs(const WindowContext& window, const PreviewTabs& pinPreviews,
                                     const PreviewTabs& groupPreviews, const Profile& profile) {
    std::map<Uuid, BrowserTab*> tabs;
    // Reading never makes a runtime: a profile without one has no live tabs.
    const auto& runtimes = window.application.runtimes();
    if (auto runtime = runtimes.find(profile.id); runtime != runtimes.end() && runtime->second)
        for (const auto& [id, tab] : runtime->second->tabs()) {
            if (!tab || tab->windowID != window.id) continue;
            // One tab can sit under three keys, its own id, its pin's and its group member's, all
            // with the same pointer.
            tabs.emplace(tab->id, tab.get());
            if (tab->pinnedShortcutID) tabs.emplace(*tab->pinnedShortcutID, tab.get());
            if (tab->groupMemberID) tabs.emplace(*tab->groupMemberID, tab.get());
        }
    for (const PreviewTabs* previews : {&pinPreviews, &groupPreviews})
        for (const auto& [key, tab] : *previews)
            if (tab && tab->profileID == profile.id) tabs.emplace(key, tab.get());
    return tabs;
}

}  // namespace mirl::ProfileSidebarPreview
