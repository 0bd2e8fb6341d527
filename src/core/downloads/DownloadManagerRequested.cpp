/*
 * An extension's download is entered in the list first and then started through the page, with the
 * transfer handed to started when it arrives. placeRequested later chooses the destination from
 * the item's placement and answers with the path to write to, or with nothing if it cannot go
 * ahead. The bytes go to a transfer file, while a placeholder holds the final name.
 * deleteSavedFile removes a finished file but keeps its record.
 */
#include <system_error>

#include "core/base/Clock.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadHost.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadWindow.h"
#include "core/web/WebPage.h"

// Downloads an extension asks for: started with a tab's session, placed without a question.

namespace mirl {

namespace {

// The first of "name.ext", "name (1).ext", "name (2).ext" … that names nothing yet.
std::filesystem::path freeName(const std::filesystem::path& wanted) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to nowhere also counts as a taken name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(wanted, error))) return wanted;
    const std::string stem = wanted.stem().string();
    const std::string extension = wanted.extension().string();
    for (int n = 1;; ++n) {
        // The number goes before the last extension: "a.tar.gz" becomes "a.tar (1).gz", and if
        // that is taken too, "a.tar (2).gz".
        auto candidate = wanted.parent_path() / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) return candidate;
    }
}

}  // namespace

std::shared_ptr<DownloadItem> DownloadManager::startRequested(const std::string& address,
                                                              const std::string& shownAddress, const Uuid& profileID,
                                                              DownloadWindow& window, std::shared_ptr<WebPage> page,
                                                              std::optional<DownloadPlacement> placement) {
    auto item = std::make_shared<DownloadItem>(Uuid::make(), profileID, window.windowID(), clock_.now());
    // The record shows this address, while the page is given the other one to fetch.
    item->sourceURL = shownAddress;
    item->placement = std::move(placement);
    if (host) {
        item->owner = host->downloadWindow(window.windowID());
        item->privateMode = host->isPrivateProfile(profileID);
    }
    item->starting = true;
    item->sourceWebView = page;
    // Listed and saved before the start, so the item is already in place when the callback comes.
    // The page must not be null.
    insert(item);
    updateDockTile();
    save();
    page->startDownload(address, std::nullopt,
                        [guard = lifetime_.weak(), weak = std::weak_ptr<DownloadItem>(item)](
                            std::shared_ptr<DownloadTransfer> transfer) {
                            if (auto* self = Lifetime<DownloadManager>::get(guard))
                                self->started(weak, std::move(transfer));
                        });
    return item;
}

void DownloadManager::placeRequested(DownloadItem& item, DestinationAnswer answer) {
    std::error_code error;
    // Each way out of this method calls answer once. The item needs a placement unless it already
    // has a destination and an unfinished transfer.
    if (item.destination && item.transfer && !item.transferComplete) {
        // Resumed or restarted: on into the place it has, which holds its name again.
        if (!item.reservedDestination &&
            !std::filesystem::exists(std::filesystem::symlink_status(*item.destination, error))) {
            try {
                reservePlaceholder(*item.destination);
                item.reservedDestination = true;
            } catch (const std::exception&) {
                // The folder went: the finished transfer then fails to save.
            }
        }
        item.startTransferClock(uptime());
        publish(item);
        answer(*item.transfer);
        save();
        return;
    }
    const DownloadPlacement& placement = *item.placement;
    std::filesystem::path target = placement.folder / placement.name.value_or(std::filesystem::path(item.name));
    // A failure is not handled here; it shows when the placeholder cannot be made.
    std::filesystem::create_directories(target.parent_path(), error);
    if (!placement.overwrite) target = freeName(target);
    if (!transferFolder_) {
        item.error = downloadReasons::cancelled;
        publish(item);
        answer(std::nullopt);
        return;
    }
    item.destination = target;
    item.name = target.filename().string();
    item.folderBookmark = false;
    // An existing target, as when overwriting, is left as it is and not marked as reserved, since
    // that mark stands for a placeholder made here.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        try {
            reservePlaceholder(target);
            item.reservedDestination = true;
        } catch (const std::exception& e) {
            item.error = std::string("couldn’t prepare the save location: ") + e.what();
            publish(item);
            answer(std::nullopt);
            save();
            return;
        }
    }
    // Named by the item's id, so two downloads called "a.zip" write to different transfer files.
    item.transfer = *transferFolder_ / item.id.toString();
    item.startTransferClock(uptime());
    publish(item);
    answer(*item.transfer);
    // A resumed download returns earlier, so it is not announced again here.
    announce(item);
    save();
}

bool DownloadManager::deleteSavedFile(DownloadItem& item) {
    if (!item.finished || !item.destination || item.fileMissing) return false;
    std::error_code error;
    // remove gives false without an error when there was nothing to delete, so a file already gone
    // is reported as not deleted and the record stays unchanged.
    if (!std::filesystem::remove(*item.destination, error) || error) return false;
    item.fileMissing = true;
    publish(item);
    save();
    return true;
}

}  // namespace mirl
