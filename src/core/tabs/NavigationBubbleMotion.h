#pragma once

#include <sigc++/signal.h>

#include <functional>

#include "core/base/AnimatedValue.h"
#include "core/base/Published.h"

namespace mirl {

class Clock;

// The history picker bubble's animation state: faded in or not, grown into the capsule or
// still the round button, and tilted sideways by a horizontal gesture. Once dismissed only the
// closing fade changes it. Main thread only.
class NavigationBubbleMotion {
public:
    static constexpr double maximumDrift = 8;
    static constexpr double horizontalLimit = 160;

    // `reduceMotion` reads the user's setting each time; under it nothing drifts and the fades
    // are short.
    NavigationBubbleMotion(Clock& clock, std::function<bool()> reduceMotion);

    sigc::signal<void()> objectWillChange;
    Published<bool> visible{objectWillChange, false};
    Published<double> drift{objectWillChange, 0};
    Published<bool> expanded{objectWillChange, false};
    double horizontal = 0;
    bool dismissed = false;
    // Runs once, when the bubble starts to grow.
    std::function<void()> onExpand;

    void expand();
    // A horizontal scroll step, in points: the bubble leans towards it, at most 8 points.
    void nudge(double dx);
    // Fades the bubble in, when first shown.
    void appear();
    // After a gesture: the bubble stands upright again.
    void settle();
    // The closing fade: dismissed, then fading out and upright.
    void dismiss();

    // What the bubble looks like now.
    struct Pose {
        double opacity = 0;
        double blur = 0;
        double scale = 1;
        double offsetX = 0;
        double expansion = 0;
        bool hitTesting = false;
    };
    Pose pose() const;
    // Whether any part still moves: the view draws frames until it stands still.
    bool animating() const;
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }

private:
    double now() const;

    Clock& clock_;
    std::function<bool()> reduceMotion_;
    AnimatedValue visibility_;
    AnimatedValue driftValue_;
    AnimatedValue expansion_;
};

}  // namespace mirl
