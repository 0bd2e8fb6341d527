/*
 * Takes downloads away by age, by profile or by date. Pruning gives up old transfers but leaves
 * the records in the list, while the other two paths erase the items as well. For a profile, the
 * requests waiting in the window queues are answered too, and a window whose front request was
 * dropped is set going again.
 */
#include "core/base/Clock.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadResumeData.h"

// Removing downloads and their records: expired transfers, a removed profile's, cleared records.

namespace mirl {

void DownloadManager::pruneExpiredTransfers(std::int64_t retentionDays, Date now) {
    if (!transferFolder_) return;
    // The lower bound of one day matters for a retention of zero, which skips the last pass and
    // keeps resumable transfers whatever this date is.
    const Date cutoff = now.addingSeconds(-86'400.0 * static_cast<double>(std::max<std::int64_t>(retentionDays, 1)));
    for (const auto& item : items_) {
        if (item->isActive() || item->download || item->resumeData || item->saving || item->hasCompletedTransfer())
            continue;
        if (item->transfer) item->discardTransfer();
    }
    std::set<std::string> keep;
    for (const auto& item : items_) {
        bool kept = item->download || item->isActive() || item->saving ||
                    ((retentionDays == 0 || item->date > cutoff) && (item->resumeData || item->hasCompletedTransfer()));
        // Paths are compared in resolved form, so that one file reached by two spellings still
        // counts as kept.
        if (kept && item->transfer) keep.insert(resolvedPathText(*item->transfer));
    }
    // A launch whose records did not load deletes nothing they may still name.
    if (!recordsIncomplete_) sweepFolder(*transferFolder_, keep);
    if (retentionDays >= 1) {
        for (const auto& item : items_) {
            // Items with neither a transfer nor resume data are passed over, so a record already
            // expired is not published again on the next run.
            if (item->isActive() || item->saving || item->date > cutoff || (!item->transfer && !item->resumeData))
                continue;
            item->discardTransfer();
            item->resumeData.reset();
            if (!item->finished) item->error = "cached transfer expired";
            publish(*item);
        }
    }
    save();
}

void DownloadManager::removeDownloads(const Uuid& profileID) {
    std::vector<std::shared_ptr<DownloadItem>> mine;
    for (const auto& item : items_)
        if (item->profileID == profileID) mine.push_back(item);
    for (const auto& item : mine) {
        // The flag goes first so that it already holds while the transfer is being stopped.
        item->privateMode = true;
        if (item->download) {
            stop(*item, downloadReasons::cancelled);
        } else {
            item->error = downloadReasons::cancelled;
            item->resumeData.reset();
            item->starting = false;
            item->discardTransfer();
            publish(*item);
            save();
        }
    }
    auto ofProfile = [&](const RequestRef& request) {
        auto item = request->item.lock();
        // An expired item counts as the profile's, which keeps a request without a download from
        // blocking the queue.
        return !item || item->profileID == profileID;
    };
    std::vector<Uuid> windows;
    for (const auto& [windowID, queue] : queues_) windows.push_back(windowID);
    for (const Uuid& windowID : windows) {
        auto& queue = queues_[windowID];
        if (queue.empty()) continue;
        const bool firstOfProfile = ofProfile(queue.front());
        if (firstOfProfile) endDialogs(windowID, true);
        const bool panelShown = panels_.contains(windowID);
        std::deque<RequestRef> waiting;
        waiting.swap(queues_[windowID]);
        std::deque<RequestRef> kept;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // A front request with its panel still open is left in place even if it is the
            // profile's; the others of the profile are answered with nothing.
            if (!ofProfile(waiting[i]) || (i == 0 && panelShown)) {
                kept.push_back(waiting[i]);
                continue;
            }
            waiting[i]->answer(std::nullopt);
        }
        queues_[windowID] = std::move(kept);
        if (firstOfProfile && !panelShown) {
            choosing_.erase(windowID);
            queue_.post(lifetime_.guard([windowID](DownloadManager& self) { self.processQueue(windowID); }));
        }
    }
    // The records go last, once the transfers are stopped and the queues sorted out.
    eraseItems([&](const DownloadItem& item) { return item.profileID == profileID; });
}

void DownloadManager::forgetProfile(const Uuid& profileID) {
    removeDownloads(profileID);
    // Needed even though removeDownloads may save, because the erasing comes after those saves.
    save();
}

void DownloadManager::clearRecords(const Uuid& profileID, Date since) {
    auto cleared = [&](const DownloadItem& item) {
        return item.profileID == profileID && item.date >= since && !item.isActive() && !item.saving;
    };
    // Transfers are discarded while the items are still in the list; after the erase they could
    // not be found from here.
    for (const auto& item : items_)
        if (cleared(*item)) item->discardTransfer();
    eraseItems(cleared);
    save();
}

}  // namespace mirl
