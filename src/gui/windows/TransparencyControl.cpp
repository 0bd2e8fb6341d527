/*
 * Draws a slider for a value within 0…1 and ties it to the profile a window shows. Keys and
 * pointer both end in the track's choose(), which stores the value, redraws and emits the track's
 * `changed`; the control around it then refreshes its percentage and passes the value on through
 * its own `changed`, from where bindToWindowProfile() has it written to the profile. A value set
 * from code takes setValue() alone, which emits nothing, so showing a stored value doesn't write
 * it back.
 */
#include "gui/windows/TransparencyControl.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/WindowContext.h"
#include "gui/ui/CursorRegion.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

using namespace WindowSurface;

namespace {

constexpr float cornerRadius = 14;
constexpr int dotRows = 3;
constexpr float dotSpacing = 12;
// The thumb at rest; the pointer over it shows the open hand.
constexpr double thumbSide = 18;

// One radius serves all four corners; half the side of a square makes it a circle.
GskRoundedRect roundedRect(float x, float y, float width, float height, float radius) {
    GskRoundedRect rect;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, width, height);
    gsk_rounded_rect_init_from_rect(&rect, &bounds, radius);
    return rect;
}

// A circle is a colour fill clipped to a square with half its side as the corner radius. The push
// needs its pop, or whatever is drawn next stays clipped to this dot.
void appendCircle(GtkSnapshot* snapshot, float cx, float cy, float diameter, const GdkRGBA& color) {
    auto circle = roundedRect(cx - diameter / 2, cy - diameter / 2, diameter, diameter, diameter / 2);
    gtk_snapshot_push_rounded_clip(snapshot, &circle);
    gtk_snapshot_append_color(snapshot, &color, &circle.bounds);
    gtk_snapshot_pop(snapshot);
}

}  // namespace

TransparencyTrack::TransparencyTrack() {
    set_name("transparency-track");
    set_focusable(true);
    set_can_target(true);
    // The bounds travel as C varargs and are read back as doubles, so they must be written 0.0 and
    // 1.0: a plain 0 would be passed as an int and misread. The -1 ends the list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "window transparency",
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 1.0, -1);
    // Has to exist before the next two calls: setValue() places the knob through it and
    // setEnabled() updates it, both without a null check.
    region_ = std::make_unique<CursorRegionController>(*this, "grab");
    setValue(0);
    setEnabled(true);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            SliderKey key;
            switch (keyval) {
                case GDK_KEY_Left:
                case GDK_KEY_KP_Left:
                    key = SliderKey::left;
                    break;
                case GDK_KEY_Right:
                case GDK_KEY_KP_Right:
                    key = SliderKey::right;
                    break;
                case GDK_KEY_Home:
                case GDK_KEY_KP_Home:
                    key = SliderKey::home;
                    break;
                case GDK_KEY_End:
                case GDK_KEY_KP_End:
                    key = SliderKey::end;
                    break;
                default:
                    // Unhandled keys go on to other widgets, so Tab can still move the focus away.
                    return false;
            }
            choose(valueForKey(value_, key));
            return true;
        },
        false);
    add_controller(keys);
    // The border in snapshot_vfunc() is drawn from the focus, so a change of focus needs a new
    // drawing.
    property_has_focus().signal_changed().connect([this] { queue_draw(); });
}

void TransparencyTrack::setValue(double value) {
    // A step of zero moves nothing and is taken for its limiting to 0…1.
    value_ = step(value, 0);
    const std::string spoken = accessibilityValue(value_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, value_,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, spoken.c_str(), -1);
    placeKnob();
    queue_draw();
}

TransparencyTrack::~TransparencyTrack() = default;

// Disabling in the middle of a drag clears the flag here, so the next drawing has the thumb and
// the dots at rest. The value stays as it was.
void TransparencyTrack::setEnabled(bool enabled) {
    set_sensitive(enabled);
    if (!enabled) dragging_ = false;
    // The knob square is handed back unchanged; only the handler and the enabled state are set.
    // The handler drops y, since the track runs sideways only.
    region_->update(region_->knob(), [this](double x, double, bool down) { pointer(down, x); }, enabled);
}

// The square depends on the value and on the size, so both setValue() and a new allocation come
// here. In the constructor there is no size yet; the first allocation puts it right.
void TransparencyTrack::placeKnob() {
    region_->setKnob(CursorRegion::squareAround(thumbCenterX(value_, get_width()), get_height() / 2.0, thumbSide));
}

void TransparencyTrack::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget::size_allocate_vfunc(width, height, baseline);
    placeKnob();
}

void TransparencyTrack::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    queue_draw();
}

// Emits the stored value and not the argument, so listeners get it within the limits. It emits
// even when the value stays the same, as with Home pressed at the start.
void TransparencyTrack::choose(double value) {
    setValue(value);
    changed.emit(value_);
}

// The call with `active` false sets the value too, so the place of the release counts. The flag is
// set first: a handler of `changed` that asks dragging() gets the new state.
void TransparencyTrack::pointer(bool active, double x) {
    dragging_ = active;
    grab_focus();
    choose(valueForPointer(x, get_width()));
}

void TransparencyTrack::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    // The sizes don't depend on each other, so the size offered for the other direction is
    // ignored: 120 to 280 wide, 44 to 88 high. A size request can raise the minimum.
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? 120 : 44;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 280 : 88;
    minimumBaseline = naturalBaseline = -1;
}

void TransparencyTrack::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    auto* snapshot = snapshotRef->gobj();
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    if (width <= 0 || height <= 0) return;
    // White ink on dark and black on light; the low alphas below let the surface behind show
    // through.
    const float ink = dark_ ? 1.f : 0.f;
    const float x = static_cast<float>(thumbCenterX(value_, width)), y = height / 2;

    auto shape = roundedRect(0, 0, width, height, cornerRadius);
    // Keeps the dots, the thumb and its shadow inside the rounded field, even with the thumb at an
    // end. It is popped before the border, which is drawn unclipped.
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    const GdkRGBA fill = {ink, ink, ink, 0.045f};
    gtk_snapshot_append_color(snapshot, &fill, &shape.bounds);
    const GskColorStop stops[] = {{0, {ink, ink, ink, 0.06f}}, {1, {ink, ink, ink, 0}}};
    const graphene_point_t start = GRAPHENE_POINT_INIT(0, y), end = GRAPHENE_POINT_INIT(width, y);
    // Lies over the even fill and fades from left to right: at the left edge 0.045 and 0.06
    // together cover about 0.10, at the right edge only the 0.045 is left.
    gtk_snapshot_append_linear_gradient(snapshot, &shape.bounds, &start, &end, stops, 2);
    // The dot grid: dots near the thumb grow and brighten while it is dragged.
    const float expansion = dragging_ ? 1.f : 0.f;
    // Centres the rows on the middle line: three rows 12 apart start at y - 12 and end at y + 12.
    const float top = y - dotSpacing * (dotRows - 1) / 2;
    for (int row = 0; row < dotRows; ++row)
        for (float dx = dotSpacing / 2; dx < width; dx += dotSpacing) {
            const float dy = top + row * dotSpacing;
            // Falls from 1 at the thumb's centre to 0 at a distance of 60. While dragging, a dot
            // 30 away gets 0.5, so alpha 0.27 and diameter 3; at rest each dot has alpha 0.12 and
            // diameter 2.
            const float near = std::max(0.f, 1.f - std::hypot(dx - x, dy - y) / 60.f) * expansion;
            const GdkRGBA dot = {ink, ink, ink, 0.12f + 0.3f * near};
            appendCircle(snapshot, dx, dy, 2.f + 2.f * near, dot);
        }
    // The thumb, with its shadow two points down.
    const float diameter = dragging_ ? 30.f : 18.f;
    auto thumb = roundedRect(x - diameter / 2, y - diameter / 2 + 2, diameter, diameter, diameter / 2);
    const GdkRGBA shadow = {0, 0, 0, 0.18f};
    // Its own offsets are zero because the shape passed in is already moved down. It comes before
    // the white circle, which covers the part that falls under the thumb.
    gtk_snapshot_append_outset_shadow(snapshot, &thumb, &shadow, 0, 0, 0, dragging_ ? 8.f : 3.f);
    const GdkRGBA white = {1, 1, 1, 1};
    appendCircle(snapshot, x, y, diameter, white);
    gtk_snapshot_pop(snapshot);

    const bool focused = has_focus();
    const float line = focused ? 2.f : 1.f;
    const GdkRGBA edge = {ink, ink, ink, focused ? 0.35f : 0.1f};
    const float widths[] = {line, line, line, line};
    const GdkRGBA colors[] = {edge, edge, edge, edge};
    gtk_snapshot_append_border(snapshot, &shape, widths, colors);
}

TransparencyControl::TransparencyControl(int trackHeight) : Gtk::Box(Gtk::Orientation::VERTICAL, 10) {
    set_name("transparency-control");
    title_.add_css_class("heading");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    percent_.add_css_class("dim-label");
    percent_.add_css_class("monospace");
    header_.append(title_);
    header_.append(percent_);
    append(header_);
    // The -1 leaves the width to the track's own measuring; the height given here replaces its
    // minimum of 44 when it is larger.
    track_.set_size_request(-1, trackHeight);
    track_.set_hexpand(true);
    append(track_);
    for (auto* label : {&solid_, &frosted_, &notice_}) {
        label->add_css_class("caption");
        label->add_css_class("dim-label");
    }
    solid_.set_xalign(0);
    solid_.set_hexpand(true);
    frosted_.set_xalign(1);
    footer_.append(solid_);
    footer_.append(frosted_);
    append(footer_);
    notice_.set_xalign(0);
    notice_.set_visible(false);
    append(notice_);
    // The percentage is renewed before the value is passed on, so a handler that reads
    // percentLabel() finds the new text.
    track_.changed.connect([this](double value) {
        showValue();
        changed.emit(value);
    });
    showValue();
}

void TransparencyControl::setValue(double value) {
    // The track emits nothing for a value set this way, so the percentage has to be renewed by
    // hand.
    track_.setValue(value);
    showValue();
}

void TransparencyControl::setReduceTransparency(bool reduce) {
    // The track only: the title and the ends stay readable.
    track_.setEnabled(!reduce);
    track_.set_opacity(reduce ? 0.5 : 1);
    notice_.set_visible(reduce);
}

void TransparencyControl::showValue() { percent_.set_text(std::to_string(percent(track_.value())) + "%"); }


// Call it once for a control: each call connects one more writer and none is taken off. The window
// is held by reference and must outlive that connection.
void bindToWindowProfile(TransparencyControl& control, WindowContext& window) {
    const Profile& profile = window.selectedProfileRecord();
    // The window's own scheme, as its surface and sidebar draw it.
    control.track().setDark(windowDrawsDark(window));
    control.setValue(profileWindowTransparency(profile));
    control.setReduceTransparency(desktopPrefersHighContrast());
    // The handler keeps the id and not the record, and looks the profile up at each change. If the
    // window switches profile later, the choice still goes to the one bound here.
    const Uuid profileID = profile.id;
    control.changed.connect([&window, profileID](double value) {
        window.updateProfile(profileID, [value](Profile& stored) {
            // A profile may have no personalization yet; it gets a default one first, and an
            // existing one keeps its other settings.
            if (!stored.personalization) stored.personalization = Personalization{};
            stored.personalization->windowTransparency = value;
        });
    });
}

}  // namespace mirl
