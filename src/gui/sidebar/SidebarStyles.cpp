/*
 * Paints the rounded row fills and tells which look the chrome around a widget has. Both fills
 * choose a colour from `dark` and pass it to one helper, which covers the widget's whole
 * allocation, so a fill drawn after a row's content would hide it.
 */
#include "gui/sidebar/SidebarStyles.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installSidebarStyles() { installStyleSheet("css/sidebar.css"); }

namespace {

void fillRounded(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Gdk::RGBA& color) {
    int width = widget.get_width(), height = widget.get_height();
    if (width <= 0 || height <= 0) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, 8);
    auto* shot = snapshot->gobj();
    // The clip rounds the corners of a plain colour rectangle. The pop below must match this push,
    // or the snapshot's stack is left unbalanced.
    gtk_snapshot_push_rounded_clip(shot, &rounded);
    gtk_snapshot_append_color(shot, color.gobj(), &bounds);
    gtk_snapshot_pop(shot);
}

}  // namespace

void fillRoundedRow(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool dark, double opacity) {
    if (opacity <= 0) return;
    Gdk::RGBA color;
    double primary = dark ? 1 : 0;
    color.set_rgba(primary, primary, primary, opacity);
    fillRounded(widget, snapshot, color);
}

void fillSelectedRow(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool dark) {
    Gdk::RGBA color;
    if (dark) color.set_rgba(0.118, 0.118, 0.118, 1);
    else color.set_rgba(1, 1, 1, 1);
    fillRounded(widget, snapshot, color);
}

// Starts at the widget itself and stops at the nearest one with the sidebar's class. A widget with
// no sidebar above it gives false.
bool sidebarIsDark(const Gtk::Widget& widget) {
    for (auto* ancestor = const_cast<Gtk::Widget*>(&widget); ancestor; ancestor = ancestor->get_parent())
        if (ancestor->has_css_class("mirl-sidebar")) return ancestor->has_css_class("dark");
    return false;
}

}  // namespace mirl
