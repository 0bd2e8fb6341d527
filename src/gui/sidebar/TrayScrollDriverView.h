#pragma once

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include <functional>

#include "core/sidebar/TrayScrollDriver.h"

namespace mirl {

// Lets the scroll events over a sidebar pull its tray: it takes them before any view inside
// the sidebar, hands them to the tray's scroll driver and stops those the driver consumes.
// It draws nothing. The sidebar owns it with the tray's progress and callbacks, set on
// `driver()`; an owner that hears the scrolls itself (with their phases) makes it without
// listening and hands them on through `scrolledAt`.
class TrayScrollDriverView {
public:
    TrayScrollDriverView(Gtk::Widget& view, MainQueue& queue, const Clock& clock, bool listens = true);
    ~TrayScrollDriverView();
    TrayScrollDriverView(const TrayScrollDriverView&) = delete;
    TrayScrollDriverView& operator=(const TrayScrollDriverView&) = delete;

    TrayScrollDriver& driver() { return driver_; }
    // A sheet of the window is up: the tray leaves scrolling alone.
    std::function<bool()> sheetShown;

    // What the toolkit's scroll events say, also for tests: a touchpad's gesture begins and
    // ends around its precise deltas; a wheel sends line deltas without either. Deltas are the
    // toolkit's (positive y scrolls the content up). True when the event is consumed.
    bool scrollBegan();
    bool scrolled(double dx, double dy, bool precise);
    bool scrollEnded();
    // Where the pointer is over the view.
    void pointerAt(double x, double y);
    // One scroll at (x, y) in the view's coordinates, with its phase bits
    // (`TrayScrollReading::Phase`; none for a wheel). True when the event is consumed.
    bool scrolledAt(double x, double y, double dx, double dy, bool precise, unsigned phase);
    // Whether the toolkit's current scroll comes in points or from a touchpad: on X11 every
    // smooth scroll arrives in wheel units, a touchpad's from a touchpad device.
    static bool preciseScroll(Gtk::EventControllerScroll& scroll);

private:
    bool deliver(TrayScrollReading reading);

    Gtk::Widget& view_;
    const Clock& clock_;
    TrayScrollDriver driver_;
    Glib::RefPtr<Gtk::EventControllerScroll> scroll_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    double x_ = -1, y_ = -1;
    bool touchpad_ = false;
    sigc::connection rooted_;
};

}  // namespace mirl
