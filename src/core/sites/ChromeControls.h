#pragma once

#include <cstdint>

#include "core/base/Date.h"

namespace mirl {

// The numbers of the shared chrome controls, decided apart from the widgets that show them.

// The press feedback of the program's buttons: dimmed while pressed and enabled, shrunk too
// unless motion is reduced.
double pressedOpacity(bool pressed, bool enabled);
double pressedScale(bool pressed, bool enabled, bool reduceMotion);
// An icon button is clear when enabled, faint when disabled.
double iconButtonOpacity(bool enabled);

// The loading indicator turns once every 0.85 seconds, in step in every window; reduced motion
// holds it at -90 degrees.
double loadingIndicatorAngle(Date now, bool reduceMotion);
// How many times a second the loading arc is redrawn at most. Each redraw snapshots the window's
// chrome around it again and renders it, so a window that only loads would otherwise keep a
// software renderer busy at the display's rate; 30 still turns the arc smoothly.
inline constexpr std::int64_t loadingIndicatorRate = 30;
// The same under GTK's GL renderer: where the driver can't tell which parts of the window's last
// picture are still on screen (no buffer age, as Mesa's software driver on X11), every redraw of
// the arc renders the whole window anew; 10 pictures a second still show it turning, at a third
// of the cost.
inline constexpr std::int64_t loadingIndicatorWholeWindowRate = 10;
// The rate of a window without the keyboard focus, or of a page that has been loading longer than
// `loadingIndicatorWatchedSeconds`, whatever the renderer: such an arc is glanced at, not
// watched, and ten pictures a second still show it turning.
inline constexpr std::int64_t loadingIndicatorBackgroundRate = 10;
inline constexpr double loadingIndicatorWatchedSeconds = 2;
// How many times a second an arc that has turned for `secondsTurning` is drawn.
std::int64_t loadingIndicatorDrawRate(bool wholeWindowRedraws, bool windowIsKey, double secondsTurning);

}  // namespace mirl
