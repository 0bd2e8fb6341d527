#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace mirl {

// Takes the window's keyboard focus away from `subtree` before it leaves the window. GTK 4.8
// keeps the focused widget as a plain pointer until the window's next frame after that widget
// left, so a focused widget that goes at once would leave the window pointing at freed memory.
// Asked of GTK itself: the focus may be a widget whose wrapper has already gone.
inline void releaseFocusWithin(Gtk::Widget& subtree) {
    GtkRoot* root = gtk_widget_get_root(subtree.gobj());
    if (!root) return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && (focus == subtree.gobj() || gtk_widget_is_ancestor(focus, subtree.gobj())))
        gtk_root_set_focus(root, nullptr);
}

// Keeps a window's keyboard focus on the window itself whenever it would go nowhere: the focused
// widget left the window, was let go (above), or a page that had it was replaced. GTK 4.8's
// autohide pop-overs compare the window's focus with themselves without asking whether there is
// one, so a menu opened from a control that takes no focus would raise a critical. The first focus
// of a new window is still the toolkit's to choose.
inline void keepFocusInWindow(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, "mirl-keeps-focus")) return;
    g_object_set_data(object, "mirl-keeps-focus", GINT_TO_POINTER(1));
    g_signal_connect(object, "notify::focus-widget", G_CALLBACK(+[](GObject* changed, GParamSpec*, gpointer) {
                         GtkWidget* self = GTK_WIDGET(changed);
                         if (gtk_widget_in_destruction(self) || gtk_root_get_focus(GTK_ROOT(changed))) return;
                         gtk_root_set_focus(GTK_ROOT(changed), self);
                     }),
                     nullptr);
}

}  // namespace mirl
