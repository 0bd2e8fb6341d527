#pragma once

#include <optional>

#include "core/sidebar/TrayContent.h"

namespace mirl {

// How the sidebar's tray settles open or closed: a spring from the progress it has to 0 or 1.
struct TraySettle {
    static constexpr double height = 226;
    static constexpr double duration = 0.65;

    double from = 0;
    double to = 0;
    // In progress per second.
    double velocity = 0;

    // Starts from `progress` (taken within 0…1.06) towards open or closed, with a velocity in
    // points per second (within ±2 progress per second; none when it is not a number).
    static TraySettle towards(bool open, double progress, double pointsPerSecond);
    // The progress `t` seconds after the start; a closing tray never swings below 0.
    double at(double t) const;
    bool done(double t) const { return t >= duration; }
};

// The tray toggle's choice: a tray more than half open closes (none); otherwise it opens on the
// section shown last, or on the downloads when none was.
std::optional<TraySection> trayToggleTarget(double progress, std::optional<TraySection> shown);

}  // namespace mirl
