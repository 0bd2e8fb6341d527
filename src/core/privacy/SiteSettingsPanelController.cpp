/*
 * Closes a window's site settings panel by resetting the window's shared state.
 */
#include "core/privacy/SiteSettingsPanelController.h"

#include "core/windows/BrowserWindowState.h"

namespace mirl {

void SiteSettingsPanelController::close() {
    if (window_.siteSettingsVisible.get()) window_.siteSettingsVisible = false;
    if (window_.siteSettingsTrigger == SiteSettingsSource::sidebar && !window_.sidebarVisible.get())
        window_.hoveredSidebar = false;
    // Cleared last, because the sidebar test above reads it.
    window_.siteSettingsTrigger.reset();
}

}  // namespace mirl
