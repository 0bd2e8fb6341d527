/*
 * Reserves a strip at the bottom of the X screen with a dock window and reads back what the window
 * manager and server make of it. Everything runs over GDK's own X connection, so a default X11
 * display must be open first. The panel's strut lasts as long as its window, which the destructor
 * destroys.
 */
#include "support/xinput/XScreen.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

namespace mirl::test {

namespace {

Display* xDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace

BottomPanel::BottomPanel(int free) {
    Display* display = xDisplay();
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    // On a 1280x800 screen with `free` 600, the window starts at y 600 and is 200 high.
    window_ =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, free, width, height - free, 0, 0, 0);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // Left, right, top and bottom, then where each edge's strut starts and ends.
    const long strut[12] = {0, 0, 0, height - free, 0, 0, 0, 0, 0, 0, 0, width - 1};
    // Xlib takes format 32 data as an array of longs, even where those have 64 bits. Set before
    // mapping, the strut is there when the window manager first handles the window.
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XMapWindow(display, window_);
    XFlush(display);
}

BottomPanel::~BottomPanel() {
    XDestroyWindow(xDisplay(), window_);
    XFlush(xDisplay());
}

GdkRectangle BottomPanel::workArea() {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle area{};
    gdk_x11_monitor_get_workarea(monitor, &area);
    g_object_unref(monitor);
    return area;
}

GdkRectangle screenFrame(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    // An unrealized window has no surface and yields an all-zero rectangle.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return {};
    Display* display = xDisplay();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                          &child);
    return {x, y, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
}

}  // namespace mirl::test
