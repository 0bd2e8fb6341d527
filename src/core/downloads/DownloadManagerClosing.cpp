/*
 * Closing a window turns down its waiting requests, apart from a front one whose panel is still
 * shown, and quitting pauses the running transfers one after another. prepareToQuit lists them,
 * and quitNext cancels the first, with the cancel callback calling quitNext again for the rest.
 * Once the list is empty the records are saved and done runs.
 */
#include <deque>

#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadResumeData.h"

// What the downloads do when a window closes and when the program quits.

namespace mirl {

void DownloadManager::windowClosed(const Uuid& windowID) {
    endDialogs(windowID, true);
    const bool panelShown = panels_.contains(windowID);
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
    // At most the front request is left, for its open panel; choosing_ keeps the window just as
    // long as that panel is shown.
    queues_[windowID] = std::move(kept);
    if (!panelShown) choosing_.erase(windowID);
}

void DownloadManager::prepareToQuit(std::function<void()> done) {
    for (const auto& item : items_) {
        // These have no transfer to cancel yet, so they are paused here and stay out of the list
        // below.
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
        // A transfer can end while an earlier one is being cancelled, so the item is looked at
        // again when its turn comes.
        if (!item || !item->download) continue;
        item->stopTransferClock(uptime());
        item->error = downloadReasons::paused;
        auto transfer = item->download;
        transfer->follow({});
        std::weak_ptr<DownloadItem> weak = item;
        transfer->cancel(!item->privateMode, [guard = lifetime_.weak(), weak, waiting, done](std::optional<Bytes> data) {
            auto* self = Lifetime<DownloadManager>::get(guard);
            if (!self) {
                if (done) done();
                return;
            }
            if (auto held = weak.lock()) {
                held->resumeData = held->privateMode || !data
                                       ? std::nullopt
                                       : std::optional(namedResumeData(std::move(*data), held->name));
                // With nothing to resume from, the partial transfer has no further use.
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

}  // namespace mirl
