#include "gui/ui/MotionClock.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "core/base/Clock.h"

namespace mirl {

namespace {

const Clock* attached = nullptr;
// Seconds added to the attached clock's monotonic time, and to the frame clock's time: motion
// times never go back when a clock comes or goes, or a motion under way would start over.
double base = 0;
double frameLag = 0;

double seconds(const Clock& clock) { return std::chrono::duration<double>(clock.monotonic()).count(); }

double realNow() { return static_cast<double>(g_get_monotonic_time()) / 1e6 + frameLag; }

}  // namespace

double motionTime(const Gtk::Widget& widget) {
    if (attached) return base + seconds(*attached);
    auto clock = widget.get_frame_clock();
    return static_cast<double>(clock ? clock->get_frame_time() : g_get_monotonic_time()) / 1e6 + frameLag;
}

MotionClockScope::MotionClockScope(const Clock& clock) : previous_(attached), previousBase_(base) {
    // A frame's time is never later than the moment it is read.
    const double now = attached ? base + seconds(*attached) : realNow();
    base = now - seconds(clock);
    attached = &clock;
}

MotionClockScope::~MotionClockScope() {
    const double now = base + seconds(*attached);
    attached = previous_;
    if (attached) base = std::max(previousBase_, now - seconds(*attached));
    else frameLag += std::max(0.0, now - realNow());
}

}  // namespace mirl
