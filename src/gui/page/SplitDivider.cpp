/*
 * Draws the bar between two split pages and turns drags, double clicks and arrow keys into
 * fractions for the window's WindowSplit. Input goes out through setFraction, while the divider's
 * own copy in split_ changes only in update(), so input moves nothing before the first update.
 * Pointer input is also checked against the active pair, so a gesture meant for one pair can't
 * resize another.
 */
#include "gui/page/SplitDivider.h"

#include <gdkmm/cursor.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/snapshot.h>

#include "core/web/SplitLayout.h"
#include "core/windows/WindowSplit.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

SplitDivider::SplitDivider(WindowSplit& windowSplit) : windowSplit_(windowSplit) {
    set_name("mirl-split-divider");
    set_cursor(Gdk::Cursor::create("col-resize"));
    set_focusable(true);
    set_vexpand(true);
    setAccessibleLabel(*this, "resize split view");

    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_begin().connect([this](double, double) { beginDrag(); });
    drag->signal_drag_update().connect([this](double dx, double) { dragBy(dx); });
    drag->signal_drag_end().connect([this](double, double) { endDrag(); });
    add_controller(drag);

    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this](int presses, double, double) {
        if (presses == 2) evenSplit();
    });
    add_controller(click);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key == GDK_KEY_Left || key == GDK_KEY_Down) step(false);
            else if (key == GDK_KEY_Right || key == GDK_KEY_Up) step(true);
            else return false;
            return true;
        },
        false);
    add_controller(keys);
}

void SplitDivider::update(const BrowserSplit& split, double availableWidth) {
    split_ = split;
    availableWidth_ = availableWidth;
    updateAccessibility();
    queue_draw();
}

void SplitDivider::updateAccessibility() {
    if (!split_) return;
    auto value = SplitLayout::accessibilityValue(SplitLayout::clamp(split_->fraction, availableWidth_));
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
}

// The window may have moved to another pair since the last update. Order counts: the same two
// pages swapped are not current.
bool SplitDivider::isCurrent(const Uuid& left, const Uuid& right) const {
    auto active = windowSplit_.active();
    return active && active->left == left && active->right == right;
}

void SplitDivider::step(bool increment) {
    if (!windowSplit_.browserSplit.get() || !split_) return;
    // Starts from the clamped fraction, the one on show. If 0.9 is stored but the width allows
    // only 0.7, the step begins at 0.7 and moves the divider at once.
    double shown = SplitLayout::clamp(split_->fraction, availableWidth_);
    windowSplit_.setFraction(SplitLayout::stepped(shown, increment, availableWidth_));
}

void SplitDivider::beginDrag() {
    if (!split_ || !isCurrent(split_->left, split_->right)) return;
    dragStart_ = DragStart{SplitLayout::clamp(split_->fraction, availableWidth_), split_->left, split_->right};
    queue_draw();
}

void SplitDivider::dragBy(double dx) {
    if (!dragStart_) return;
    // A change of pair in mid-drag ends the drag for good; later updates find no start and do
    // nothing.
    if (!isCurrent(dragStart_->left, dragStart_->right)) {
        dragStart_.reset();
        return;
    }
    // dx is the whole distance from where the drag began, so it's applied to the starting
    // fraction. Updates of 10 and then 20 pixels mean 20 in all; added to the current fraction
    // they would make 30.
    windowSplit_.setFraction(SplitLayout::dragged(dragStart_->fraction, dx, availableWidth_));
}

void SplitDivider::endDrag() {
    dragStart_.reset();
    queue_draw();
}

void SplitDivider::evenSplit() {
    // Dropping a drag in progress keeps its later updates from overwriting the even split.
    dragStart_.reset();
    if (!split_ || !isCurrent(split_->left, split_->right)) return;
    windowSplit_.setFraction(SplitLayout::fallbackFraction);
}

void SplitDivider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? static_cast<int>(SplitLayout::dividerWidth) : 0;
    minimumBaseline = naturalBaseline = -1;
}

void SplitDivider::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = get_width(), height = get_height();
    bool active = hovered_ || dragging();
    auto ink = get_style_context()->get_color();
    Gdk::RGBA fill = ink;
    fill.set_alpha(active ? 0.12 : 0.05);
    snapshot->append_color(fill, Gdk::Rectangle(0, 0, static_cast<int>(width), static_cast<int>(height)));
    Gdk::RGBA grip = ink;
    grip.set_alpha(active ? 0.55 : 0.28);
    // The grip is 2 by 36 and centred: a divider 9 wide and 200 high puts its corner at 3.5, 82.
    // The corner radius of 1, half its width, rounds the ends.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(width / 2 - 1, height / 2 - 18, 2, 36);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, 1);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), grip.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
