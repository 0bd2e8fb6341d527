/*
 * Turns scroll readings over the sidebar into a pull that opens or closes the tray. A reading
 * first passes the momentum and flick filters, then must qualify by direction and place before the
 * driver captures it; from there the gesture tracks progress and speed until an end phase, a fast
 * flick or the wheel timer settles it. The result of handle() tells whether the reading was
 * consumed. Progress is reported through callbacks, while a new capture starts from the driver's
 * own progress value.
 */
#include "core/sidebar/TrayScrollDriver.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

constexpr double maxSpeed = 3500;
constexpr double speedWindow = 0.2;

}  // namespace

double TrayPullGesture::update(double delta, double time) {
    if (!std::isfinite(delta) || !std::isfinite(time)) return progress;
    // The interval counts as at least 1/120 s, so a delta of 10 arriving after 1 ms reads as 1200
    // a second, not 10000. A reading with the same time as the last one leaves the speed alone but
    // still moves the progress.
    if (lastTime && time > *lastTime) speed = delta / std::max(time - *lastTime, 1.0 / 120);
    lastTime = time;
    progress = std::clamp(progress + delta / travel, 0.0, 1.0);
    return progress;
}

double TrayPullGesture::recentSpeed(double time) const {
    // A pull held still for longer than the window has no speed left, so its position alone
    // decides.
    if (!lastTime || !std::isfinite(time) || time < *lastTime || time - *lastTime > speedWindow) return 0;
    return std::clamp(speed, -maxSpeed, maxSpeed);
}

bool TrayPullGesture::shouldOpen(double time) const {
    // Projects the speed 0.13 s ahead and lets it shift the outcome by 0.35 at most: a pull at 0.1
    // reaches 0.45 and stays closed however fast it was.
    const double flick = recentSpeed(time) * 0.13;
    return progress + std::clamp(flick / travel, -0.35, 0.35) >= 0.5;
}

double TrayScrollReading::pull() const {
    return (inverted ? -vertical : vertical) * (precise ? 1 : 12);
}

// The timer measures its end with uptime(), so readings need times from the same monotonic clock
// for the last speed to count.
TrayScrollDriver::TrayScrollDriver(MainQueue& queue, const Clock& clock)
    : clock_(clock), wheelEnd_(queue, wheelIdle, [this] { finish(false, uptime()); }) {}

double TrayScrollDriver::uptime() const {
    return std::chrono::duration<double>(clock_.monotonic()).count();
}

void TrayScrollDriver::reset() {
    wheelEnd_.cancel();
    captured_ = swallowingMomentum_ = settlingFlick_ = rejectedPull_ = false;
    horizontal_ = vertical_ = 0;
}

void TrayScrollDriver::finish(bool usingProgress, double time) {
    wheelEnd_.cancel();
    if (!captured_) return;
    // Cleared before the callback runs, so a nested finish() returns early.
    captured_ = false;
    // The momentum that follows must not scroll anything.
    swallowingMomentum_ = true;
    if (!settled) return;
    if (usingProgress)
        settled(progress >= 0.5, 0);
    else
        settled(gesture_.shouldOpen(time), gesture_.recentSpeed(time));
}

bool TrayScrollDriver::handle(const TrayScrollReading& reading) {
    using Phase = TrayScrollReading::Phase;
    if (!reading.windowReady) return false;

    // Momentum is swallowed only after a pull of ours, up to its ended phase; otherwise it is left
    // to scroll the content.
    if (reading.momentumPhase != 0) {
        if (!swallowingMomentum_) return false;
        if (reading.momentumPhase & Phase::ended) swallowingMomentum_ = false;
        return true;
    }
    const bool ending = reading.phase & (Phase::ended | Phase::cancelled);
    if (reading.phase & Phase::began) {
        // A new gesture can begin before the old one ended; the old one settles to whichever side
        // is nearer, without speed.
        if (captured_) finish(true, reading.time);
        swallowingMomentum_ = settlingFlick_ = rejectedPull_ = false;
        horizontal_ = vertical_ = 0;
    }
    // The tray has already settled, so the rest of the flick is consumed until the fingers lift.
    if (settlingFlick_) {
        if (ending) {
            settlingFlick_ = false;
            swallowingMomentum_ = true;
        }
        return true;
    }

    const double pull = reading.pull();
    if (!captured_) {
        if (ending) return false;
        if (reading.precise) {
            if (rejectedPull_) return false;
            horizontal_ += reading.horizontal;
            vertical_ += reading.vertical;
            // Sums of 15 across and 10 along reject the pull, since 15 exceeds both 12 and 1.2 ×
            // 10. The rejection lasts until the next gesture begins or the driver is reset.
            if (std::abs(horizontal_) > 12 && std::abs(horizontal_) > 1.2 * std::abs(vertical_)) {
                rejectedPull_ = true;
                return false;
            }
            // Until the sums lean clearly one way the direction is open.
            if (!(std::abs(vertical_) > 1.2 * std::abs(horizontal_))) return false;
        }
        if (reading.x < 0 || reading.y < 0 || reading.x > reading.width || reading.y > reading.height) return false;
        // A closed tray can be pulled only from the zone at the bottom; once it is partly open,
        // the whole height takes the pull.
        const double zone = progress <= 0 ? pullZone : reading.height;
        if (!(reading.heightAboveBottom() < zone)) return false;
        if (!(std::abs(reading.vertical) > 1.2 * std::abs(reading.horizontal))) return false;
        // Nothing to do when the tray is already at the end this pull heads for.
        if (pull == 0 || (pull > 0 && progress >= 1) || (pull < 0 && progress <= 0)) return false;
        // Starts from the present progress, so a half-open tray does not jump when caught.
        gesture_ = TrayPullGesture{std::clamp(progress, 0.0, 1.0), std::nullopt, 0};
        captured_ = true;
        swallowingMomentum_ = false;
    }

    if (reading.phase & Phase::cancelled) {
        finish(true, reading.time);
        return true;
    }
    if (reading.phase & Phase::ended) {
        finish(false, reading.time);
        return true;
    }

    const double now = gesture_.update(pull, reading.time);
    const double speed = gesture_.recentSpeed(reading.time);
    // Settles at once instead of waiting for the end. Capture is dropped first, so the later end
    // phase cannot settle a second time.
    if (reading.precise && std::abs(speed) >= flickSpeed) {
        wheelEnd_.cancel();
        captured_ = false;
        settlingFlick_ = true;
        swallowingMomentum_ = true;
        if (settled) settled(pull > 0, speed);
        return true;
    }
    // Wheel notches use their own callback if one is set, else they share the one for precise
    // scrolling.
    if (reading.precise || !discreteChanged) {
        if (changed) changed(now);
    } else {
        discreteChanged(now);
    }

    // A wheel has no end of its own: the pull ends a moment after its last notch.
    if (reading.phase == 0)
        wheelEnd_.restart();
    else
        wheelEnd_.cancel();
    return true;
}

}  // namespace mirl
