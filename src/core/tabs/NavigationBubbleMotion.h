#pragma once

#include <sigc++/signal.h>

#include <functional>

#include "core/base/Published.h"

namespace mirl {

class Clock;

// How an animated value moves from its start to its target: a spring (response in seconds and
// damping fraction) or an ease over a duration.
struct AnimationCurve {
    enum class Kind { none, spring, easeIn, easeOut, easeInOut };
    Kind kind = Kind::none;
    double response = 0;  // spring: its period; eases: the duration
    double damping = 1;

    static AnimationCurve immediate() { return {}; }
    static AnimationCurve spring(double response, double damping) {
        return {Kind::spring, response, damping};
    }
    static AnimationCurve easeIn(double duration) { return {Kind::easeIn, duration, 1}; }
    static AnimationCurve easeOut(double duration) { return {Kind::easeOut, duration, 1}; }
    static AnimationCurve easeInOut(double duration) { return {Kind::easeInOut, duration, 1}; }

    // The share of the way from start to target after `elapsed` seconds: 0 at the start, 1 at
    // rest (a spring may pass 1 on its way).
    double progress(double elapsed) const;
    // Whether the value stands at its target for good after `elapsed` seconds.
    bool finished(double elapsed) const;
};

// A value that follows its target along a curve, read at any time of the monotonic clock
// (seconds).
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : from_(value), to_(value) {}

    double value(double now) const;
    double target() const { return to_; }
    bool animating(double now) const;
    // Moves towards `target` from wherever the value stands now.
    void animate(double target, AnimationCurve curve, double now);
    void set(double value);

private:
    double from_;
    double to_;
    double start_ = 0;
    AnimationCurve curve_;
};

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
