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
// How a window's renderer draws a picture in which only a small part (the loading arc) changed.
enum class WindowRedraws {
    // Only that part: cairo.
    changedPart,
    // Maybe the whole window, on the graphics card: GTK's GL renderer on a hardware driver, where
    // the toolkit doesn't tell whether the driver keeps its last picture (buffer age).
    wholeWindow,
    // The whole window, on the processor: GTK's GL renderer on a software driver, which keeps no
    // last picture (Mesa's llvmpipe on X11) and renders every pixel of the window for each.
    wholeWindowOnProcessor,
};
// How many times a second the loading arc is redrawn at most. Each redraw snapshots the window's
// chrome around it again and renders it, so a window that only loads would otherwise keep a
// software renderer busy at the display's rate; 30 still turns the arc smoothly.
inline constexpr std::int64_t loadingIndicatorRate = 30;
// The same where a redraw may render the whole window: 10 pictures a second still show it turning,
// at a third of the cost.
inline constexpr std::int64_t loadingIndicatorWholeWindowRate = 10;
// The rate of a window without the keyboard focus, or of a page that has been loading longer than
// `loadingIndicatorWatchedSeconds`, whatever the renderer: such an arc is glanced at, not
// watched, and ten pictures a second still show it turning.
inline constexpr std::int64_t loadingIndicatorBackgroundRate = 10;
inline constexpr double loadingIndicatorWatchedSeconds = 2;
// How many times a second an arc that has turned for `secondsTurning` is drawn; 0 where it stands
// still. Where every picture renders the whole window on the processor even a few pictures a
// second cost several percent of a core for as long as a page loads, so the arc stands still there,
// as with reduced motion.
std::int64_t loadingIndicatorDrawRate(WindowRedraws redraws, bool windowIsKey, double secondsTurning);

}  // namespace mirl
