#include "core/sidebar/SiteSettingsPanelController.h"

#include "core/sidebar/SidebarPresentation.h"

namespace mirl {

void SiteSettingsPanelController::close() {
    if (visible.get()) visible = false;
    if (trigger == SiteSettingsSource::sidebar && !sidebar_.sidebarVisible.get()) sidebar_.hoveredSidebar = false;
    trigger.reset();
}

}  // namespace mirl
