/*
 * Runs the slide after a profile switch in two queued steps: restart places the list at its start
 * offset, the first task sets it moving, and the second clears the transition's origin. The
 * transition id ties the steps together, so a task left from an earlier switch does nothing. The
 * offset, preview and moving queries change no state and can be asked on each frame.
 */
#include "core/sidebar/ProfileSwitchMotion.h"

#include "core/profiles/ProfileTint.h"

namespace mirl {

namespace {

double seconds(const Clock& clock) { return std::chrono::duration<double>(clock.monotonic()).count(); }

}  // namespace

ProfileSwitchMotion::ProfileSwitchMotion(Window window, MainQueue& queue, const Clock& clock)
    : window_(window), queue_(queue), clock_(clock) {}

ProfileSwitchMotion::~ProfileSwitchMotion() { cancelTasks(); }

void ProfileSwitchMotion::cancelTasks() {
    // Each slot is emptied as its task is cancelled, so calling this again is harmless.
    for (auto* task : {&begin_, &hold_})
        if (*task) queue_.cancel(*std::exchange(*task, std::nullopt));
}

void ProfileSwitchMotion::restart() {
    cancelTasks();
    if (!window_.profileSwitch.transitionOrigin.get()) return;
    const Uuid id = window_.profileSwitch.transitionID.get();
    motionID_ = id;
    offset_.set(reduceMotion ? 0 : window_.profileSwitch.transitionStart.get());
    // One turn at the start offset, so the new list is first drawn where the switch left it.
    begin_ = queue_.post(lifetime_.guard([id](ProfileSwitchMotion& self) {
        // The running task forgets its own id, so that a later cancelTasks does not cancel a task
        // that has already run.
        self.begin_.reset();
        auto& window = self.window_;
        if (window.profileSwitch.transitionID.get() != id || !window.profileSwitch.transitionOrigin.get())
            return;
        // The animation starts on the monotonic clock in seconds, so the `now` passed to the
        // queries must come from the same clock.
        self.offset_.animate(0, self.reduceMotion ? AnimationCurve::immediate() : AnimationCurve::spring(springResponse, 1),
                             seconds(self.clock_));
        self.started.emit();
        self.hold_ = self.queue_.postAfter(originHold, self.lifetime_.guard([id](ProfileSwitchMotion& self) {
            self.hold_.reset();
            if (self.window_.profileSwitch.transitionID.get() == id)
                self.window_.profileSwitch.transitionOrigin = std::nullopt;
        }));
    }));
}

double ProfileSwitchMotion::listOffset(double now) const {
    const double swipe = reduceMotion ? 0 : window_.profileSwitch.swipeDistance.get();
    double start = 0;
    // Between a new transition id and the call to restart, offset_ still belongs to the previous
    // slide, so the new start offset is used directly.
    if (!reduceMotion && window_.profileSwitch.transitionOrigin.get())
        start = motionID_ == window_.profileSwitch.transitionID.get()
                    ? offset_.value(now)
                    : window_.profileSwitch.transitionStart.get();
    return start - swipe + window_.profileSwitch.resistance.get();
}

std::vector<ProfileSwitchMotion::PreviewPlacement> ProfileSwitchMotion::previews(double now, double width) const {
    std::vector<PreviewPlacement> placed;
    if (reduceMotion) return placed;
    const double list = listOffset(now);
    const auto origin = window_.profileSwitch.transitionOrigin.get();
    const Uuid selected = window_.selectedProfileID.get();
    // The new list came in from the side its start lay on; the one it replaces leaves on the other.
    if (const double start = window_.profileSwitch.transitionStart.get();
        origin && *origin != selected && start != 0)
        placed.push_back({*origin, list + (start > 0 ? -width : width)});
    const double swipe = window_.profileSwitch.swipeDistance.get();
    // A swipe of 60 without resistance puts the list at -60 and the target at -60 + 240 = 180,
    // edge to edge with it.
    if (const Profile* target = profileSwipeTarget(window_.profiles.get(), selected, swipe);
        target && swipe != 0 && target->id != origin)
        placed.push_back({target->id, list + (swipe > 0 ? width : -width)});
    return placed;
}

bool ProfileSwitchMotion::moving(double now) const {
    // False until restart has taken up the current transition, and again once its origin is
    // cleared.
    return window_.profileSwitch.transitionOrigin.get() &&
           motionID_ == window_.profileSwitch.transitionID.get() && offset_.animating(now);
}

}  // namespace mirl
