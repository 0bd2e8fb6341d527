#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <optional>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/Profile.h"
#include "core/sidebar/ProfileSwitchState.h"

namespace mirl {

// The slide of a sidebar's list area when its window moves to another profile: the new list
// starts a sidebar's width to the side (less what a swipe already covered), springs to its
// place, and a moment later the window lets the outgoing profile go. A second switch during the
// slide takes over from the first. Main thread only.
class ProfileSwitchMotion {
public:
    static constexpr double springResponse = 0.24;
    // How long the outgoing profile stays after the slide starts.
    static constexpr std::chrono::milliseconds originHold{280};

    // What the slide reads of its window: the switch it follows (the slide ends the outgoing
    // profile's hold), the profile the window shows and the application's profiles.
    struct Window {
        ProfileSwitchState& profileSwitch;
        const Published<Uuid>& selectedProfileID;
        const Published<std::vector<Profile>>& profiles;
    };

    ProfileSwitchMotion(Window window, MainQueue& queue, const Clock& clock);
    ~ProfileSwitchMotion();
    ProfileSwitchMotion(const ProfileSwitchMotion&) = delete;
    ProfileSwitchMotion& operator=(const ProfileSwitchMotion&) = delete;

    // With it on, the list does not slide and swipes do not move it.
    bool reduceMotion = false;
    // The slide has started moving: its owner draws frames until `moving` turns false.
    sigc::signal<void()> started;

    // Follows the window's current transition; called when its id changes and once when the
    // sidebar first shows.
    void restart();
    // How far the list area stands off its place at `now` (monotonic seconds): the slide's
    // offset, less the swipe, plus the resistance at the ends of the profile list.
    double listOffset(double now) const;
    bool moving(double now) const;

    // A picture of another profile's sidebar beside the live list: the profile, and how far the
    // picture stands off the list area's place (the list's offset, a sidebar's width to one side).
    struct PreviewPlacement {
        Uuid profile;
        double offset = 0;
        bool operator==(const PreviewPlacement&) const = default;
    };
    // The pictures at `now` for a sidebar `width` wide: during a switch, the profile being left
    // on the side the new list came from; during a swipe, the profile it moves towards on the
    // side it comes from, unless that is the one being left. None with reduced motion.
    std::vector<PreviewPlacement> previews(double now, double width) const;
    // The transition whose slide this sidebar has started.
    const std::optional<Uuid>& motionID() const { return motionID_; }

private:
    void cancelTasks();

    Window window_;
    MainQueue& queue_;
    const Clock& clock_;
    std::optional<Uuid> motionID_;
    AnimatedValue offset_;
    std::optional<MainQueue::TaskID> begin_, hold_;
    Lifetime<ProfileSwitchMotion> lifetime_{this};
};

}  // namespace mirl
