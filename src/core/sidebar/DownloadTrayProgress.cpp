#include "core/sidebar/DownloadTrayProgress.h"

#include <algorithm>
#include <cmath>

namespace mirl {

std::string DownloadProgressSummary::accessibilityText() const {
    if (count < 1) return "";
    std::string text = count == 1 ? "1 download" : std::to_string(count) + " downloads";
    if (indeterminate) return text + " in progress";
    return text + ", " + std::to_string(static_cast<int>(fraction * 100)) + "%";
}

DownloadProgressSummary downloadProgressSummary(const std::vector<DownloadItem>& items, const Uuid& profileID) {
    DownloadProgressSummary summary;
    double sum = 0;
    for (const auto& item : items) {
        if (item.profileID != profileID || item.finished || item.error || !(item.running || item.starting)) continue;
        ++summary.count;
        if (item.starting && !item.running) summary.indeterminate = true;
        sum += item.fraction;
    }
    if (summary.count == 0) return {};
    const double fraction = sum / summary.count;
    summary.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    return summary;
}

TrayProgressIndicator trayProgressIndicator(const DownloadProgressSummary& summary, bool reduceMotion, double time) {
    if (!summary.indeterminate) return {summary.fraction, 0};
    if (reduceMotion) return {0.4, 0};
    return {0.3, (std::sin(3 * time) + 1) * 0.5 * 0.7};
}

std::string trayButtonHelp(double expansion) {
    return expansion == 0 ? "open tray (Ctrl+Alt+Y)" : "close tray (Ctrl+Alt+Y)";
}

std::string trayButtonLabel(double expansion) { return expansion == 0 ? "open tray" : "close tray"; }

}  // namespace mirl
