#include "gui/ui/DialogWindowFrame.h"

#include <gdk/x11/gdkx.h>

namespace mirl {

namespace {

// The Motif window manager hints, as window managers read them.
constexpr unsigned long hintFunctions = 1 << 0, hintDecorations = 1 << 1;
constexpr unsigned long functionMove = 1 << 2, functionClose = 1 << 5;
constexpr unsigned long decorationBorder = 1 << 1;

struct MotifHints {
    unsigned long flags = 0, functions = 0, decorations = 0;
    long inputMode = 0;
    unsigned long status = 0;
};

GdkSurface* x11Surface(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    return surface && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

void setHints(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return;
    GdkDisplay* display = gdk_surface_get_display(surface);
    MotifHints hints;
    hints.flags = hintFunctions | hintDecorations;
    hints.functions = functionMove | functionClose;
    // A border only: window managers that keep a title bar keep its minimise and maximise
    // buttons too (openbox does), and a sheet names its subject in its own first line.
    hints.decorations = decorationBorder;
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_MOTIF_WM_HINTS");
    XChangeProperty(GDK_DISPLAY_XDISPLAY(display), GDK_SURFACE_XID(surface), property, property, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&hints), 5);
}

}  // namespace

void frameAsDialog(Gtk::Window& window) {
    // GTK writes its own hints as it shows the window: ours follow them, and the window manager
    // takes the change at once.
    window.signal_map().connect([&window] { setHints(window); });
    if (window.get_mapped()) setHints(window);
}

std::optional<DialogFrameHints> dialogFrameHints(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_MOTIF_WM_HINTS");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_SURFACE_XID(surface), property, 0, 5, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<DialogFrameHints> out;
    if (data && format == 32 && count >= 3) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out = DialogFrameHints{values[1], values[2]};
    }
    if (data) XFree(data);
    return out;
}

}  // namespace mirl
