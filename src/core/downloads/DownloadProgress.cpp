/*
 * Condenses the running downloads into one count and share for each profile, and words that for
 * screen readers and the launcher. DownloadProgressState::update groups the active items by
 * profile, has each group summed up, and signals only when a result differs from the last one.
 */
#include "core/downloads/DownloadProgress.h"

#include <algorithm>
#include <cmath>

#include "core/downloads/DownloadItem.h"

namespace mirl {

DownloadProgressSummary DownloadProgressSummary::of(const std::vector<const DownloadItem*>& items) {
    DownloadProgressSummary summary;
    summary.count = static_cast<int>(items.size());
    if (items.empty()) return summary;
    std::int64_t total = 0, completed = 0;
    double sum = 0;
    for (const DownloadItem* item : items) {
        // The plain sum is kept beside the byte counts as the fallback for when no size is known.
        sum += item->fraction;
        if (!item->download) {
            // Still starting: no size yet.
            summary.indeterminate = true;
            continue;
        }
        std::int64_t expected = item->download->expectedBytes();
        if (expected < 1) summary.indeterminate = true;
        total += std::max<std::int64_t>(expected, 0);
        completed += std::max<std::int64_t>(item->download->receivedBytes(), 0);
    }
    // 100 of 400 bytes and 50 of 100 give 150 / 500 = 0.3, not the mean of 0.375. An unknown size
    // adds received bytes but no total, so the quotient can pass 1 and is capped below.
    double fraction = total > 0 ? static_cast<double>(completed) / static_cast<double>(total)
                                : sum / static_cast<double>(items.size());
    summary.fraction = std::isfinite(fraction) && fraction > 0 ? std::min(fraction, 1.0) : 0;
    return summary;
}

std::string DownloadProgressSummary::accessibilityText() const {
    if (count < 1) return "";
    std::string text = count == 1 ? "1 download" : std::to_string(count) + " downloads";
    if (indeterminate) return text + " in progress";
    // The cast rounds down, so 0.999 reads 99% and 100% appears only at a full share.
    return text + ", " + std::to_string(static_cast<int>(fraction * 100)) + "%";
}

LauncherProgress DownloadProgressSummary::launcherProgress() const {
    LauncherProgress progress;
    if (count < 1) return progress;
    progress.progress = fraction;
    progress.progressVisible = true;
    progress.count = count;
    progress.countVisible = count >= 2;
    return progress;
}

DownloadProgressSummary DownloadProgressState::summary(const Uuid& profileID) const {
    auto found = profiles_.find(profileID);
    return found == profiles_.end() ? DownloadProgressSummary{} : found->second;
}

void DownloadProgressState::update(const std::vector<const DownloadItem*>& activeItems) {
    std::map<Uuid, std::vector<const DownloadItem*>> groups;
    for (const DownloadItem* item : activeItems) groups[item->profileID].push_back(item);
    // Built afresh, so a profile whose last download ended drops out.
    std::map<Uuid, DownloadProgressSummary> next;
    for (const auto& [profileID, items] : groups) next[profileID] = DownloadProgressSummary::of(items);
    if (next == profiles_) return;
    // Stored before the signal, so handlers that call summary() read the new values.
    profiles_ = std::move(next);
    changed.emit();
}

}  // namespace mirl
