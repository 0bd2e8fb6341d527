/*
 * Carries a download from the end of its engine transfer to a saved file, and carries out what the
 * user asks of it on the way. A finished body goes from transferFinished to saveCompletedTransfer,
 * is moved by a job on files_, and comes back through queue_ to moveFinished. Resume and restart
 * mark the item as starting and ask a page for a transfer, which started() accepts or turns away.
 * Callbacks hold the item weakly and reach the manager through lifetime_, so a late answer for an
 * item that is gone does nothing. Changes to an item are published for display first and saved
 * afterwards.
 */
#include <iostream>

#include "core/base/Clock.h"
#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadFeedback.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadHost.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadResumeData.h"
#include "core/downloads/DownloadWindow.h"
#include "core/web/WebPage.h"

namespace mirl {

namespace {

// What resumes an item's transfer from the bytes kept beside it.
std::optional<Bytes> resumeDataFor(const DownloadItem& item) {
    // Without a source address and a response whose transfer can be resumed there is nothing to
    // ask the server for again.
    if (!item.sourceURL || !item.response || !canResumeDroppedTransfer(*item.response)) return std::nullopt;
    DownloadResumeData data;
    data.address = *item.sourceURL;
    // The final address is recorded only when it differs from the source, as after a redirect.
    if (!item.response->address.empty() && item.response->address != data.address)
        data.finalAddress = item.response->address;
    data.entityTag = item.response->entityTag;
    data.lastModified = item.response->lastModified;
    // A length of zero or less means the size is unknown, so total stays unset.
    if (item.response->expectedLength > 0) data.total = item.response->expectedLength;
    data.name = item.name;
    if (item.download) data.userAgent = item.download->userAgent();
    Bytes bytes = encodeResumeData(data);
    // Only what this program can read back resumes anything.
    return decodeResumeData(bytes) ? std::optional(bytes) : std::nullopt;
}

}  // namespace

// ---- the end of a transfer ----

void DownloadManager::transferFinished(DownloadTransfer* transfer) {
    auto item = holderOf(transfer);
    if (!item) return;
    // A body that ends short of its declared length lost its connection; the engine may call
    // that finished. What arrived is kept for a resume.
    if (item->transfer && item->response && item->response->expectedLength > 0 && !item->response->contentEncoding) {
        // A declared length of 1000 with 600 bytes on disk takes the lost-connection path. Encoded
        // bodies are left out above because HTTP counts their length before decoding, so it need
        // not match the file. If the size can't be read, the body counts as complete.
        auto size = regularFileSize(*item->transfer);
        if (size && static_cast<std::int64_t>(*size) < item->response->expectedLength) {
            std::error_code error;
            // The partial file may be a link to the transfer already: a rename onto it does nothing.
            std::filesystem::remove(partialTransferPath(*item->transfer), error);
            // The rename must come before transferFailed, which discards the transfer when it gets
            // no resume data. A failed rename passes none, so the item then ends without a resume.
            std::filesystem::rename(*item->transfer, partialTransferPath(*item->transfer), error);
            transferFailed(transfer, "The network connection was lost.",
                           error ? std::nullopt : resumeDataFor(*item));
            return;
        }
    }
    // From here the body is whole, but finished stays false until the move to the destination
    // succeeds. The exact fraction of 1.0 is what saveAgain later tests for.
    item->stopTransferClock(uptime());
    item->transferComplete = true;
    item->fraction = 1.0;
    item->download->follow({});
    item->download.reset();
    item->sourceWebView.reset();
    item->resumeData.reset();
    if (item->transfer) {
        std::error_code ignored;
        std::filesystem::remove(partialTransferPath(*item->transfer), ignored);
    }
    publish(*item);
    saveCompletedTransfer(*item);
}

// Starts the move of the whole body to its destination. It runs after a transfer ends and again
// from saveAgain, and reads the target from the item, so destination must be set before the call.
// A missing target or transfer becomes an error on the item instead of a move.
void DownloadManager::saveCompletedTransfer(DownloadItem& item) {
    std::optional<std::filesystem::path> target = item.destination;
    if (item.folderBookmark && item.destination)
        target = item.destination->parent_path() / item.destination->filename();
    if (!target || !item.transfer) {
        item.error = "transfer complete, save failed: The file couldn’t be saved.";
        publish(item);
        save();
        return;
    }
    // While saving is set, remove() and saveAgain() refuse the item, so the file isn't dropped or
    // moved twice under the running job.
    item.saving = true;
    publish(item);
    std::weak_ptr<DownloadItem> weak = weakItem(item);
    std::function<void(std::filesystem::path, std::optional<std::string>)> finish =
        lifetime_.guard([weak](DownloadManager& self, std::filesystem::path target,
                                         std::optional<std::string> failure) {
        self.moveFinished(weak, std::move(target), std::move(failure));
    });
    // The job captures the queue and copies of both paths, not the manager or the item, as either
    // may go away while the file is moving.
    MainQueue& queue = queue_;
    files_.run([&queue, transfer = *item.transfer, target = *target, finish] {
        std::optional<std::string> failure, leftover;
        // Exceptions end here and travel on as text, because the job has no caller on the item's
        // side to catch them.
        try {
            moveTransfer(transfer, target, &leftover);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A leftover is only logged: it doesn't count as a failure, and the download still
        // finishes.
        if (leftover) std::cerr << "mirl: " << *leftover << "\n";
        queue.post([finish, target, failure] { finish(target, failure); });
    });
}

// Ends the save on the item. A failure keeps the transfer path, which is what lets saveAgain try
// another place; success clears it, since the file now lives at the target.
void DownloadManager::moveFinished(const std::weak_ptr<DownloadItem>& weak, std::filesystem::path target,
                                   std::optional<std::string> failure) {
    auto item = weak.lock();
    if (!item) return;
    item->saving = false;
    if (failure) {
        item->error = "transfer complete, save failed: " + *failure;
        publish(*item);
        save();
        return;
    }
    item->destination = target;
    item->finished = true;
    // The real file now stands at the target, so the name is no longer merely reserved.
    item->reservedDestination = false;
    item->error.reset();
    item->transfer.reset();
    publish(*item);
    refreshAvailability(*item);
    // The owner window gets the completion only while it shows the download's own profile, so
    // another profile doesn't see it.
    if (auto owner = item->owner.lock(); owner && owner->selectedProfileID() == item->profileID)
        owner->downloadFeedback().addCompletion();
    if (item->openWhenFinished && host) host->openFile(target);
    save();
}

// Ends a transfer that broke off, whether the engine reported it or transferFinished found the
// body short. Resume data decides what survives: with it the transfer's bytes stay, without it
// they are discarded.
void DownloadManager::transferFailed(DownloadTransfer* transfer, const std::string& message,
                                     std::optional<Bytes> resumeData) {
    auto item = holderOf(transfer);
    if (!item) {
        save();
        return;
    }
    item->stopTransferClock(uptime());
    // stop() writes its reason before it cancels the engine's transfer. If the engine then reports
    // a failure, "paused", "cancelled" or "blocked" stands and the engine's message is dropped.
    const std::string reason = item->error.value_or("");
    if (reason != downloadReasons::paused && reason != downloadReasons::cancelled && reason != downloadReasons::blocked)
        item->error = message;
    item->download->follow({});
    item->download.reset();
    // A blocked or cancelled download must not be resumable, so even resume data handed in by the
    // caller is dropped.
    if (item->error == downloadReasons::blocked || item->error == downloadReasons::cancelled)
        item->resumeData.reset();
    else
        item->resumeData =
            resumeData ? std::optional(namedResumeData(std::move(*resumeData), item->name)) : std::nullopt;
    item->sourceWebView.reset();
    item->starting = false;
    if (!item->resumeData) item->discardTransfer();
    publish(*item);
    save();
}

// ---- what the user does ----

void DownloadManager::pause(DownloadItem& item) {
    // A finished or failed item is left alone, as is one with neither a transfer nor a pending
    // start.
    if (item.finished || item.error || (!item.download && !item.starting)) return;
    if (!item.download) {
        // A resume or restart whose transfer has not come: it ends as a quit would end it.
        item.starting = false;
        // With starting cleared, started() cancels the transfer if it still arrives.
        item.error = downloadReasons::paused;
        item.discardTransfer();
        publish(item);
        save();
    } else {
        stop(item, downloadReasons::paused);
    }
    if (auto owner = item.owner.lock(); owner && owner->selectedProfileID() == item.profileID)
        owner->postStatusNotice("pause", "download paused");
}

// Ends a running transfer for the given reason. The reason goes on the item at once; resume data
// and clean-up follow in cancelled() when the engine answers.
void DownloadManager::stop(DownloadItem& item, const std::string& reason) {
    if (!item.download) return;
    item.stopTransferClock(uptime());
    item.error = reason;
    publish(item);
    // If the window's current question is about this item, it is closed, since its answer no
    // longer matters. Requests further back in the queue stay where they are.
    if (auto queue = queues_.find(item.windowID); queue != queues_.end() && !queue->second.empty()) {
        auto first = queue->second.front()->item.lock();
        if (first.get() == &item) endDialogs(item.windowID);
    }
    // Read again after endDialogs, because closing the question can run a callback that ends the
    // download. The local copy also keeps the transfer alive through the calls below.
    auto transfer = item.download;
    if (!transfer) return;  // the dialog's answer ended it meanwhile
    transfer->follow({});
    std::weak_ptr<DownloadItem> weak = weakItem(item);
    // Only a pause passes true, matching cancelled(), which keeps resume data for that reason
    // alone.
    transfer->cancel(reason == downloadReasons::paused,
                     lifetime_.guard([weak, reason](DownloadManager& self, std::optional<Bytes> resumeData) {
                         self.cancelled(weak, reason, std::move(resumeData));
                     }));
    // Saved without waiting for the engine, so the reason is on record even if the program ends
    // before the answer.
    save();
}

void DownloadManager::cancelled(const std::weak_ptr<DownloadItem>& weak, const std::string& reason,
                                std::optional<Bytes> resumeData) {
    auto item = weak.lock();
    if (!item) return;
    item->download.reset();
    item->sourceWebView.reset();
    // Resume data that comes with any other reason is ignored, and the transfer is then discarded
    // below.
    item->resumeData = reason == downloadReasons::paused && resumeData
                           ? std::optional(namedResumeData(std::move(*resumeData), item->name))
                           : std::nullopt;
    if (!item->resumeData) item->discardTransfer();
    // The item can leave the list while the engine is still cancelling. A private one then has
    // nobody left to resume it, so its resume data and files go too.
    const bool listed = std::any_of(items_.begin(), items_.end(), [&](const auto& held) { return held == item; });
    if (item->privateMode && !listed) {
        item->resumeData.reset();
        if (item->transfer) deleteTransferFiles(*item->transfer);
    }
    publish(*item);
    save();
}

// Continues a stopped download through the window's selected page. It needs resume data and the
// item's own profile, and returns without a change when no page is selected.
void DownloadManager::resume(DownloadItem& item, DownloadWindow& window) {
    if (item.isActive() || !item.resumeData || window.selectedProfileID() != item.profileID) return;
    auto page = window.selectedPage();
    if (!page) return;
    if (host) item.owner = host->downloadWindow(window.windowID());
    if (storedPermission(item) == false) {
        // The resume data isn't touched on this path, so a refused item keeps it.
        item.error = downloadReasons::blocked;
        publish(item);
        save();
        return;
    }
    item.windowID = window.windowID();
    item.error.reset();
    // Set before the page is asked, because started() takes a cleared flag to mean the start was
    // withdrawn.
    item.starting = true;
    // Moving the value out leaves the optional engaged, so the reset is what marks the data as
    // used. A second resume then stops at the first check.
    Bytes data = std::move(*item.resumeData);
    item.resumeData.reset();
    item.sourceWebView = page;
    publish(item);
    page->resumeDownload(data, [guard = lifetime_.weak(), weak = weakItem(item)](std::shared_ptr<DownloadTransfer> t) {
        if (auto* self = Lifetime<DownloadManager>::get(guard)) self->started(weak, std::move(t));
    });
}

// Downloads the source address again from the first byte. The dereferences of sourceURL below rely
// on canRestart() holding only for items that have one.
void DownloadManager::restart(DownloadItem& item, DownloadWindow& window) {
    if (!item.canRestart() || window.selectedProfileID() != item.profileID) return;
    auto page = window.selectedPage();
    if (!page) return;
    if (host) item.owner = host->downloadWindow(window.windowID());
    if (storedPermission(item) == false) return;
    // The page that asks is rarely the one the download came from (the downloads page, another
    // site): the request goes with the source page's agent.
    std::optional<std::string> agent = item.userAgent;
    if (!agent) agent = window.userAgentFor(*item.sourceURL);
    // The old bytes go before the new path is set. That path is built from the item's id, so it
    // can be the same as the old one.
    item.discardTransfer();
    // The first choice of folder and name stands: the new transfer goes there without a question.
    if (item.destination && transferFolder_) item.transfer = *transferFolder_ / item.id.toString();
    item.windowID = window.windowID();
    item.error.reset();
    item.starting = true;
    // Progress, clock and statistics start from zero, or the new transfer would carry on the old
    // one's figures.
    item.fraction = 0;
    item.transferClock = DownloadTransferClock{};
    item.statistics = DownloadStatistics{};
    item.resumeData.reset();
    item.transferComplete = false;
    item.sourceWebView = page;
    publish(item);
    page->startDownload(
        *item.sourceURL, agent,
        [guard = lifetime_.weak(), weak = weakItem(item)](std::shared_ptr<DownloadTransfer> t) {
            if (auto* self = Lifetime<DownloadManager>::get(guard)) self->started(weak, std::move(t));
        });
}

// Receives the transfer that resume() or restart() asked for. Three ends are possible: a withdrawn
// start cancels it, a null transfer becomes an error, and otherwise attach() ties it to the item.
void DownloadManager::started(const std::weak_ptr<DownloadItem>& weak, std::shared_ptr<DownloadTransfer> transfer) {
    auto item = weak.lock();
    if (!item) return;
    if (!item->starting) {
        // Withdrawn meanwhile (paused, cancelled, the program quitting): it never runs alone.
        if (transfer) transfer->cancel(false, {});
        return;
    }
    if (!transfer) {
        item->starting = false;
        item->error = "the download couldn’t start";
        publish(*item);
        save();
        return;
    }
    attach(std::move(transfer), *item);
    save();
}

void DownloadManager::remove(DownloadItem& item) {
    if (item.isActive() || item.saving) return;
    item.discardTransfer();
    // Copied because erasing may destroy the item, and the test must not read the id through a
    // dead reference.
    const Uuid id = item.id;
    eraseItems([&](const DownloadItem& candidate) { return candidate.id == id; });
    save();
}

// Asks for a new destination for a body that arrived whole but couldn't be saved, then runs the
// save again.
void DownloadManager::saveAgain(DownloadItem& item, DownloadWindow& window) {
    // The exact comparison works because transferFinished sets precisely 1.0. The transfer file
    // must also still be on disk.
    if (item.download || item.fraction != 1.0 || item.finished || item.saving || !item.transfer ||
        !regularFileSize(*item.transfer) || window.selectedProfileID() != item.profileID)
        return;
    if (host) item.owner = host->downloadWindow(window.windowID());
    item.windowID = window.windowID();
    // The name held for the failed save is given up before the user is asked for another.
    item.releaseReservedDestination();
    item.error.reset();
    publish(item);
    auto request = std::make_shared<DestinationRequest>();
    request->item = weakItem(item);
    // The chosen path serves only as a yes here: saveCompletedTransfer reads the target from the
    // item's destination. No choice leaves the item as it is.
    request->callback = [guard = lifetime_.weak(), weak = weakItem(item)](std::optional<std::filesystem::path> chosen) {
        auto* self = Lifetime<DownloadManager>::get(guard);
        auto held = weak.lock();
        if (chosen && self && held) self->saveCompletedTransfer(*held);
    };
    // Questions wait in one queue for each window, so this one may stand behind others.
    queues_[item.windowID].push_back(request);
    processQueue(item.windowID);
}

void DownloadManager::cancelDownload(DownloadItem& item) {
    if (item.download) {
        stop(item, downloadReasons::cancelled);
        return;
    }
    // No transfer is running, so nothing has to answer first: the item is cleared here, and a
    // start still on its way is cancelled by started().
    item.error = downloadReasons::cancelled;
    item.resumeData.reset();
    item.starting = false;
    item.discardTransfer();
    publish(item);
    save();
}

void DownloadManager::setOpenWhenFinished(DownloadItem& item, bool open) {
    if (item.openWhenFinished == open) return;
    item.openWhenFinished = open;
    publish(item);
    save();
}

void DownloadManager::open(DownloadItem& item) {
    if (item.finished && item.destination && !item.fileMissing && host) host->openFile(*item.destination);
}

void DownloadManager::showInFileManager(DownloadItem& item) {
    if (item.finished && item.destination && !item.fileMissing && host) host->showInFileManager(*item.destination);
}

// The notice appears only in a window showing the item's profile; the link is copied either way.
void DownloadManager::copyLink(DownloadItem& item, DownloadWindow* window) {
    if (!item.sourceURL || !host) return;
    host->copyText(*item.sourceURL);
    if (window && window->selectedProfileID() == item.profileID) window->postStatusNotice("check", "link copied", true);
}

// Stop and cancel do the same thing. Save again, resume and restart need a window for its profile
// and page, and are ignored without one.
void DownloadManager::perform(DownloadItem& item, DownloadAction action, DownloadWindow* window) {
    switch (action) {
        case DownloadAction::open: open(item); return;
        case DownloadAction::showInFolder: showInFileManager(item); return;
        case DownloadAction::pause: pause(item); return;
        case DownloadAction::stop:
        case DownloadAction::cancel: cancelDownload(item); return;
        case DownloadAction::saveAgain:
            if (window) saveAgain(item, *window);
            return;
        case DownloadAction::resume:
            if (window) resume(item, *window);
            return;
        case DownloadAction::restart:
            if (window) restart(item, *window);
            return;
        case DownloadAction::openWhenFinished: setOpenWhenFinished(item, !item.openWhenFinished); return;
        case DownloadAction::copyLink: copyLink(item, window); return;
        case DownloadAction::remove: remove(item); return;
    }
}

// Finds the owning pointer by address. An item that isn't in items_ gives an empty pointer, so
// callbacks built from it do nothing.
std::weak_ptr<DownloadItem> DownloadManager::weakItem(const DownloadItem& item) const {
    for (const auto& held : items_)
        if (held.get() == &item) return held;
    return {};
}

}  // namespace mirl
