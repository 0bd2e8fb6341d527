/*
 * Computes the settle in closed form from elapsed time alone, so a frame can be skipped or sampled
 * twice without changing the motion.
 */
#include "core/sidebar/TraySettle.h"

#include <algorithm>
#include <cmath>

namespace mirl {

TraySettle TraySettle::towards(bool open, double progress, double pointsPerSecond) {
    TraySettle settle;
    settle.from = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.06);
    settle.to = open ? 1 : 0;
    settle.velocity = std::isfinite(pointsPerSecond) ? std::clamp(pointsPerSecond / height, -2.0, 2.0) : 0;
    return settle;
}

double TraySettle::at(double t) const {
    t = std::max(t, 0.0);
    if (t >= duration) return to;
    double d = from - to;
    // A damped spring: adding 13 * d to the velocity cancels the decay's own slope at t = 0, so
    // the curve leaves `from` at exactly `velocity`.
    double value = to + std::exp(-13 * t) * (((velocity + 13 * d) / 10) * std::sin(10 * t) + d * std::cos(10 * t));
    return to == 0 ? std::max(value, 0.0) : value;
}

std::optional<TraySection> trayToggleTarget(double progress, std::optional<TraySection> shown) {
    if (progress > 0.5) return std::nullopt;
    return shown.value_or(TraySection::downloads);
}

}  // namespace mirl
