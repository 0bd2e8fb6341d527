#include "gui/sidebar/TrayScrollDriverView.h"

#include <gtkmm/window.h>

namespace mirl {

TrayScrollDriverView::TrayScrollDriverView(Gtk::Widget& view, MainQueue& queue, const Clock& clock)
    : view_(view), clock_(clock), driver_(queue, clock) {
    scroll_ = Gtk::EventControllerScroll::create();
    scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Before the lists inside the sidebar scroll themselves.
    scroll_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll_->signal_scroll_begin().connect([this] { scrollBegan(); });
    scroll_->signal_scroll_end().connect([this] { scrollEnded(); });
    scroll_->signal_scroll().connect(
        [this](double dx, double dy) {
            const bool precise = gtk_event_controller_scroll_get_unit(scroll_->gobj()) == GDK_SCROLL_UNIT_SURFACE;
            return scrolled(dx, dy, precise);
        },
        false);
    view_.add_controller(scroll_);
    motion_ = Gtk::EventControllerMotion::create();
    motion_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion_->signal_enter().connect([this](double x, double y) { pointerAt(x, y); });
    motion_->signal_motion().connect([this](double x, double y) { pointerAt(x, y); });
    view_.add_controller(motion_);
    // Moving to another window, or out of one, forgets the gesture in flight.
    rooted_ = view_.property_root().signal_changed().connect([this] { driver_.reset(); });
}

TrayScrollDriverView::~TrayScrollDriverView() {
    rooted_.disconnect();
    view_.remove_controller(scroll_);
    view_.remove_controller(motion_);
}

void TrayScrollDriverView::pointerAt(double x, double y) {
    x_ = x;
    y_ = y;
}

bool TrayScrollDriverView::deliver(TrayScrollReading reading) {
    auto* window = dynamic_cast<Gtk::Window*>(view_.get_root());
    reading.windowReady = window && window->is_active() && !(sheetShown && sheetShown());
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
    reading.phase = touchpad_ && precise ? TrayScrollReading::changed : 0;
    return deliver(reading);
}

bool TrayScrollDriverView::scrollEnded() {
    if (!touchpad_) return false;
    touchpad_ = false;
    TrayScrollReading reading;
    reading.phase = TrayScrollReading::ended;
    return deliver(reading);
}

}  // namespace mirl
