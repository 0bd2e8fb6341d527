#include "gui/sidebar/SidebarStyles.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installSidebarStyles() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    installIconStyles();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(R"(
.mirl-sidebar { color: #1c1c1e; }
.mirl-sidebar.dark { color: #f2f2f7; }
.mirl-sidebar label { font-size: 13px; }
.mirl-sidebar .mirl-sidebar-address { border-radius: 8px; background-color: rgba(255,255,255,0.18); }
.mirl-sidebar.dark .mirl-sidebar-address { background-color: rgba(255,255,255,0.08); }
.mirl-sidebar .mirl-sidebar-address-button { background: none; border: none; box-shadow: none; padding: 0 8px 0 0;
    min-height: 28px; }
.mirl-sidebar .mirl-sidebar-address-label { font-size: 12px; }
.mirl-sidebar .mirl-row-button { background: none; border: none; box-shadow: none; padding: 0; min-height: 20px;
    min-width: 20px; border-radius: 4px; }
.mirl-sidebar .mirl-row-button:hover { background-color: rgba(0,0,0,0.045); }
.mirl-sidebar.dark .mirl-row-button:hover { background-color: rgba(255,255,255,0.045); }
.mirl-sidebar .mirl-new-tab-label { border-radius: 8px; background-color: rgba(0,0,0,0.035); padding: 0 8px; }
.mirl-sidebar.dark .mirl-new-tab-label { background-color: rgba(255,255,255,0.035); }
.mirl-sidebar .mirl-shortcut-hint { font-size: 10px; opacity: 0.45; }
.mirl-sidebar .mirl-profile-button { background: none; border: none; box-shadow: none; padding: 0 8px; }
.mirl-sidebar .mirl-profile-name { font-size: 13px; }
/* The bottom row's buttons take the sidebar's ink, not the toolkit theme's (a dark sidebar over a
   light desktop). */
.mirl-sidebar .mirl-sidebar-controls > button { color: inherit; }
.mirl-sidebar *:drop(active) { box-shadow: none; }
.mirl-sidebar .mirl-extension-strip { border-radius: 6px; background-color: rgba(0,0,0,0.035); }
.mirl-sidebar.dark .mirl-extension-strip { background-color: rgba(255,255,255,0.035); }
.mirl-sidebar .mirl-extension-button { background: none; border: none; box-shadow: none; padding: 0; min-width: 0;
    min-height: 0; border-radius: 6px; }
.mirl-sidebar .mirl-extension-button:hover { background-color: rgba(0,0,0,0.045); }
.mirl-sidebar .mirl-extension-badge { font-size: 8px; font-weight: 600; border-radius: 4px; padding: 0 2px;
    min-height: 10px; margin: 0 -2px -1px 0; }
.mirl-sidebar .mirl-extension-placeholder { font-size: 11px; opacity: 0.55; }
.mirl-extension-popup-title { font-size: 12px; font-weight: 600; }
.mirl-sidebar .mirl-drop-indicator { background-color: @accent_bg_color; border-radius: 1px; }
.mirl-sidebar .mirl-group-row { font-weight: 600; }
.mirl-sidebar .mirl-lit { background-color: rgba(0,0,0,0.08); border-radius: 6px; }
.mirl-sidebar.dark .mirl-lit { background-color: rgba(255,255,255,0.08); }
.mirl-tab-drag-preview { border-radius: 8px; background-color: rgba(255,255,255,0.92); color: #1c1c1e;
    padding: 0 8px; }
.mirl-tab-drag-preview.dark { background-color: rgba(30,30,30,0.92); color: #f2f2f7; }
.mirl-sidebar-divider { background: none; }
.mirl-sidebar .mirl-weather-chip { background: none; border: none; box-shadow: none; padding: 0; min-height: 0;
    border-radius: 8px; margin: 0 8px 6px 8px; }
.mirl-sidebar label.mirl-weather-chip-title { font-size: 12px; }
.mirl-sidebar label.mirl-weather-chip-subtitle { font-size: 10px; opacity: 0.55; }
.mirl-sidebar label.mirl-weather-chip-temperature { font-size: 24px; font-weight: 300; font-feature-settings: "tnum"; }
.mirl-sidebar .mirl-weather-chip.compact label.mirl-weather-chip-temperature { font-size: 16px; }
)");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

namespace {

void fillRounded(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Gdk::RGBA& color) {
    int width = widget.get_width(), height = widget.get_height();
    if (width <= 0 || height <= 0) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, 8);
    auto* shot = snapshot->gobj();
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

bool sidebarIsDark(const Gtk::Widget& widget) {
    for (auto* ancestor = const_cast<Gtk::Widget*>(&widget); ancestor; ancestor = ancestor->get_parent())
        if (ancestor->has_css_class("mirl-sidebar")) return ancestor->has_css_class("dark");
    return false;
}

}  // namespace mirl
