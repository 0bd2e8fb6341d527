/*
 * Each scroll first picks its subject, the tray's section or the window's profile, with its index
 * in that list, and then goes to one of three handlers: wheel notch, tray swipe or profile swipe.
 * Touchpad swipes add up deltas from a start phase until they are captured or rejected, and switch
 * only at an end phase. A reset posted by `moved()` runs from the queue or at the next scroll,
 * whichever comes first. The tracker at the end derives phases from the pauses between scrolls.
 */
#include "core/sidebar/window/SidebarGestures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "core/omnibar/OmnibarState.h"
#include "core/sidebar/ProfileSwitchState.h"
#include "core/sidebar/TabListState.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

constexpr double trayHeight = 226;
constexpr int trayCount = static_cast<int>(std::size(allTraySections));

bool isStart(ScrollPhase phase) { return phase == ScrollPhase::began || phase == ScrollPhase::mayBegin; }
bool isEnd(ScrollPhase phase) { return phase == ScrollPhase::ended || phase == ScrollPhase::cancelled; }
bool inRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

SidebarGestures::SidebarGestures(Window window, MainQueue& queue)
    : window_(std::move(window)), queue_(queue) {}

SidebarGestures::~SidebarGestures() {
    // The posted task captures `this`, so it must not outlive the object.
    if (profileReset_) queue_.cancel(*profileReset_);
}

void SidebarGestures::setBounds(double width, double height) {
    width_ = width;
    height_ = height;
}

void SidebarGestures::pressed(bool inside) {
    if (inside && window_.omnibar.visible.get()) window_.omnibar.visible = false;
}

void SidebarGestures::escape() {
    if (!window_.tabList.draggedTabID.get()) return;
    window_.tabList.draggedTabID = std::nullopt;
    window_.tabList.resetPinDropPreview();
    // Clearing `active` makes the profile swipe ignore further scrolls until a new start phase.
    gesture_ = {};
}

void SidebarGestures::moved() {
    gesture_ = {};
    mouseScroll_ = {};
    if (profileReset_) queue_.cancel(*profileReset_);
    // Swipe values that nothing touches in this turn are left over from a view that went.
    auto profile = window_.context.selectedProfileID.get();
    double resistance = window_.profileSwitch.resistance.get(),
           distance = window_.profileSwitch.swipeDistance.get();
    // The values seen now are compared again when the reset runs. A difference in any of them
    // means something else has taken over the swipe, and it is left alone.
    pendingReset_ = [this, profile, resistance, distance] {
        if (window_.context.selectedProfileID.get() != profile ||
            window_.profileSwitch.resistance.get() != resistance ||
            window_.profileSwitch.swipeDistance.get() != distance)
            return;
        if (window_.profileSwitch.resistance.get() != 0) window_.profileSwitch.resistance = 0;
        if (window_.profileSwitch.swipeDistance.get() != 0) window_.profileSwitch.swipeDistance = 0;
    };
    profileReset_ = queue_.post([this] { runProfileReset(); });
}

// Serves both the queue's task and an early call from `scroll()`. Cancelling the task and moving
// the closure out first ensures that one reset runs once.
void SidebarGestures::runProfileReset() {
    if (profileReset_) queue_.cancel(*profileReset_);
    profileReset_.reset();
    auto reset = std::move(pendingReset_);
    pendingReset_ = nullptr;
    if (reset) reset();
}

bool SidebarGestures::inTrayZone(const SidebarScroll& event, bool inside) const {
    if (!inside || tray.progress < 0.95) return false;
    if (tray.anchor) return tray.anchor->contains(event.x, event.y);
    double fromBottom = height_ - event.y;
    // Until the tray is laid out its zone is estimated from the bottom edge: at progress 1 it
    // spans 8 up to 226 + 52 = 278 points.
    return fromBottom >= 8 && fromBottom < std::min(tray.progress, 1.0) * trayHeight + 52;
}

bool SidebarGestures::scroll(const SidebarScroll& event, bool inside) {
    // Leftover values have to go before this scroll publishes its own, or the late reset would
    // find them changed and skip.
    if (profileReset_) runProfileReset();
    bool trayZone = inTrayZone(event, inside);
    // The choice between tray and profile is made here and held until the next start, so a swipe
    // that drifts out of the tray keeps its subject. A wheel has no phases and chooses at every
    // notch.
    if (isStart(event.phase) || !event.precise) {
        profileSwipeStartedAt_ = event.time;
        swipingTray_ = trayZone && tray.section && tray.section().has_value();
    }
    int index = 0, count = 0;
    if (swipingTray_) {
        auto section = tray.section ? tray.section() : std::nullopt;
        index = section ? static_cast<int>(*section) : 0;
        count = trayCount;
    } else {
        const auto& profiles = window_.context.application.profiles.get();
        auto selected = window_.context.selectedProfileID.get();
        auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == selected; });
        // A selected profile missing from the list counts as the first.
        index = found == profiles.end() ? 0 : static_cast<int>(found - profiles.begin());
        count = static_cast<int>(profiles.size());
    }
    if (!event.precise) return wheel(event, inside, index, count);
    if (swipingTray_) return traySwipeStep(event, index, count);
    return profileSwipeStep(event, inside, index, count);
}

bool SidebarGestures::wheel(const SidebarScroll& event, bool inside, int index, int count) {
    if (!event.shift || window_.tabList.draggedTabID.get() || !inside) return false;
    // From here on the notch belongs to the sidebar, whatever it does.
    double delta = event.dx != 0 ? event.dx : event.dy;
    double t = event.time;
    if (!std::isfinite(delta) || !std::isfinite(t) || delta == 0) return true;
    auto& wheel = mouseScroll_;
    // A gap of more than 0.3 s or a change of direction discards the notches gathered so far.
    if (t - wheel.lastEvent > wheelGap || delta * wheel.accumulated < 0) wheel.accumulated = 0;
    wheel.lastEvent = t;
    // Notches within 0.28 s of a switch are taken but not accumulated, so one long spin does not
    // race through the list.
    if (t - wheel.lastSwitch < wheelSwitchPause) return true;
    wheel.accumulated += delta;
    if (std::abs(wheel.accumulated) < 2) return true;
    // Two notches of -1 reach -2 and step forward by one; positive deltas step back.
    int step = wheel.accumulated < 0 ? 1 : -1;
    wheel.accumulated = 0;
    wheel.lastSwitch = t;
    int target = index + step;
    // At either end of the list nothing moves, yet the total is already cleared and the pause has
    // begun.
    if (!inRange(target, count)) return true;
    if (swipingTray_) {
        if (tray.setSection) tray.setSection(allTraySections[target], false);
    } else {
        window_.switchProfile(step, false);
    }
    return true;
}

bool SidebarGestures::traySwipeStep(const SidebarScroll& event, int index, int count) {
    // The width of one page, which scales the switch threshold and limits the offset. Without an
    // anchor it is the value for an area 192 points wide: (192 - 6) * 0.25 = 46.5.
    double m0 = tray.anchor ? (tray.anchor->width - 6) * 0.25 : 46.5;
    double page = std::max(m0, 20.0);
    double offset = 0;
    std::optional<int> step;
    bool result = false;
    auto& swipe = traySwipe_;
    double dx = event.dx, dy = event.dy, t = event.time;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        // A broken event brings no offset.
    } else if (event.momentum) {
        // `captured` survives the end phase, so the momentum tail of a taken swipe is taken too.
        result = swipe.captured;
    } else {
        bool go = true;
        if (isStart(event.phase)) {
            swipe = {true, false, false, 0, 0, 0, std::nullopt};
        } else if (!swipe.active || swipe.rejected) {
            go = false;
        }
        if (go && isEnd(event.phase)) {
            swipe.active = false;
            // A flick adds 0.1 s of travel at the smoothed speed, but only if the last sample is
            // under 0.15 s old; fingers that rested before lifting add none.
            double v = swipe.lastTime && t - *swipe.lastTime < 0.15 ? swipe.velocity * 0.1 : 0;
            if (event.phase == ScrollPhase::ended) {
                // `velocity` already has the opposite sign of the deltas, so both terms agree.
                // With x = -15 and a velocity of 60 this gives 6 + 15 = 21, past 0.42 * 46.5 =
                // 19.53, and the tray steps forward.
                double projected = v - swipe.x;
                if (std::abs(projected) >= switchFraction * page) {
                    int s = projected > 0 ? 1 : -1;
                    if (inRange(index + s, count)) step = s;
                }
            }
            // A release can step the tray even when the swipe never took hold.
            result = swipe.captured;
        } else if (go) {
            swipe.x += dx;
            swipe.y += dy;
            // The first sample only sets the time. The interval is held to at least 1/120 s so
            // that closely spaced events do not inflate the speed.
            if (swipe.lastTime && t > *swipe.lastTime)
                swipe.velocity = dx / std::max(t - *swipe.lastTime, 1.0 / 120) * -0.4 + swipe.velocity * 0.6;
            swipe.lastTime = t;
            if (!swipe.captured) {
                // Vertical wins ties. A diagonal such as x = 10, y = 8 meets neither test (10 <
                // 1.4 * 8) and stays undecided until more deltas arrive.
                if (std::abs(swipe.y) > trayCaptureDistance && std::abs(swipe.y) >= std::abs(swipe.x))
                    swipe.rejected = true;
                else if (std::abs(swipe.x) > trayCaptureDistance && std::abs(swipe.x) > 1.4 * std::abs(swipe.y))
                    swipe.captured = true;
            }
            if (swipe.captured) {
                // On the first or last section the side without a neighbour is clamped to 0, so
                // the tray does not follow the fingers there.
                double lower = index > 0 ? -page : 0, upper = index < count - 1 ? page : 0;
                offset = std::clamp(-swipe.x, lower, upper);
                result = true;
            }
        }
    }
    if (isEnd(event.phase)) {
        if (step && tray.setSection) tray.setSection(allTraySections[index + *step], true);
        window_.traySwipeDistance = 0;
    } else {
        double shown = reduceMotion ? 0 : offset;
        if (window_.traySwipeDistance.get() != shown) window_.traySwipeDistance = shown;
    }
    return result;
}

bool SidebarGestures::profileSwipeStep(const SidebarScroll& event, bool inside, int index, int count) {
    double width = window_.context.preferences().sidebarWidth;
    double distance = 0, resistance = 0;
    std::optional<int> step;
    auto& gesture = gesture_;
    // A tab drag abandons the swipe for good: scrolls after the drag are ignored until a new start
    // phase.
    if (window_.tabList.draggedTabID.get()) {
        gesture = {};
        return false;
    }
    if (event.momentum) return gesture.captured;
    if (isStart(event.phase)) {
        gesture = {inside, false, false, 0, 0};
        if (!gesture.active) return false;
    } else if (!gesture.active) {
        return false;
    }
    if (gesture.rejected) return false;
    bool result = false;
    if (isEnd(event.phase)) {
        gesture.active = false;
        result = gesture.captured;
        // Fingers moving left give a negative total and lead to the next profile. At a sidebar
        // width of 250 the swipe must cover 0.42 * 250 = 105 points; speed does not count here.
        int s = gesture.horizontal < 0 ? 1 : -1;
        if (event.phase == ScrollPhase::ended && gesture.captured &&
            std::abs(gesture.horizontal) >= switchFraction * width && inRange(index + s, count))
            step = s;
    } else {
        gesture.horizontal += event.dx;
        gesture.vertical += event.dy;
        double h = std::abs(gesture.horizontal), v = std::abs(gesture.vertical);
        if (!gesture.captured) {
            // Until the direction is decided the scroll is not taken, so the list can still move.
            // Capture needs more than twice as much horizontal as vertical travel, stricter than
            // the tray's 1.4.
            if (v > profileCaptureDistance && v >= h) {
                gesture.rejected = true;
                return false;
            }
            if (h > profileCaptureDistance && h > 2 * v) gesture.captured = true;
            else return false;
        }
        int neighbour = gesture.horizontal < 0 ? index + 1 : index - 1;
        // With no profile on that side the sidebar gives only a twelfth of the pull, at most 8
        // points: 60 points of swipe show as 5.
        if (!inRange(neighbour, count)) resistance = std::clamp(gesture.horizontal / 12, -8.0, 8.0);
        else distance = std::clamp(-gesture.horizontal, -width, width);
        result = true;
    }
    if (!gesture.captured) return result;
    if (isEnd(event.phase)) {
        if (step) {
            // The switch is animated only when the swipe took less than 0.24 s from its start
            // phase. The swipe values are not cleared on this path, unlike the one below.
            window_.switchProfile(*step, event.time - profileSwipeStartedAt_ < quickSwitch);
        } else {
            if (window_.profileSwitch.swipeDistance.get() != 0) window_.profileSwitch.swipeDistance = 0;
            if (window_.profileSwitch.resistance.get() != 0) window_.profileSwitch.resistance = 0;
        }
    } else {
        if (reduceMotion) distance = resistance = 0;
        if (window_.profileSwitch.swipeDistance.get() != distance)
            window_.profileSwitch.swipeDistance = distance;
        if (window_.profileSwitch.resistance.get() != resistance)
            window_.profileSwitch.resistance = resistance;
    }
    return result;
}

// ---- ScrollPhaseTracker ----

ScrollPhaseTracker::ScrollPhaseTracker(MainQueue& queue, std::function<void()> ended)
    : ended_(std::move(ended)),
      quiet_(queue, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(quiet)), [this] {
          // Cleared before the callback, so a `next()` called from inside it begins a new gesture.
          running_ = false;
          if (ended_) ended_();
      }) {}

ScrollPhase ScrollPhaseTracker::next() {
    bool began = !running_;
    running_ = true;
    // Every scroll pushes the end back by the full quiet time.
    quiet_.restart();
    return began ? ScrollPhase::began : ScrollPhase::changed;
}

// Stops the timer without calling `ended_`, since the caller already knows of the end; the next
// scroll then reports `began`.
void ScrollPhaseTracker::finish() {
    quiet_.cancel();
    running_ = false;
}

}  // namespace mirl
