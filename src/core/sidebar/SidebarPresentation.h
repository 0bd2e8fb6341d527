#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

struct BrowserPreferences;

// Whether a window's sidebar shows and where the page sits beside it: the sidebar's setting,
// its presentation (which follows the setting, with a pause after hiding during which the
// pointer can't bring it back), the reveal by hovering the window's left edge, the tray and
// the extension strip.
class SidebarPresentation {
public:
    struct Point {
        double x = 0;
        double y = 0;
    };
    struct Size {
        double width = 0;
        double height = 0;
    };

    static constexpr double topBarHeightWithoutSidebar = 32;
    static constexpr double pageInsetSize = 8;
    static constexpr double hoverEdgeWidth = 8;
    static constexpr double revealDelaySeconds = 0.3;

    sigc::signal<void()> objectWillChange;

    Published<bool> sidebarVisible{objectWillChange, true};
    Published<bool> sidebarPresented{objectWillChange, true};
    Published<bool> hoveredSidebar{objectWillChange, false};
    Published<Uuid> trayToggleID{objectWillChange, Uuid::make()};
    Published<bool> extensionsVisible{objectWillChange, false};
    // Seconds on the monotonic clock before which the pointer can't reveal the sidebar.
    double sidebarRevealReadyAt = 0;

    // Follows a change of the setting that happened at `now` (monotonic seconds).
    void visibilityDidChange(bool previous, double now);
    double topBarHeight(const BrowserPreferences& preferences) const;
    double pageInset(const BrowserPreferences& preferences) const;
    double pageLeadingInset(const BrowserPreferences& preferences) const;
    // Reveals the hidden sidebar when the pointer (in content coordinates) reaches the left
    // edge of content of `size`; `time` is seconds on the monotonic clock.
    bool revealOnHover(Point point, double time, std::optional<Size> size);
    void showTray();
    void toggleExtensions();
};

}  // namespace mirl
