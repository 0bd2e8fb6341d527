/*
 * Draws a pad on which a knob stands for a hue, left to right, and a strength, upward, and lets
 * the user move it by pointer or arrow keys. Both inputs end in edit(), which stores the values,
 * redraws and emits changed if they differ. show() brings in values from outside and emits
 * nothing, so an owner can answer changed with show() without a loop. The knob's place is worked
 * out from the values and the current size each time; the arithmetic for that, the steps and the
 * dots comes from ProfileColorPad.
 */
#include "gui/profiles/ProfileColorPadView.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

#include "core/ui/ChromePalette.h"
#include "gui/ui/CursorRegion.h"

namespace mirl {

namespace Pad = ProfileColorPad;

namespace pad_drawing {

constexpr float cornerRadius = 16;

// Gives all four corners one radius. With a radius of half the side the result is a circle, as in
// appendCircle(): diameter 10 around (20, 20) gives a box from 15 to 25 with radius 5.
GskRoundedRect roundedRect(float x, float y, float width, float height, float radius) {
    GskRoundedRect rect;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, width, height);
    gsk_rounded_rect_init_from_rect(&rect, &bounds, radius);
    return rect;
}

GdkRGBA padColor(const RgbaColor& color, double alpha) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(alpha)};
}

// A color node fills a rectangle, so the circle comes from a rounded clip around the fill. Each
// push needs its pop, or the clip would cover whatever is drawn next.
void appendCircle(GtkSnapshot* snapshot, double cx, double cy, double diameter, const GdkRGBA& color) {
    auto circle = roundedRect(static_cast<float>(cx - diameter / 2), static_cast<float>(cy - diameter / 2),
                              static_cast<float>(diameter), static_cast<float>(diameter), static_cast<float>(diameter / 2));
    gtk_snapshot_push_rounded_clip(snapshot, &circle);
    gtk_snapshot_append_color(snapshot, &color, &circle.bounds);
    gtk_snapshot_pop(snapshot);
}

}  // namespace pad_drawing

using namespace pad_drawing;

ProfileColorPadView::ProfileColorPadView() {
    set_name("profile-color-pad");
    set_focusable(true);
    set_can_target(true);
    set_tooltip_text("drag to change color and intensity; use arrow keys for fine adjustments");
    // A slider to assistive technologies; the role can be set only before the widget is shown.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_SLIDER, nullptr);
    // The list ends with -1 and the numbers are read as doubles, so they need a decimal point.
    // announce() reports the strength on this scale.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "profile color and intensity", GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 0.16, -1);
    region_ = std::make_unique<CursorRegionController>(*this, "grab");
    // The region hands over x, y and then the button state, while pointer() takes the state first.
    // The knob's square is placed later, by size_allocate_vfunc(), as the pad has no size yet.
    region_->update(region_->knob(), [this](double x, double y, bool down) { pointer(down, x, y); });

    auto keys = Gtk::EventControllerKey::create();
    // Returning true keeps an arrow key from also moving the focus to another widget; other keys
    // go on as usual. The hue steps take fallback_ too, as they may have to start without a
    // selection.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            switch (keyval) {
                case GDK_KEY_Left:
                case GDK_KEY_KP_Left: edit(Pad::stepHue(values_, fallback_, -Pad::hueKeyStep)); return true;
                case GDK_KEY_Right:
                case GDK_KEY_KP_Right: edit(Pad::stepHue(values_, fallback_, Pad::hueKeyStep)); return true;
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up: edit(Pad::stepStrength(values_, Pad::strengthKeyStep)); return true;
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down: edit(Pad::stepStrength(values_, -Pad::strengthKeyStep)); return true;
                default: return false;
            }
        },
        false);
    add_controller(keys);
    property_has_focus().signal_changed().connect([this] { queue_draw(); });
    announce();
}

ProfileColorPadView::~ProfileColorPadView() = default;

void ProfileColorPadView::show(const Pad::Values& values, const RgbaColor& fallback) {
    if (values == values_ && fallback == fallback_) return;
    values_ = values;
    fallback_ = fallback;
    announce();
    placeKnob();
    queue_draw();
}

void ProfileColorPadView::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    queue_draw();
}

Pad::Size ProfileColorPadView::size() const { return {static_cast<double>(get_width()), static_cast<double>(get_height())}; }

Pad::Point ProfileColorPadView::marker() const {
    return Pad::markerPosition(size(), Pad::shownHue(values_.selection, fallback_), values_.strength);
}

// Uses the resting diameter even during a drag, so the square given to the region keeps its size
// while the drawn knob follows dragging_.
void ProfileColorPadView::placeKnob() {
    const auto m = marker();
    region_->setKnob(CursorRegion::squareAround(m.x, m.y, Pad::knobDiameter(false)));
}

void ProfileColorPadView::announce() {
    const auto text = Pad::accessibilityValue(values_, fallback_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                   clampedTintStrength(values_.strength), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   text.c_str(), -1);
}

// The values are compared before they are stored and sent after, so a listener that calls show()
// with them returns early. The redraw runs even for equal values, because a release in place
// changes dragging_ and with it the glow.
void ProfileColorPadView::edit(const Pad::Values& values) {
    const bool same = values == values_;
    values_ = values;
    announce();
    placeKnob();
    queue_draw();
    if (!same) changed.emit(values_);
}

void ProfileColorPadView::pointer(bool down, double x, double y) {
    dragging_ = down;
    grab_focus();
    edit(Pad::applyDrag(values_, fallback_, {x, y}, size()));
}

void ProfileColorPadView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? 120 : 88;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 300 : 208;
    minimumBaseline = naturalBaseline = -1;
}

void ProfileColorPadView::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget::size_allocate_vfunc(width, height, baseline);
    // The knob's square is in pixels, so a new size moves it even when the values stay the same.
    placeKnob();
}

void ProfileColorPadView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    auto* snapshot = snapshotRef->gobj();
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    const auto shape = roundedRect(0, 0, width, height, cornerRadius);
    const auto m = marker();
    const RgbaColor shown = values_.selection ? values_.selection->rgbComponents() : fallback_;
    const float ink = dark_ ? 1.f : 0.f;

    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    const RgbaColor ground = greyColor(dark_ ? 0.16 : 0.84);
    const GdkRGBA base = padColor(ground, 1);
    gtk_snapshot_append_color(snapshot, &base, &shape.bounds);
    const auto colors = Pad::spectrum();
    std::vector<GskColorStop> stops;
    // Spreads the colors evenly from 0 to 1: five would stand at 0, 0.25, 0.5, 0.75 and 1. The
    // division needs at least two colors.
    for (std::size_t i = 0; i < colors.size(); ++i)
        stops.push_back({static_cast<float>(i) / static_cast<float>(colors.size() - 1), padColor(colors[i], 0.92)});
    graphene_point_t leading = GRAPHENE_POINT_INIT(0, 0), trailing = GRAPHENE_POINT_INIT(width, 0);
    gtk_snapshot_append_linear_gradient(snapshot, &shape.bounds, &leading, &trailing, stops.data(), stops.size());
    // The spectrum fades out toward the bottom, where the intensity is 0: the ground laid back
    // over it, clear at the top and whole at the bottom, is the same as masking it.
    const GskColorStop fade[] = {{0, padColor(ground, 0)}, {1, padColor(ground, 1)}};
    graphene_point_t top = GRAPHENE_POINT_INIT(0, 0), bottom = GRAPHENE_POINT_INIT(0, height);
    gtk_snapshot_append_linear_gradient(snapshot, &shape.bounds, &top, &bottom, fade, 2);

    // The glow around the knob.
    const double glow = Pad::glowDiameter(dragging_);
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(m.x), static_cast<float>(m.y));
    graphene_rect_t glowBounds = GRAPHENE_RECT_INIT(static_cast<float>(m.x - glow / 2), static_cast<float>(m.y - glow / 2),
                                                    static_cast<float>(glow), static_cast<float>(glow));
    // Fades to the same color at alpha 0, so the edge thins out without changing hue.
    const GskColorStop glowStops[] = {{0, padColor(shown, dragging_ ? 0.3 : 0.12)}, {1, padColor(shown, 0)}};
    gtk_snapshot_append_radial_gradient(snapshot, &glowBounds, &centre, static_cast<float>(glow / 2),
                                        static_cast<float>(glow / 2), 0, 1, glowStops, 2);

    for (const auto& dot : Pad::dots(size(), m, dragging_ ? 1 : 0))
        appendCircle(snapshot, dot.x, dot.y, dot.diameter, {ink, ink, ink, static_cast<float>(dot.opacity)});

    const double knob = Pad::knobDiameter(dragging_);
    // This shape sits 2 lower than the knob and serves only for the shadow. With a knob 20 wide
    // centered at y 50, the shadow's shape spans 42 to 62 and the knob 40 to 60.
    auto knobShape = roundedRect(static_cast<float>(m.x - knob / 2), static_cast<float>(m.y - knob / 2 + 2),
                                 static_cast<float>(knob), static_cast<float>(knob), static_cast<float>(knob / 2));
    const GdkRGBA shadow = {0, 0, 0, 0.18f};
    gtk_snapshot_append_outset_shadow(snapshot, &knobShape, &shadow, 0, 0, 0, dragging_ ? 10.f : 3.f);
    appendCircle(snapshot, m.x, m.y, knob, {1, 1, 1, 1});
    // Closes the pad's rounded clip. The border goes on last, over everything inside, and turns
    // thicker and stronger with focus.
    gtk_snapshot_pop(snapshot);

    const bool focused = has_focus();
    const float line = focused ? 2.f : 1.f;
    const GdkRGBA edge = {ink, ink, ink, focused ? 0.35f : 0.1f};
    const float widths[] = {line, line, line, line};
    const GdkRGBA edges[] = {edge, edge, edge, edge};
    gtk_snapshot_append_border(snapshot, &shape, widths, edges);
}

}  // namespace mirl
