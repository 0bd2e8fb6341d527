#pragma once

#include <gtkmm/widget.h>

namespace mirl {

// Takes the window's keyboard focus away from `subtree` before it leaves the window. GTK 4.8
// keeps the focused widget as a plain pointer until the window's next frame after that widget
// left, so a focused widget that goes at once would leave the window pointing at freed memory.
// Asked of GTK itself: the focus may be a widget whose wrapper has already gone.
// Whether the window's keyboard focus is `subtree` or inside it.
inline bool holdsFocus(Gtk::Widget& subtree) {
    GtkRoot* root = gtk_widget_get_root(subtree.gobj());
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == subtree.gobj() || gtk_widget_is_ancestor(focus, subtree.gobj()));
}

inline void releaseFocusWithin(Gtk::Widget& subtree) {
    GtkRoot* root = gtk_widget_get_root(subtree.gobj());
    if (!root) return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && (focus == subtree.gobj() || gtk_widget_is_ancestor(focus, subtree.gobj())))
        gtk_root_set_focus(root, nullptr);
}

}  // namespace mirl
