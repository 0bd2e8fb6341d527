#pragma once

#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/downloads/DownloadManager.h"

namespace mirl {

// How a profile's running downloads are doing, without listing them: how many run, their
// overall completed share, and whether one of them has no known size yet.
struct DownloadProgressSummary {
    int count = 0;
    double fraction = 0;
    bool indeterminate = false;

    bool operator==(const DownloadProgressSummary&) const = default;
    // The spoken form: "2 downloads, 42%", "1 download in progress", or nothing.
    std::string accessibilityText() const;
};

// The summary of a profile's active downloads: not finished, without error, and running or
// starting. A download that is still starting has no size yet; the others weigh alike.
DownloadProgressSummary downloadProgressSummary(const std::vector<DownloadItem>& items, const Uuid& profileID);

// Where the progress bar of the tray button draws its indicator, as shares of the bar's width:
// its width and its offset from the leading edge. An indeterminate bar sweeps back and forth
// with `time` (seconds), or stands still at 40 % with reduced motion.
struct TrayProgressIndicator {
    double width = 0;
    double offset = 0;
};
TrayProgressIndicator trayProgressIndicator(const DownloadProgressSummary& summary, bool reduceMotion, double time);

// The tray button's help text and accessible label: it opens the closed tray, closes one that
// is open at all.
std::string trayButtonHelp(double expansion);
std::string trayButtonLabel(double expansion);

}  // namespace mirl
