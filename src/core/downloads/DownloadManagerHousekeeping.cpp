/*
 * Winds downloads down when a window, a profile, a retention period or the program ends, and
 * checks whether finished files are still in place. Removing a profile stops its transfers,
 * answers its requests and then erases its records, while pruning goes through the transfer folder
 * and the records by age. Quitting cancels transfers in a chain of callbacks that ends in a save.
 * The availability check leaves through availability_ and returns through queue_ to the same item.
 */
#include <deque>

#include "core/base/Clock.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadResumeData.h"

namespace mirl {

void DownloadManager::windowClosed(const Uuid& windowID) {
    endDialogs(windowID, true);
    const bool panelShown = panels_.contains(windowID);
    // The requests are moved out first, so the loop runs over a local list whatever an answer does
    // to queues_.
    std::deque<RequestRef> waiting;
    if (auto queue = queues_.find(windowID); queue != queues_.end()) waiting.swap(queue->second);
    std::deque<RequestRef> kept;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (i == 0 && panelShown) {
            kept.push_back(waiting[i]);
            continue;
        }
        waiting[i]->answer(std::nullopt);
    }
    queues_[windowID] = std::move(kept);
    if (!panelShown) choosing_.erase(windowID);
}

void DownloadManager::pruneExpiredTransfers(std::int64_t retentionDays, Date now) {
    if (!transferFolder_) return;
    // Seven days put the cutoff 604,800 seconds before now. Zero is raised to one day here, but
    // the test for keeping a transfer lets zero pass before it looks at the cutoff, so with zero a
    // resumable transfer is kept at any age.
    const Date cutoff = now.addingSeconds(-86'400.0 * static_cast<double>(std::max<std::int64_t>(retentionDays, 1)));
    // An item that is not running, saving, resumable or complete can do nothing more with its
    // transfer, whatever its age.
    for (const auto& item : items_) {
        if (item->isActive() || item->download || item->resumeData || item->saving || item->hasCompletedTransfer())
            continue;
        if (item->transfer) item->discardTransfer();
    }
    std::set<std::string> keep;
    for (const auto& item : items_) {
        // Running and saving items keep their transfer regardless of date; the rest need both
        // something to go on from and a date the retention allows.
        bool kept = item->download || item->isActive() || item->saving ||
                    ((retentionDays == 0 || item->date > cutoff) && (item->resumeData || item->hasCompletedTransfer()));
        if (kept && item->transfer) keep.insert(resolvedPathText(*item->transfer));
    }
    // A launch whose records did not load deletes nothing they may still name.
    if (!recordsIncomplete_) sweepFolder(*transferFolder_, keep);
    // The sweep works on the folder, and this pass brings the records into line with it. An item
    // dated exactly at the cutoff has expired in both, since both ask for a date strictly after
    // it.
    if (retentionDays >= 1) {
        for (const auto& item : items_) {
            if (item->isActive() || item->saving || item->date > cutoff || (!item->transfer && !item->resumeData))
                continue;
            item->discardTransfer();
            item->resumeData.reset();
            // A finished download loses its cached data without being marked as failed.
            if (!item->finished) item->error = "cached transfer expired";
            publish(*item);
        }
    }
    save();
}

void DownloadManager::removeDownloads(const Uuid& profileID) {
    // Shared pointers in a list of their own let the loop go on even if stopping or publishing an
    // item changes items_.
    std::vector<std::shared_ptr<DownloadItem>> mine;
    for (const auto& item : items_)
        if (item->profileID == profileID) mine.push_back(item);
    for (const auto& item : mine) {
        // Set before the transfer is stopped, so the item already counts as private by then;
        // quitNext, for one, asks for no resume data from a private item.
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
        // A request whose item is gone belongs to nobody, so it is cleared out along with the
        // profile's own.
        return !item || item->profileID == profileID;
    };
    // The window ids are copied because the calls in the loop below may change queues_ while it
    // runs.
    std::vector<Uuid> windows;
    for (const auto& [windowID, queue] : queues_) windows.push_back(windowID);
    for (const Uuid& windowID : windows) {
        auto& queue = queues_[windowID];
        if (queue.empty()) continue;
        // Read before endDialogs, which may alter the queue; panelShown is read after it, to tell
        // what is still open.
        const bool firstOfProfile = ofProfile(queue.front());
        if (firstOfProfile) endDialogs(windowID, true);
        const bool panelShown = panels_.contains(windowID);
        std::deque<RequestRef> waiting;
        waiting.swap(queues_[windowID]);
        std::deque<RequestRef> kept;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // With requests P, Q, P, where P is the profile's, both P are answered with nothing
            // and Q stays. If a panel is still shown, the first P stays in front of Q for that
            // panel.
            if (!ofProfile(waiting[i]) || (i == 0 && panelShown)) {
                kept.push_back(waiting[i]);
                continue;
            }
            waiting[i]->answer(std::nullopt);
        }
        queues_[windowID] = std::move(kept);
        // The front request went without a panel to finish it, so the window is released and the
        // next request is taken up through queue_, not in the middle of this loop.
        if (firstOfProfile && !panelShown) {
            choosing_.erase(windowID);
            queue_.post(lifetime_.guard([windowID](DownloadManager& self) { self.processQueue(windowID); }));
        }
    }
    eraseItems([&](const DownloadItem& item) { return item.profileID == profileID; });
}

void DownloadManager::forgetProfile(const Uuid& profileID) {
    removeDownloads(profileID);
    // The saves in removeDownloads come before the items are erased, so this one writes the list
    // without them.
    save();
}

void DownloadManager::clearRecords(const Uuid& profileID, Date since) {
    // One test serves both steps below, so the records erased are the ones whose transfers were
    // discarded. An item dated exactly since is included, and a running or saving one stays.
    auto cleared = [&](const DownloadItem& item) {
        return item.profileID == profileID && item.date >= since && !item.isActive() && !item.saving;
    };
    for (const auto& item : items_)
        if (cleared(*item)) item->discardTransfer();
    eraseItems(cleared);
    save();
}

void DownloadManager::prepareToQuit(std::function<void()> done) {
    for (const auto& item : items_) {
        if (!item->starting || item->download) continue;
        item->starting = false;
        item->error = downloadReasons::paused;
        item->discardTransfer();
        publish(*item);
    }
    auto waiting = std::make_shared<std::deque<std::weak_ptr<DownloadItem>>>();
    for (const auto& item : items_)
        if (item->download) waiting->push_back(item);
    quitNext(std::move(waiting), std::move(done));
}

void DownloadManager::quitNext(std::shared_ptr<std::deque<std::weak_ptr<DownloadItem>>> waiting,
                               std::function<void()> done) {
    while (!waiting->empty()) {
        auto item = waiting->front().lock();
        waiting->pop_front();
        if (!item || !item->download) continue;
        item->stopTransferClock(uptime());
        item->error = downloadReasons::paused;
        // The local copy keeps the transfer alive even if the callback resets the item's own
        // pointer during the cancel call.
        auto transfer = item->download;
        transfer->follow({});
        std::weak_ptr<DownloadItem> weak = item;
        transfer->cancel(!item->privateMode, [guard = lifetime_.weak(), weak, waiting, done](std::optional<Bytes> data) {
            auto* self = Lifetime<DownloadManager>::get(guard);
            // done runs even when the manager is gone, so the quit is not left waiting.
            if (!self) {
                if (done) done();
                return;
            }
            if (auto held = weak.lock()) {
                held->resumeData = held->privateMode || !data
                                       ? std::nullopt
                                       : std::optional(namedResumeData(std::move(*data), held->name));
                if (!held->resumeData) held->discardTransfer();
                held->download.reset();
                held->sourceWebView.reset();
                self->publish(*held);
            }
            self->quitNext(waiting, done);
        });
        return;
    }
    // The program ends next: the records are on disk before it goes on.
    saveNow();
    if (done) done();
}

void DownloadManager::refreshAvailability() {
    for (const auto& item : items_)
        if (item->finished) refreshAvailability(*item);
}

void DownloadManager::refreshAvailability(DownloadItem& item) {
    if (!item.finished || !item.destination || item.checkingAvailability) return;
    item.checkingAvailability = true;
    DownloadAvailabilityRequest request{*item.destination, item.folderBookmark};
    std::function<void(std::optional<DownloadAvailabilityResult>)> apply =
        lifetime_.guard([weak = weakItem(item), request](DownloadManager& self,
                                                                  std::optional<DownloadAvailabilityResult> result) {
        self.applyAvailability(weak, request, result);
    });
    MainQueue& queue = queue_;
    availability_.run([&queue, request, trash = homeTrash, apply] {
        auto result = checkDownloadAvailability(request, trash);
        queue.post([apply, result] { apply(result); });
    });
}

void DownloadManager::applyAvailability(const std::weak_ptr<DownloadItem>& weak,
                                        const DownloadAvailabilityRequest& request,
                                        const std::optional<DownloadAvailabilityResult>& result) {
    auto item = weak.lock();
    if (!item) return;
    item->checkingAvailability = false;
    // The item may have been given another destination during the check, and the result would then
    // describe the wrong file.
    if (!item->finished || item->destination != request.destination || item->folderBookmark != request.folderBookmark)
        return;
    // No result means nothing was learned, so the record keeps what it had.
    if (!result) return;
    bool different = false;
    if (item->fileMissing != result->missing) {
        item->fileMissing = result->missing;
        different = true;
    }
    if (!result->missing && item->destination != result->file) {
        item->destination = result->file;
        different = true;
    }
    if (result->bytes && (item->statistics.totalBytes != result->bytes || item->statistics.receivedBytes != *result->bytes)) {
        item->statistics.totalBytes = result->bytes;
        item->statistics.receivedBytes = *result->bytes;
        different = true;
    }
    if (different) publish(*item);
}

}  // namespace mirl
