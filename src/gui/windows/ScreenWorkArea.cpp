/*
 * Takes the first monitor's free area, or its whole geometry as a fallback, and flips it from
 * top-down to bottom-up coordinates.
 */
#include "gui/windows/ScreenWorkArea.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "core/base/GLibHandle.h"

namespace mirl {

// On a monitor 1080 high at y 0, a bottom panel of 40 leaves y 0 and height 1040, so the frame's y
// is 1080 - 1040 = 40. A top panel of 40 gives 1080 - (40 + 1040) = 0.
std::optional<FrameRect> primaryWorkArea(GdkDisplay* display) {
    if (!display) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (!monitors || g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    // g_list_model_get_item() hands over a reference, which adopt() takes on.
    auto monitor = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor.get(), &geometry);
    GdkRectangle area = geometry;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor.get())) gdk_x11_monitor_get_workarea(monitor.get(), &area);
#endif
    if (area.width <= 0 || area.height <= 0) area = geometry;
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    // The toolkit counts down from the top; frames count up from the bottom.
    return FrameRect{static_cast<double>(area.x - geometry.x),
                     static_cast<double>(geometry.y + geometry.height - (area.y + area.height)),
                     static_cast<double>(area.width), static_cast<double>(area.height)};
}

}  // namespace mirl
