#include "gui/ui/DragEscapeWatch.h"

#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace mirl {

DragEscapeWatch::DragEscapeWatch(GdkDrag* drag) : drag_(GObjectRef<GdkDrag>::retain(drag)) {
    GdkDisplay* display = drag ? gdk_drag_get_display(drag) : nullptr;
    // Elsewhere (Wayland) the compositor hears the key and cancels the drag itself.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int event = 0, error = 0;
    if (!XQueryExtension(xdisplay, "XInputExtension", &inputOpcode_, &event, &error)) return;
    escapeKeycode_ = XKeysymToKeycode(xdisplay, XK_Escape);
    if (escapeKeycode_ == 0) return;
    display_ = display;
    handler_ = g_signal_connect(display, "xevent", G_CALLBACK(&DragEscapeWatch::seen), this);
}

DragEscapeWatch::~DragEscapeWatch() { stop(); }

void DragEscapeWatch::stop() {
    if (handler_) g_signal_handler_disconnect(display_, handler_);
    handler_ = 0;
}

int DragEscapeWatch::seen(GdkDisplay*, const void* event, gpointer data) {
    auto* self = static_cast<DragEscapeWatch*>(data);
    const auto* xevent = static_cast<const XEvent*>(event);
    if (xevent->type != GenericEvent) return FALSE;
    // GDK has read the event's data before it tells of the event.
    const XGenericEventCookie& cookie = xevent->xcookie;
    if (cookie.extension != self->inputOpcode_ || cookie.evtype != XI_KeyPress || !cookie.data) return FALSE;
    const auto* key = static_cast<const XIDeviceEvent*>(cookie.data);
    if (static_cast<unsigned>(key->detail) != self->escapeKeycode_) return FALSE;
    // Cancelling may end this watch's owner: nothing of it is touched afterwards.
    self->stop();
    const GObjectRef<GdkDrag> drag = self->drag_;
    g_signal_emit_by_name(drag.get(), "cancel", GDK_DRAG_CANCEL_USER_CANCELLED);
    return FALSE;
}

}  // namespace mirl
