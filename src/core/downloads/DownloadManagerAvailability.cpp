/*
 * A finished download's file is looked for by a job given to availability_, working from a copied
 * request, and the result comes back through queue_ to be written into the record.
 * checkingAvailability holds an item to one check at a time, and an answer is dropped if the
 * item's destination changed while the check ran.
 */
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadManager.h"

// Whether each finished download's file is still where it was saved.

namespace mirl {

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
    // The job captures the queue by reference and not the manager, so the queue has to outlive the
    // job. The manager is reached again through the guarded callback.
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
    // Cleared before the other exits, so a stale or empty result still leaves the item open to
    // another check.
    item->checkingAvailability = false;
    if (!item->finished || item->destination != request.destination || item->folderBookmark != request.folderBookmark)
        return;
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
    // Both counts take the size found: a record at 90 of 100 bytes whose file has 100 ends at 100
    // of 100.
    if (result->bytes && (item->statistics.totalBytes != result->bytes || item->statistics.receivedBytes != *result->bytes)) {
        item->statistics.totalBytes = result->bytes;
        item->statistics.receivedBytes = *result->bytes;
        different = true;
    }
    if (different) publish(*item);
}

}  // namespace mirl
