#include <gtest/gtest.h>

#include "core/sidebar/SidebarPresentation.h"
#include "core/sidebar/SiteSettingsPanelController.h"

using namespace mirl;

TEST(SitePanelFrame, HangsUnderTheAnchorInsideTheVisibleFrame) {
    using C = SiteSettingsPanelController;
    struct Case {
        const char* name;
        PanelRect anchor, visible;
        double height;
        PanelRect frame;
    };
    const PanelRect window{0, 0, 1200, 800};
    const Case cases[] = {
        {"under the button", {300, 10, 24, 24}, window, C::siteHeight, {300, 42, 340, 480}},
        {"no site", {300, 10, 24, 24}, window, C::noSiteHeight, {300, 42, 340, 156}},
        {"left edge", {2, 10, 24, 24}, window, C::siteHeight, {12, 42, 340, 480}},
        {"right edge", {1100, 10, 24, 24}, window, C::siteHeight, {848, 42, 340, 480}},
        {"near the bottom covers the button",
         {300, 700, 24, 24},
         window,
         C::siteHeight,
         {300, 308, 340, 480}},
        {"small frame shrinks the panel",
         {50, 10, 24, 24},
         {0, 0, 300, 200},
         C::siteHeight,
         {12, 12, 276, 176}},
        {"offset frame", {500, 110, 24, 24}, {100, 100, 1000, 700}, C::siteHeight, {500, 142, 340, 480}},
        // Both bounds conflict: the right and the bottom one win.
        {"too small for the margins", {5, 5, 10, 10}, {0, 0, 20, 20}, C::siteHeight, {8, 8, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(C::panelFrame(c.anchor, c.visible, c.height), c.frame) << c.name;
}

TEST(SitePanelFrame, TheTriggerElseTheSidebarElseTheToolbarIsInCharge) {
    SidebarPresentation sidebar;
    SiteSettingsPanelController panel(sidebar);
    sidebar.sidebarVisible = false;
    EXPECT_EQ(panel.effectiveSource(), SiteSettingsSource::toolbar);
    sidebar.hoveredSidebar = true;
    EXPECT_EQ(panel.effectiveSource(), SiteSettingsSource::sidebar);
    sidebar.hoveredSidebar = false;
    sidebar.sidebarVisible = true;
    EXPECT_EQ(panel.effectiveSource(), SiteSettingsSource::sidebar);
    panel.trigger = SiteSettingsSource::toolbar;
    EXPECT_EQ(panel.effectiveSource(), SiteSettingsSource::toolbar);
}
