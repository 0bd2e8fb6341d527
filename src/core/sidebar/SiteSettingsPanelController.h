#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"

namespace mirl {

class SidebarPresentation;

// Which control opened the site settings panel.
enum class SiteSettingsSource { toolbar, sidebar };

// A rectangle in the coordinates of the window that holds the panel, y growing downwards.
struct PanelRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PanelRect&) const = default;
};

// The per-site settings panel of a window: whether it shows and which site button opened it.
// The view that shows it follows `visible`; closing puts the window's state back.
class SiteSettingsPanelController {
public:
    static constexpr double preferredWidth = 340;
    static constexpr double siteHeight = 480;
    static constexpr double noSiteHeight = 156;
    static constexpr double anchorGap = 8;
    static constexpr double margin = 12;

    // Where the panel goes: its left edge at the anchor's, its top `anchorGap` under the anchor,
    // kept `margin` inside the visible frame and shrunk to fit it; where the bounds of a
    // coordinate conflict, the right or bottom one wins.
    static PanelRect panelFrame(const PanelRect& anchor, const PanelRect& visibleFrame,
                                double preferredHeight);

    explicit SiteSettingsPanelController(SidebarPresentation& sidebar) : sidebar_(sidebar) {}

    sigc::signal<void()> objectWillChange;
    Published<bool> visible{objectWillChange, false};
    std::optional<SiteSettingsSource> trigger;

    // Hides the panel; a panel opened from a hidden sidebar also ends the sidebar's reveal.
    void close();
    // The site button in charge of the panel: the recorded trigger, else a shown or
    // pointer-revealed sidebar, else the toolbar.
    SiteSettingsSource effectiveSource() const;

private:
    SidebarPresentation& sidebar_;
};

}  // namespace mirl
