#pragma once

#include <gtkmm/widget.h>

namespace mirl {

class Clock;

// The time the chrome's motions read, in seconds: the time of the frame `widget` draws (of now,
// before it has a frame clock), or, while a clock is attached, that clock's monotonic time, so
// a test moves the motions only when it moves its clock.
double motionTime(const Gtk::Widget& widget);

// Makes the chrome's motions read `clock` while it lives, going on from the time they read when
// it came, and the frame clock again after it.
class MotionClockScope {
public:
    explicit MotionClockScope(const Clock& clock);
    ~MotionClockScope();
    MotionClockScope(const MotionClockScope&) = delete;
    MotionClockScope& operator=(const MotionClockScope&) = delete;

private:
    const Clock* previous_;
    double previousBase_;
};

}  // namespace mirl
