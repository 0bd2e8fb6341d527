#pragma once

#include <string>

#include "core/downloads/DownloadProgress.h"

namespace mirl {

// Where the progress bar of the tray button draws its indicator, as shares of the bar's width:
// its width and its offset from the leading edge. An indeterminate bar sweeps back and forth
// with `time` (seconds), or stands still at 40 % with reduced motion.
struct TrayProgressIndicator {
    double width = 0;
    double offset = 0;
};
TrayProgressIndicator trayProgressIndicator(const DownloadProgressSummary& summary, bool reduceMotion, double time);

// The tray button's bounce when a flight lands, `t` seconds after it: the icon dips 2 points,
// jumps 3 above its place and settles, while it swells to 115 % and springs back (about half a
// second). Offset is positive downwards.
struct TrayBounce {
    double offset = 0;
    double scale = 1;
    bool operator==(const TrayBounce&) const = default;
};
inline constexpr double trayBounceDuration = 0.5;
TrayBounce trayBounce(double t);

// The tint's opacity behind the button's icon `t` seconds into a flash: in over 0.1 s to 0.18,
// held, and out over 0.25 s from 0.4 s on.
inline constexpr double trayFlashDuration = 0.65;
double trayFlashOpacity(double t);

// The tray button's help text and accessible label: it opens the closed tray, closes one that
// is open at all.
std::string trayButtonHelp(double expansion);
std::string trayButtonLabel(double expansion);

}  // namespace mirl
