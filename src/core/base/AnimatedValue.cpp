/*
 * Computes where a moving number stands purely from the time since its start, so nothing has to
 * tick between reads. A read asks the curve first whether it is finished and then returns the
 * exact target; otherwise it blends start and target by the curve's share of the way. Times passed
 * in must come from one clock, in seconds.
 */
#include "core/base/AnimatedValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirl {

namespace {

// A spring stands still once its swing is below this share of the way.
constexpr double springRest = 0.0005;

double omega(const AnimationCurve& curve) { return 2 * std::numbers::pi / std::max(curve.response, 1e-6); }

}  // namespace

double AnimationCurve::progress(double elapsed) const {
    if (elapsed <= 0) return kind == Kind::none ? 1 : 0;
    switch (kind) {
        case Kind::none:
            return 1;
        case Kind::easeIn: {
            const double t = std::min(elapsed / std::max(response, 1e-6), 1.0);
            return t * t;
        }
        case Kind::easeOut: {
            const double t = std::min(elapsed / std::max(response, 1e-6), 1.0);
            return 1 - (1 - t) * (1 - t);
        }
        case Kind::easeInOut: {
            const double t = std::min(elapsed / std::max(response, 1e-6), 1.0);
            // Two parabolas that meet at one half: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        }
        case Kind::spring: {
            const double w = omega(*this);
            const double zeta = std::clamp(damping, 0.0, 1.0);
            // Full damping needs its own formula, since wd would be 0 and the general one divides
            // by it.
            if (zeta >= 1) return 1 - std::exp(-w * elapsed) * (1 + w * elapsed);
            const double wd = w * std::sqrt(1 - zeta * zeta);
            return 1 - std::exp(-zeta * w * elapsed) *
                           (std::cos(wd * elapsed) + zeta * w / wd * std::sin(wd * elapsed));
        }
    }
    return 1;
}

bool AnimationCurve::finished(double elapsed) const {
    switch (kind) {
        case Kind::none:
            return true;
        case Kind::easeIn:
        case Kind::easeOut:
        case Kind::easeInOut:
            return elapsed >= response;
        case Kind::spring: {
            const double w = omega(*this);
            // The floor of 0.01 is higher than in progress(): with damping 0 the exponential would
            // stay at 1 and the spring would never finish.
            const double zeta = std::clamp(damping, 0.01, 1.0);
            return std::exp(-zeta * w * elapsed) * (1 + w * elapsed) < springRest;
        }
    }
    return true;
}

double AnimatedValue::value(double now) const {
    const double elapsed = now - start_;
    if (curve_.finished(elapsed)) return to_;
    return from_ + (to_ - from_) * curve_.progress(elapsed);
}

bool AnimatedValue::animating(double now) const { return !curve_.finished(now - start_) && from_ != to_; }

void AnimatedValue::animate(double target, AnimationCurve curve, double now) {
    // Must come first, as value() still needs the old start, target and curve; a move interrupted
    // midway then continues without a jump.
    from_ = value(now);
    to_ = target;
    start_ = now;
    curve_ = curve;
}

void AnimatedValue::set(double value) {
    from_ = to_ = value;
    // This curve is finished at any elapsed time, so the old start_ can stay.
    curve_ = AnimationCurve::immediate();
}

}  // namespace mirl
