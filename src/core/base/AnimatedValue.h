#pragma once

namespace mirl {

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

}  // namespace mirl
