#pragma once

#include <functional>
#include <optional>

#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/base/QuietTimer.h"

namespace mirl {

// A vertical pull of the tray followed over time: its opening from 0 (closed) to 1 (open),
// the time of its last sample in seconds and the last measured speed in scroll points per
// second (signed).
struct TrayPullGesture {
    // Scroll points that open the closed tray fully.
    static constexpr double travel = 226;

    double progress = 0;
    std::optional<double> lastTime;
    double speed = 0;

    // Moves the pull by `delta` scroll points at `time`; returns the new progress.
    double update(double delta, double time);
    // The speed of the last sample while it is at most 0.2 s old at `time`, else 0.
    double recentSpeed(double time) const;
    // Whether the pull, let go at `time`, settles open: its progress plus a flick projection.
    bool shouldOpen(double time) const;
};

// One scroll event as the driver reads it. Deltas follow the convention that positive
// vertical means the content moves down (the wheel turned up), so a positive pull opens.
struct TrayScrollReading {
    enum Phase : unsigned { began = 1, stationary = 2, changed = 4, ended = 8, cancelled = 16, mayBegin = 32 };

    // The event belongs to the driver's window, which has the keyboard and shows no sheet.
    bool windowReady = true;
    // Where the pointer is, in the driven view's coordinates (y grows downwards), and the
    // view's size.
    double x = 0, y = 0;
    double width = 0, height = 0;
    // Seconds on the monotonic clock.
    double time = 0;
    unsigned phase = 0;
    unsigned momentumPhase = 0;
    double horizontal = 0, vertical = 0;
    // Pixel-precise deltas (a touchpad) rather than wheel lines.
    bool precise = true;
    bool inverted = false;

    // How far the reading pulls the tray open: up is positive, a wheel line is 12 points.
    double pull() const;
    // The pointer's height above the view's bottom edge.
    double heightAboveBottom() const { return height - y; }
};

// Turns scroll events over the sidebar into the tray's pull: it picks the vertical pulls that
// start near the bottom edge (or anywhere while the tray is open), reports the progress as it
// follows them, and at the end tells whether the tray settles open and with what speed. It
// swallows the momentum that follows a pull it took, and a fast swipe settles at once.
class TrayScrollDriver {
public:
    // Below this height above the bottom edge a pull may start while the tray is closed.
    static constexpr double pullZone = 48;
    static constexpr double flickSpeed = 1200;
    // A wheel pull ends this long after its last notch.
    static constexpr std::chrono::milliseconds wheelIdle{140};

    TrayScrollDriver(MainQueue& queue, const Clock& clock);
    TrayScrollDriver(const TrayScrollDriver&) = delete;
    TrayScrollDriver& operator=(const TrayScrollDriver&) = delete;

    // The tray's opening as its owner shows it.
    double progress = 0;
    // The new progress while a pull follows a touchpad.
    std::function<void(double)> changed;
    // The end of a pull: whether to settle open, and the release speed (0 when none).
    std::function<void(bool, double)> settled;
    // The new progress while a pull follows a wheel; `changed` when not set.
    std::function<void(double)> discreteChanged;

    // True when the event is consumed and must reach no view.
    bool handle(const TrayScrollReading& reading);
    // Ends a captured pull: by the owner's progress, or by projecting the pull at `time`.
    void finish(bool usingProgress, double time);
    // Forgets the gesture in flight, as when the view leaves its window.
    void reset();

    bool captured() const { return captured_; }
    const TrayPullGesture& gesture() const { return gesture_; }

private:
    double uptime() const;

    const Clock& clock_;
    TrayPullGesture gesture_;
    bool captured_ = false;
    bool settlingFlick_ = false;
    bool swallowingMomentum_ = false;
    double horizontal_ = 0, vertical_ = 0;
    bool rejectedPull_ = false;
    // A wheel pull ends a moment after its last notch.
    QuietTimer wheelEnd_;
};

}  // namespace mirl
