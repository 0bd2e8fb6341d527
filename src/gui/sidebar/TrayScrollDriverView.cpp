/*
 * Turns GTK scroll and pointer events over a view into readings for the tray's scroll driver.
 * Controllers in the capture phase call the same public methods that an owner can call itself, and
 * each scroll ends in deliver(), which adds the window's state, the pointer, the view's size and
 * the time. The driver's answer travels back as the handler's result and decides whether the event
 * stops here. The last pointer position and the touchpad flag are kept between events.
 */
#include "gui/sidebar/TrayScrollDriverView.h"

#include <gtkmm/window.h>

#include "gui/ui/KeyWindow.h"

namespace mirl {

TrayScrollDriverView::TrayScrollDriverView(Gtk::Widget& view, MainQueue& queue, const Clock& clock, bool listens)
    : view_(view), clock_(clock), driver_(queue, clock) {
    // Moving to another window, or out of one, forgets the gesture in flight.
    rooted_ = view_.property_root().signal_changed().connect([this] { driver_.reset(); });
    if (!listens) return;
    scroll_ = Gtk::EventControllerScroll::create();
    scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Before the lists inside the sidebar scroll themselves.
    scroll_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll_->signal_scroll_begin().connect([this] { scrollBegan(); });
    scroll_->signal_scroll_end().connect([this] { scrollEnded(); });
    scroll_->signal_scroll().connect(
        [this](double dx, double dy) { return scrolled(dx, dy, preciseScroll(*scroll_.get())); },
        false);
    view_.add_controller(scroll_);
    motion_ = Gtk::EventControllerMotion::create();
    motion_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion_->signal_enter().connect([this](double x, double y) { pointerAt(x, y); });
    motion_->signal_motion().connect([this](double x, double y) { pointerAt(x, y); });
    // Coordinates of -1 lie outside the view and are also the starting values, so they stand for
    // no pointer.
    motion_->signal_leave().connect([this] { pointerAt(-1, -1); });
    view_.add_controller(motion_);
}

// The handlers hold `this`, so they must leave the view before this object goes; the view
// therefore has to outlive it.
TrayScrollDriverView::~TrayScrollDriverView() {
    rooted_.disconnect();
    if (scroll_) view_.remove_controller(scroll_);
    if (motion_) view_.remove_controller(motion_);
}

bool TrayScrollDriverView::preciseScroll(Gtk::EventControllerScroll& scroll) {
    auto* controller = scroll.gobj();
    if (gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE) return true;
    auto* device = gtk_event_controller_get_current_event_device(GTK_EVENT_CONTROLLER(controller));
    return device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD;
}

// The phase comes from the caller as it is; touchpad_ plays no part on this path.
bool TrayScrollDriverView::scrolledAt(double x, double y, double dx, double dy, bool precise, unsigned phase) {
    pointerAt(x, y);
    TrayScrollReading reading;
    reading.horizontal = -dx;
    reading.vertical = -dy;
    reading.precise = precise;
    reading.phase = phase;
    return deliver(reading);
}

void TrayScrollDriverView::pointerAt(double x, double y) {
    x_ = x;
    y_ = y;
}

// Callers fill in only deltas, precision and phase, as the rest is overwritten here. A view
// outside any window has no root, the cast gives null, and the reading counts as not ready.
bool TrayScrollDriverView::deliver(TrayScrollReading reading) {
    auto* window = dynamic_cast<Gtk::Window*>(view_.get_root());
    reading.windowReady = window && isKeyWindow(*window) && !(sheetShown && sheetShown());
    reading.x = x_;
    reading.y = y_;
    reading.width = view_.get_width();
    reading.height = view_.get_height();
    reading.time = std::chrono::duration<double>(clock_.monotonic()).count();
    return driver_.handle(reading);
}

bool TrayScrollDriverView::scrollBegan() {
    touchpad_ = true;
    TrayScrollReading reading;
    reading.phase = TrayScrollReading::began;
    return deliver(reading);
}

bool TrayScrollDriverView::scrolled(double dx, double dy, bool precise) {
    TrayScrollReading reading;
    // The driver counts upwards as positive: the toolkit's wheel up is a negative y.
    reading.horizontal = -dx;
    reading.vertical = -dy;
    reading.precise = precise;
    // Only precise deltas between begin and end carry `changed`. A wheel step, or a precise delta
    // without a begin, goes out with phase 0.
    reading.phase = touchpad_ && precise ? static_cast<unsigned>(TrayScrollReading::changed) : 0u;
    return deliver(reading);
}

bool TrayScrollDriverView::scrollEnded() {
    // An end without a begin is dropped, so the driver gets no `ended` from here without an
    // earlier `began`.
    if (!touchpad_) return false;
    touchpad_ = false;
    TrayScrollReading reading;
    reading.phase = TrayScrollReading::ended;
    return deliver(reading);
}

}  // namespace mirl
