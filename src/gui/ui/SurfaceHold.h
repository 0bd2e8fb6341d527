#pragma once

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace mirl {

// Keeps a window's toolkit object until its surface is gone. The toolkit leaves one of the
// window's handlers on the surface when it destroys the window, and on X11 the display keeps
// the destroyed surface until the server confirms it: an event the server sent before that (a
// configure after a resize) still reaches the handler on a later turn of the main loop, which
// then reads the freed window. Called from a window's destructor, before the toolkit destroys it.
inline void holdUntilSurfaceGoes(Gtk::Window& window) {
    // A window the toolkit destroyed already has no object left to keep.
    GdkSurface* surface = window.gobj() ? gtk_native_get_surface(GTK_NATIVE(window.gobj())) : nullptr;
    if (!surface) return;
    g_object_weak_ref(
        G_OBJECT(surface), [](gpointer held, GObject*) { g_object_unref(held); }, g_object_ref(window.gobj()));
}

}  // namespace mirl
