/*
 * Draws a rounded track across the whole width and, over it, a filled part as wide as the
 * fraction. setFraction() limits the value, tells assistive technology and asks for a redraw;
 * snapshot_vfunc() turns the stored value into pixels.
 */
#include "gui/start/StartProgressLine.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

constexpr int lineHeight = 4;

void capsule(const Glib::RefPtr<Gtk::Snapshot>& snapshot, float width, float height, const Gdk::RGBA& color) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, height / 2);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), color.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace

StartProgressLine::StartProgressLine() {
    set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 1.0,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0, -1);
}

void StartProgressLine::setFraction(double fraction) {
    // 1.7 becomes 1, while NaN and both infinities become 0. A stored NaN would never equal
    // itself, so the check below would redraw on every call.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (fraction == fraction_) return;
    fraction_ = fraction;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, fraction_, -1);
    queue_draw();
}

void StartProgressLine::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? lineHeight : 0;
}

void StartProgressLine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    auto track = get_style_context()->get_color();
    track.set_alpha(track.get_alpha() * 0.12);
    capsule(snapshot, width, height, track);
    Gdk::RGBA accent;
    if (!get_style_context()->lookup_color("theme_selected_bg_color", accent))
        accent.set_rgba(0.21, 0.52, 0.89);
    if (fraction_ > 0) capsule(snapshot, static_cast<float>(width * fraction_), height, accent);
}

}  // namespace mirl
