#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"

namespace mirl {

class SidebarPresentation;

// Which control opened the site settings panel.
enum class SiteSettingsSource { toolbar, sidebar };

// The per-site settings panel of a window. Deliberately minimal: the panel itself comes with
// the privacy views; closing it already puts the window's state back.
class SiteSettingsPanelController {
public:
    explicit SiteSettingsPanelController(SidebarPresentation& sidebar) : sidebar_(sidebar) {}

    sigc::signal<void()> objectWillChange;
    Published<bool> visible{objectWillChange, false};
    std::optional<SiteSettingsSource> trigger;

    // Hides the panel; a panel opened from a hidden sidebar also ends the sidebar's reveal.
    void close();

private:
    SidebarPresentation& sidebar_;
};

}  // namespace mirl
