/*
 * Clamps the site settings panel into the visible frame, answers which site button it belongs to,
 * and undoes the sidebar reveal on closing.
 */
#include "core/sidebar/SiteSettingsPanelController.h"

#include <algorithm>

#include "core/sidebar/SidebarPresentation.h"

namespace mirl {

PanelRect SiteSettingsPanelController::panelFrame(const PanelRect& anchor, const PanelRect& visibleFrame,
                                                  double preferredHeight) {
    const PanelRect& v = visibleFrame;
    const double w = std::min(preferredWidth, std::max(0.0, v.width - 2 * margin));
    const double h = std::min(preferredHeight, std::max(0.0, v.height - 2 * margin));
    // The right bound is applied last, so it wins: an anchor at 700 in a frame from 0 to 800 gives
    // min(700, 800 - 340 - 12) = 448.
    const double x = std::min(std::max(anchor.x, v.x + margin), v.x + v.width - w - margin);
    const double y =
        std::min(std::max(anchor.y + anchor.height + anchorGap, v.y + margin), v.y + v.height - h - margin);
    return {x, y, w, h};
}

SiteSettingsSource SiteSettingsPanelController::effectiveSource() const {
    if (trigger) return *trigger;
    if (sidebar_.sidebarVisible.get() || sidebar_.hoveredSidebar.get()) return SiteSettingsSource::sidebar;
    return SiteSettingsSource::toolbar;
}

void SiteSettingsPanelController::close() {
    if (visible.get()) visible = false;
    // Needs the trigger as recorded, so the reset has to come after it.
    if (trigger == SiteSettingsSource::sidebar && !sidebar_.sidebarVisible.get())
        sidebar_.hoveredSidebar = false;
    trigger.reset();
}

}  // namespace mirl
