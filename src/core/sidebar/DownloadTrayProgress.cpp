#include "core/sidebar/DownloadTrayProgress.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace mirl {

TrayProgressIndicator trayProgressIndicator(const DownloadProgressSummary& summary, bool reduceMotion, double time) {
    if (!summary.indeterminate) return {summary.fraction, 0};
    if (reduceMotion) return {0.4, 0};
    return {0.3, (std::sin(3 * time) + 1) * 0.5 * 0.7};
}

namespace {

// A critically damped spring that settles within its keyframe: the share of the way after
// `share` of the keyframe's time, all but reaching its value at the end.
double springShare(double share) {
    constexpr double omega = 2 * M_PI;
    share = std::clamp(share, 0.0, 1.0);
    return 1 - (1 + omega * share) * std::exp(-omega * share);
}

double easeOutShare(double share) {
    share = std::clamp(share, 0.0, 1.0);
    return 1 - (1 - share) * (1 - share) * (1 - share);
}

double cubicShare(double share) {
    share = std::clamp(share, 0.0, 1.0);
    return share * share * (3 - 2 * share);
}

struct Keyframe {
    double to;
    double duration;
    bool spring;
};

// A track of keyframes played from `start`: each begins where the last one left off.
double keyframeTrack(double start, std::initializer_list<Keyframe> frames, double t) {
    double from = start;
    for (const auto& frame : frames) {
        if (t <= frame.duration) {
            double share = frame.spring ? springShare(t / frame.duration) : cubicShare(t / frame.duration);
            return from + (frame.to - from) * share;
        }
        from = from + (frame.to - from) * (frame.spring ? springShare(1) : 1.0);
        t -= frame.duration;
    }
    return from;
}

}  // namespace

TrayBounce trayBounce(double t) {
    if (!(t > 0) || t >= trayBounceDuration) return {};
    return {keyframeTrack(0, {{2, 0.08, false}, {-3, 0.16, true}, {0, 0.26, true}}, t),
            keyframeTrack(1, {{1.15, 0.10, false}, {1, 0.40, true}}, t)};
}

double trayFlashOpacity(double t) {
    constexpr double full = 0.18;
    if (!(t >= 0) || t >= trayFlashDuration) return 0;
    if (t < 0.4) return full * easeOutShare(t / 0.1);
    return full * (1 - easeOutShare((t - 0.4) / 0.25));
}

std::string trayButtonHelp(double expansion) {
    return expansion == 0 ? "open tray (Ctrl+Alt+Y)" : "close tray (Ctrl+Alt+Y)";
}

std::string trayButtonLabel(double expansion) { return expansion == 0 ? "open tray" : "close tray"; }

}  // namespace mirl
