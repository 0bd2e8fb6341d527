/*
 * Derives the page's insets and top bar from sidebarPresented, while the actions here write only
 * sidebarVisible. After each change of sidebarVisible, visibilityDidChange must run with the old
 * value to bring the two together.
 */
#include "core/sidebar/SidebarPresentation.h"

#include "core/model/BrowserPreferences.h"

namespace mirl {

void SidebarPresentation::visibilityDidChange(bool previous, double now) {
    if (sidebarVisible.get() == previous) return;
    hoveredSidebar = false;
    if (sidebarPresented.get() == sidebarVisible.get()) return;
    sidebarPresented = sidebarVisible.get();
    // Hiding at 10 seconds blocks the hover reveal until 10.3; showing sets no pause.
    sidebarRevealReadyAt = sidebarVisible.get() ? now : now + revealDelaySeconds;
}

double SidebarPresentation::topBarHeight(const BrowserPreferences& preferences) const {
    if (sidebarPresented.get()) return 0;
    return preferences.effectiveSidebarOnlyChrome() ? 0 : topBarHeightWithoutSidebar;
}

double SidebarPresentation::pageInset(const BrowserPreferences& preferences) const {
    if (sidebarPresented.get()) return pageInsetSize;
    if (!preferences.effectiveSidebarOnlyChrome()) return 0;
    if (!preferences.effectiveInsetCollapsedPage()) return 0;
    return pageInsetSize;
}

double SidebarPresentation::pageLeadingInset(const BrowserPreferences& preferences) const {
    return sidebarPresented.get() ? preferences.sidebarWidth : pageInset(preferences);
}

bool SidebarPresentation::revealOnHover(Point point, double time, std::optional<Size> size) {
    if (sidebarVisible.get()) return false;
    if (time < sidebarRevealReadyAt) return false;
    // Written as a negation so that an x that is not a number is refused too.
    if (!(point.x >= 0 && point.x < hoverEdgeWidth)) return false;
    if (!size || point.y < 0 || point.y >= size->height || point.x >= size->width) return false;
    hoveredSidebar = true;
    return true;
}

void SidebarPresentation::showTray() {
    sidebarVisible = true;
    // A fresh id signals the request even when the sidebar already shows.
    trayToggleID = Uuid::make();
}

void SidebarPresentation::toggleExtensions() {
    // Opening the strip also shows the sidebar; closing it leaves the sidebar as it is.
    if (!extensionsVisible.get()) sidebarVisible = true;
    extensionsVisible = !extensionsVisible.get();
}

}  // namespace mirl
