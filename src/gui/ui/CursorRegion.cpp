/*
 * Tracks the pointer and drags over a widget, reports drags to a handler and picks the cursor to
 * match. Enter and motion signals store the last pointer position, so that a new knob or handler
 * can correct the cursor without the pointer moving. While a drag runs, the closed hand overrides
 * what the position would give.
 */
#include "gui/ui/CursorRegion.h"

#include <gtk/gtk.h>

namespace mirl {

using CursorRegion::Cursor;

CursorRegionController::CursorRegionController(Gtk::Widget& widget, std::string knobCursor)
    : widget_(widget), knobCursor_(std::move(knobCursor)) {
    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect([this](double x, double y) {
        pointerOver_ = true;
        pointerX_ = x, pointerY_ = y;
        if (!dragging_) showCursorAt(x, y);
    });
    motion_->signal_motion().connect([this](double x, double y) {
        pointerOver_ = true;
        pointerX_ = x, pointerY_ = y;
        if (!dragging_ && inside(x, y)) showCursorAt(x, y);
    });
    motion_->signal_leave().connect([this] { pointerOver_ = false; });
    widget_.add_controller(motion_);

    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_begin().connect([this](double x, double y) {
        if (!handler_) return;
        // Later drag signals give offsets from this point: a start at (40, 10) with an offset of
        // (5, -20) is reported as (45, -10).
        dragStartX_ = x, dragStartY_ = y;
        dragging_ = true;
        handler_(x, y, true);
        showCursor(Cursor::closedHand);
    });
    drag_->signal_drag_update().connect([this](double dx, double dy) {
        if (!dragging_) return;
        if (handler_) handler_(dragStartX_ + dx, dragStartY_ + dy, true);
        showCursor(Cursor::closedHand);
    });
    drag_->signal_drag_end().connect([this](double dx, double dy) {
        if (!dragging_) return;
        // Cleared first, because showCursorAt() passes this flag on when it picks the cursor.
        dragging_ = false;
        const double x = dragStartX_ + dx, y = dragStartY_ + dy;
        if (handler_) handler_(x, y, false);
        // Outside the region, the cursor goes back to whatever lies under the pointer.
        if (inside(x, y))
            showCursorAt(x, y);
        else
            showCursor(Cursor::arrow);
    });
    widget_.add_controller(drag_);
}

void CursorRegionController::update(CursorRegion::Rect knob, Handler handler, bool enabled) {
    handler_ = enabled ? std::move(handler) : Handler{};
    widget_.set_can_target(static_cast<bool>(handler_));
    // Losing the handler ends a running drag; its remaining signals are then ignored.
    if (!handler_) dragging_ = false;
    knob_ = knob;
    // During a drag that goes on, neither branch runs and the closed hand stays.
    if (pointerOver_ && !dragging_)
        showCursorAt(pointerX_, pointerY_);
    else if (!handler_)
        showCursor(Cursor::arrow);
}

void CursorRegionController::setKnob(CursorRegion::Rect knob) {
    if (knob == knob_) return;
    knob_ = knob;
    if (pointerOver_ && !dragging_) showCursorAt(pointerX_, pointerY_);
}

std::string CursorRegionController::cursorName() const {
    switch (cursor_) {
        case Cursor::knob:
            return knobCursor_;
        case Cursor::closedHand:
            return "grabbing";
        case Cursor::arrow:
            break;
    }
    return "";
}

void CursorRegionController::showCursorAt(double x, double y) {
    showCursor(CursorRegion::cursorAt(static_cast<bool>(handler_), dragging_, knob_, x, y));
}

void CursorRegionController::showCursor(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    const std::string name = cursorName();
    // A null name removes the widget's own cursor, so it shows its parent's.
    gtk_widget_set_cursor_from_name(GTK_WIDGET(widget_.gobj()), name.empty() ? nullptr : name.c_str());
}

bool CursorRegionController::inside(double x, double y) const {
    // The far edges are outside: at width 100, x = 99.5 is inside and x = 100 is not.
    return x >= 0 && y >= 0 && x < widget_.get_width() && y < widget_.get_height();
}

}  // namespace mirl
