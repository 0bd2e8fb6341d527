/*
 * Animates the bubble's fade, sideways lean and growth as three separate values, which pose()
 * samples at the current time. The published members hold the targets and change at once, while
 * the drawn values follow. After dismiss(), the calls expand(), nudge() and appear() do nothing.
 */
#include "core/tabs/NavigationBubbleMotion.h"

#include <algorithm>
#include <cmath>

#include "core/base/Clock.h"

namespace mirl {

NavigationBubbleMotion::NavigationBubbleMotion(Clock& clock, std::function<bool()> reduceMotion)
    : clock_(clock), reduceMotion_(std::move(reduceMotion)) {}

double NavigationBubbleMotion::now() const {
    return std::chrono::duration<double>(clock_.monotonic()).count();
}

void NavigationBubbleMotion::expand() {
    // The test of expanded keeps repeated calls from running onExpand again.
    if (dismissed || expanded.get()) return;
    if (onExpand) onExpand();
    expansion_.animate(1, reduceMotion() ? AnimationCurve::immediate() : AnimationCurve::spring(0.32, 0.88),
                       now());
    expanded = true;
}

void NavigationBubbleMotion::nudge(double dx) {
    // A NaN step would pass through the clamp and stay in the running sum.
    if (dismissed || reduceMotion() || !std::isfinite(dx)) return;
    horizontal = std::clamp(horizontal + dx, -horizontalLimit, horizontalLimit);
    // The lean flattens out as travel adds up: 65 points give about 6.1, and the limit of 160
    // gives about 7.9 of the 8 allowed.
    const double target = std::tanh(horizontal / 65) * maximumDrift;
    driftValue_.animate(target, AnimationCurve::spring(0.22, 0.94), now());
    drift = target;
}

void NavigationBubbleMotion::appear() {
    if (dismissed || visible.get()) return;
    visibility_.animate(1, AnimationCurve::easeOut(reduceMotion() ? 0.14 : 0.22), now());
    visible = true;
}

void NavigationBubbleMotion::settle() {
    horizontal = 0;
    driftValue_.animate(0, reduceMotion() ? AnimationCurve::immediate() : AnimationCurve::spring(0.26, 0.94),
                        now());
    drift = 0;
}

void NavigationBubbleMotion::dismiss() {
    dismissed = true;
    const auto fade = AnimationCurve::easeIn(0.16);
    // Expansion is not touched, so the bubble is not shrunk back to the round button as it fades.
    visibility_.animate(0, fade, now());
    driftValue_.animate(0, fade, now());
    visible = false;
    drift = 0;
}

NavigationBubbleMotion::Pose NavigationBubbleMotion::pose() const {
    const double t = now();
    // A value above 1 would make the blur below negative. Half shown gives blur 2 and scale 0.985.
    const double shown = std::clamp(visibility_.value(t), 0.0, 1.0);
    Pose pose;
    pose.opacity = shown;
    pose.expansion = std::clamp(expansion_.value(t), 0.0, 1.0);
    // Follows the target and not the opacity, so the bubble stops taking clicks as soon as the
    // closing fade begins.
    pose.hitTesting = visible.get();
    if (!reduceMotion()) {
        pose.blur = (1 - shown) * 4;
        pose.scale = 0.97 + 0.03 * shown;
        pose.offsetX = driftValue_.value(t);
    }
    return pose;
}

bool NavigationBubbleMotion::animating() const {
    const double t = now();
    return visibility_.animating(t) || driftValue_.animating(t) || expansion_.animating(t);
}

}  // namespace mirl
