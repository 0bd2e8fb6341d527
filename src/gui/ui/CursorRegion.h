#pragma once

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

#include "core/ui/CursorRegion.h"

namespace mirl {

// Makes a widget a drag surface with a hand cursor: the knob's cursor while the pointer is over
// the round knob, a closed hand while dragging, the arrow elsewhere; every press, drag step and
// release is reported with the point in the widget's coordinates (also beyond its edges while a
// drag goes on). Without a handler the widget lets clicks through and keeps the arrow.
class CursorRegionController {
public:
    // Reports a point and whether the pointer is down (false for the release).
    using Handler = std::function<void(double x, double y, bool down)>;

    CursorRegionController(Gtk::Widget& widget, std::string knobCursor = "grab");
    CursorRegionController(const CursorRegionController&) = delete;
    CursorRegionController& operator=(const CursorRegionController&) = delete;

    // The handler takes effect only while `enabled`; a disabled region is transparent to the
    // pointer.
    void update(CursorRegion::Rect knob, Handler handler, bool enabled = true);
    // Moves the knob only; the cursor follows at once if the pointer is over the region.
    void setKnob(CursorRegion::Rect knob);

    bool dragging() const { return dragging_; }
    const CursorRegion::Rect& knob() const { return knob_; }
    // The cursor the region asks for now, by its name; empty for the arrow.
    std::string cursorName() const;

private:
    void showCursorAt(double x, double y);
    void showCursor(CursorRegion::Cursor cursor);
    bool inside(double x, double y) const;

    Gtk::Widget& widget_;
    std::string knobCursor_;
    CursorRegion::Rect knob_;
    Handler handler_;
    bool dragging_ = false;
    bool pointerOver_ = false;
    double pointerX_ = 0, pointerY_ = 0;
    double dragStartX_ = 0, dragStartY_ = 0;
    CursorRegion::Cursor cursor_ = CursorRegion::Cursor::arrow;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
};

}  // namespace mirl
