/*
 * Draws a horizontal slider and turns pointer and arrow key input into proposed values. Presses,
 * drags and keys all end in the changed signal, worked out from the pointer's x or as one step
 * from value_, and none of them stores the value. The owner answers with setValue(), which redraws
 * but emits nothing, so handing a value back cannot loop. pressed_ pairs the editingChanged
 * signals: true once as a press begins, false once as it ends.
 */
#include "gui/media/CapsuleMediaSlider.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include "core/media/CapsuleSliderLook.h"

namespace mirl {

CapsuleMediaSlider::CapsuleMediaSlider() {
    // Before anything reads the accessible object.
    set_property("accessible-role", Gtk::Accessible::Role::SLIDER);
    set_focusable(true);
    set_size_request(-1, 16);
    add_css_class("mirl-media-slider");
    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_begin().connect([this](double x, double) { press(x); });
    // The gesture reports offsets from where the drag began, so the pressed point is added back: a
    // press at 40 moved by -15 gives 25.
    drag_->signal_drag_update().connect([this](double dx, double) { dragTo(pressX_ + dx); });
    drag_->signal_drag_end().connect([this](double, double) { release(); });
    // A cancelled gesture must end the press too, or pressed_ would stay true and block later
    // presses. If end and cancel both arrive, release() ignores the second.
    drag_->signal_cancel().connect([this](Gdk::EventSequence*) { release(); });
    add_controller(drag_);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key == GDK_KEY_Left || key == GDK_KEY_Down)
                step(-1);
            else if (key == GDK_KEY_Right || key == GDK_KEY_Up)
                step(1);
            else
                return false;
            // True stops the key here; other keys return false and travel on, so Tab still moves
            // the focus.
            return true;
        },
        false);
    add_controller(keys);
}

void CapsuleMediaSlider::setRange(double lower, double upper) {
    if (lower == lower_ && upper == upper_) return;
    lower_ = lower;
    // Keeps lower_ at or below upper_, which std::clamp in step() requires: a range of 5 to 3 is
    // stored as 5 to 5.
    upper_ = std::max(lower, upper);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, lower_,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, upper_, -1);
    queue_draw();
}

void CapsuleMediaSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, value_, -1);
    queue_draw();
}

void CapsuleMediaSlider::setValueText(const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, text.c_str(),
                                   -1);
}

void CapsuleMediaSlider::pick(double x) {
    changed.emit(capsuleSliderValueAt(x, get_width(), lower_, upper_));
}

void CapsuleMediaSlider::press(double x) {
    if (pressed_) return;
    pressed_ = true;
    pressX_ = x;
    // Sent before the first value, so the owner knows a press is under way when that value
    // arrives.
    editingChanged.emit(true);
    pick(x);
}

void CapsuleMediaSlider::dragTo(double x) {
    if (pressed_) pick(x);
}

void CapsuleMediaSlider::release() {
    if (!pressed_) return;
    pressed_ = false;
    editingChanged.emit(false);
}

void CapsuleMediaSlider::step(int direction) {
    if (!is_sensitive()) return;
    // A step past an end lands on the end. The knob moves only once the owner calls setValue().
    changed.emit(std::clamp(value_ + direction * capsuleSliderStep(lower_, upper_), lower_, upper_));
}

void CapsuleMediaSlider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 24 : 16;
    minimumBaseline = naturalBaseline = -1;
}

void CapsuleMediaSlider::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    const auto look = capsuleSliderLook(get_width(), get_height(),
                                        capsuleSliderFraction(value_, lower_, upper_), is_sensitive());
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const Gdk::RGBA foreground = get_style_context()->get_color();
    auto fill = [&](const SliderRect& r, double radius, double opacity) {
        if (r.width <= 0 || r.height <= 0) return;
        GskRoundedRect shape;
        graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                               static_cast<float>(r.height));
        gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(radius));
        GdkRGBA colour = *foreground.gobj();
        // The foreground's own alpha stays a factor: 0.8 at an opacity of 0.5 draws at 0.4.
        colour.alpha *= static_cast<float>(opacity);
        gtk_snapshot_push_rounded_clip(snapshot, &shape);
        gtk_snapshot_append_color(snapshot, &colour, &bounds);
        gtk_snapshot_pop(snapshot);
    };
    // Later shapes cover earlier ones, so the knob comes last.
    fill(look.track, CapsuleSliderLook::trackRadius, look.trackOpacity);
    fill(look.filled, CapsuleSliderLook::trackRadius, look.filledOpacity);
    fill(look.knob, CapsuleSliderLook::knobRadius, look.knobOpacity);
}

}  // namespace mirl
