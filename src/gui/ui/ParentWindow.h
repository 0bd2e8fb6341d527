#pragma once

#include <gtkmm/window.h>

namespace mirl {

// Opens `window` over `parent`: the window manager keeps it above its parent, and it is one of
// the application's windows, so the application stays active while it has the focus and the
// application's shortcuts reach it. Without a parent nothing changes.
inline void setParentWindow(Gtk::Window& window, Gtk::Window* parent) {
    if (!parent) return;
    window.set_transient_for(*parent);
    if (auto application = parent->get_application()) window.set_application(application);
}

// Makes a window with no parent one of the application's windows.
inline void addToApplication(Gtk::Window& window) {
    GApplication* application = g_application_get_default();
    if (GTK_IS_APPLICATION(application))
        gtk_window_set_application(window.gobj(), GTK_APPLICATION(application));
}

}  // namespace mirl
