/*
 * Takes a download from its new transfer to a chosen place on disk, and keeps the list, its record
 * file and the progress displays in step. attach() ties a transfer to its item; when the transfer
 * asks where to write, an extension may suggest a name, then a request waits in its window's queue
 * for permission and a destination. The front request of a queue is the one being decided, and it
 * has to be answered and finished, or the window's later downloads keep waiting. Timers and dialog
 * answers go through `lifetime_`. Queued record writes work on copies in the background, while the
 * list itself is changed on the main queue.
 */
#include "core/downloads/DownloadManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/ExceptionText.h"
#include "core/downloads/DownloadDialogs.h"
#include "core/downloads/DownloadFeedback.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadHost.h"
#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadRecord.h"
#include "core/downloads/DownloadResumeData.h"
#include "core/downloads/DownloadWindow.h"
#include "core/downloads/LauncherEntry.h"
#include "core/web/WebPage.h"

namespace mirl {

namespace {

constexpr auto pruningInterval = std::chrono::hours(1);
constexpr auto availabilityInterval = std::chrono::seconds(30);
// The statistics have a half-second limit of their own, so about every second refresh samples
// them.
constexpr auto dockInterval = std::chrono::milliseconds(250);
// A sixtieth of a second (1 s / 60), about how long a changed fraction waits before the views hear
// of it.
constexpr auto progressFrame = std::chrono::microseconds(16667);

}  // namespace

// The callback is moved out before it is called, so a transfer gets one answer: a second one, even
// from inside the callback, finds nothing to call.
void DownloadManager::DestinationRequest::answer(std::optional<std::filesystem::path> destination) {
    auto callback = std::move(this->callback);
    this->callback = nullptr;
    if (callback) callback(std::move(destination));
}

void DownloadManager::OpenDialog::end() {
    if (ended) return;
    ended = true;
    if (shown)
        shown->end();
    else if (auto answer = std::move(answerUnshown))
        answer();
}

DownloadManager::DownloadManager(MainQueue& queue, Clock& clock, BackgroundQueue& background)
    : queue_(queue),
      clock_(clock),
      files_(background),
      availability_(background),
      recordWrites_(&background) {}

DownloadManager::~DownloadManager() {
    // Records still waiting for their write are written before the manager goes: the next
    // launch reads them. On the main thread only at quit, since the manager lives as long as
    // the program.
    if (file_ && writtenRecords_ && recordWrites_.behind()) {
        // An exception that left a destructor would terminate the program.
        try {
            recordWrites_.writeNow(
                [file = *file_, &records = *writtenRecords_] { writeDownloadRecords(file, records); });
        } catch (...) {
            // Nobody is left to tell.
        }
    }
    for (auto timer : {cacheTimer_, availabilityTimer_, dockTimer_, progressTimer_})
        if (timer) queue_.cancel(*timer);
    // Transfers still running report to nobody.
    for (const auto& item : items_)
        if (item->download) item->download->follow({});
}

double DownloadManager::uptime() const {
    return std::chrono::duration<double>(clock_.monotonic()).count();
}

std::shared_ptr<DownloadItem> DownloadManager::item(const Uuid& id) const {
    for (const auto& item : items_)
        if (item->id == id) return item;
    return nullptr;
}

std::size_t DownloadManager::waitingRequests(const Uuid& windowID) const {
    auto found = queues_.find(windowID);
    return found == queues_.end() ? 0 : found->second.size();
}

void DownloadManager::insert(std::shared_ptr<DownloadItem> item) {
    // New items go to the front, so changedRecords(), which stops at its limit, keeps the latest
    // ones. The notice reads position, removed, inserted.
    items_.insert(items_.begin(), std::move(item));
    objectWillChange.emit();
    itemsChanged.emit({0, 0, 1});
}

// Listeners hear of each removal on its own, with the position as the list stands at that moment.
// With A, B and C in the list and A and B doomed, both notices say {0, 1, 0}, since B has moved up
// to 0 by then; `i` advances just past items that stay.
void DownloadManager::eraseItems(const std::function<bool(const DownloadItem&)>& doomed) {
    for (std::size_t i = 0; i < items_.size();) {
        if (!doomed(*items_[i])) {
            ++i;
            continue;
        }
        auto gone = items_[i];  // released after the views let go of it
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        objectWillChange.emit();
        itemsChanged.emit({i, 1, 0});
    }
}

void DownloadManager::publish(DownloadItem& item) {
    item.publish();
    objectWillChange.emit();
}

// Leaves `objectWillChange` out, so a running transfer stirs the listeners of its own item and not
// those of the whole list.
void DownloadManager::publishProgress(DownloadItem& item) { item.publish(); }

// Transfer callbacks carry a plain pointer, which is compared here and not followed. A transfer
// that its item has dropped or replaced finds no holder, which is how a late notice is told from a
// current one.
std::shared_ptr<DownloadItem> DownloadManager::holderOf(const DownloadTransfer* transfer) const {
    if (!transfer) return nullptr;
    for (const auto& item : items_)
        if (item->download.get() == transfer) return item;
    return nullptr;
}

std::shared_ptr<DownloadWindow> DownloadManager::windowOf(DownloadItem& item) { return item.owner.lock(); }

// ---- records and timers ----

void DownloadManager::setup(const std::filesystem::path& directory) {
    file_ = directory / "downloads.json";
    transferFolder_ = directory / "Transfers";
    try {
        makeDirectory(*transferFolder_, 0700);
    } catch (const std::exception&) {
        // Downloads then fail to prepare their transfer; nothing to tell here.
    }
    auto load = loadDownloadRecords(*file_);
    recordsIncomplete_ = !load.complete;
    std::error_code error;
    // The file couldn't be read in full, wasn't set aside and is still there: the lock keeps
    // changedRecords() from replacing it with the shorter list read from it.
    recordsLocked_ = !load.complete && !load.setAsidePath && std::filesystem::exists(*file_, error);
    if (load.setAsidePath)
        loadProblem_ = unreadableFileText("The downloads list", load.setAsidePath->filename().string(),
                                          load.unreadableReason);
    // What the file holds already is not written again (no file holds no record).
    writtenRecords_.reset();
    // Left unset after an incomplete read or a file set aside, so that the next save counts as a
    // change even when the list is the same.
    if (load.complete && !load.setAsidePath) writtenRecords_ = load.records;
    std::vector<std::shared_ptr<DownloadItem>> loaded;
    for (const auto& record : load.records) loaded.push_back(DownloadItem::fromRecord(record, *transferFolder_));
    // Counted before the list is replaced, as the single notice below tells the old length along
    // with the new one.
    std::size_t removed = items_.size();
    items_ = std::move(loaded);
    objectWillChange.emit();
    itemsChanged.emit({0, removed, items_.size()});
    for (const auto& item : items_) refreshAvailability(*item);
}

// Gives the records to write, or none when no file is set up, the list is locked or nothing
// changed. The records count as written from here on, before any write has run, so a write that
// fails must reset `writtenRecords_`; otherwise the same records would not be tried again until
// another change.
std::optional<std::vector<DownloadRecord>> DownloadManager::changedRecords() {
    if (!file_ || recordsLocked_) return std::nullopt;
    std::vector<DownloadRecord> records;
    for (const auto& item : items_) {
        if (item->privateMode) continue;
        // Private items were skipped above and take no place within the limit.
        if (records.size() == storedDownloadLimit) break;
        records.push_back(item->makeRecord());
    }
    // Every session save asks again: the file is written only when a record changed.
    if (writtenRecords_ == records) return std::nullopt;
    writtenRecords_ = records;
    return records;
}

void DownloadManager::tellRecordProblem() {
    // Every save retries; the user hears of a run of failures once, not at every save.
    auto failure = recordWrites_.takeFailure();
    if (failure && fileProblem)
        fileProblem("The download records couldn’t be written: " + exceptionText(failure));
}

// The returned handler touches no member: it posts to the main queue, where the reset makes the
// next save write the records again and the failure is told.
std::function<void(std::exception_ptr)> DownloadManager::retryRecordsOnFailure() {
    auto retry = lifetime_.guard([](DownloadManager& self) {
        self.writtenRecords_.reset();
        self.tellRecordProblem();
    });
    return [&queue = queue_, retry](std::exception_ptr failure) {
        if (failure) queue.post(retry);
    };
}

void DownloadManager::writeRecordsNow(const std::vector<DownloadRecord>& records) {
    // On the main thread only at quit, where the program ends next.
    try {
        recordWrites_.writeNow([file = *file_, &records] { writeDownloadRecords(file, records); });
    } catch (...) {
        retryRecordsOnFailure()(std::current_exception());
    }
}

// Tells a failure of these writes at once, without waiting for the handler posted to the main
// queue.
void DownloadManager::waitForWrites() {
    recordWrites_.wait();
    tellRecordProblem();
}

void DownloadManager::save(std::function<void()> written) {
    updateDockTile();
    // The job owns its path and records, so the list can change while they are being written.
    if (auto records = changedRecords())
        recordWrites_.enqueue(
            [file = *file_, records = std::move(*records)] {
                expectBackgroundJob("DownloadManager::save");
                writeDownloadRecords(file, records);
            },
            retryRecordsOnFailure());
    // Asked for even when no record changed, so a caller waiting on `written` isn't left without
    // it; the call comes back on the main queue.
    if (written)
        recordWrites_.alongside([&queue = queue_, written = std::move(written)] { queue.post(written); });
}

void DownloadManager::saveNow() {
    updateDockTile();
    // Records handed to the queue already count as written here, so no result doesn't yet mean
    // that the file is up to date.
    auto records = changedRecords();
    // Records given to the queue and not yet written are written now, ahead of their job.
    if (!records && writtenRecords_ && recordWrites_.behind()) records = writtenRecords_;
    if (records) writeRecordsNow(*records);
}

void DownloadManager::startTimers() {
    // Starting again cancels the earlier timers, or two chains of each would go on side by side.
    if (cacheTimer_) queue_.cancel(*cacheTimer_);
    if (availabilityTimer_) queue_.cancel(*availabilityTimer_);
    cacheTimer_ = queue_.postAfter(pruningInterval, lifetime_.guard([](DownloadManager& self) { self.pruneOnTimer(); }));
    availabilityTimer_ = queue_.postAfter(
        availabilityInterval, lifetime_.guard([](DownloadManager& self) { self.availabilityOnTimer(); }));
    refreshAvailability();
}

void DownloadManager::pruneOnTimer() {
    // Each run books the next one itself.
    cacheTimer_ = queue_.postAfter(pruningInterval, lifetime_.guard([](DownloadManager& self) { self.pruneOnTimer(); }));
    // With no setting to ask, transfers are kept for 7 days.
    pruneExpiredTransfers(cacheRetentionDays ? cacheRetentionDays() : 7, clock_.now());
}

void DownloadManager::availabilityOnTimer() {
    availabilityTimer_ = queue_.postAfter(
        availabilityInterval, lifetime_.guard([](DownloadManager& self) { self.availabilityOnTimer(); }));
    // While no window has the focus the files go unchecked; applicationDidBecomeActive() catches
    // up.
    if (host && host->isApplicationActive()) refreshAvailability();
}

void DownloadManager::applicationDidBecomeActive() { refreshAvailability(); }

// ---- new transfers ----

void DownloadManager::registerDownload(DownloadRequest request) {
    if (!request.download) return;
    auto item = std::make_shared<DownloadItem>(Uuid::make(), request.profileID, request.ownerWindowID, clock_.now());
    item->sourceURL = request.download->originalAddress();
    // Without a host the item has no owner, and processQueue() then cancels its request as if the
    // window had closed.
    if (host) {
        item->owner = host->downloadWindow(request.ownerWindowID);
        item->privateMode = host->isPrivateProfile(request.profileID);
    }
    item->sourceWebView = request.sourceWebView;
    item->clickOrigin = request.clickOrigin;
    // Has to come before attach(): callbacks find their item through the list, so a transfer that
    // asked for its destination at once would otherwise find no holder and be given none.
    insert(item);
    attach(request.download, *item);
    updateDockTile();
    save();
}

void DownloadManager::attach(std::shared_ptr<DownloadTransfer> transfer, DownloadItem& item) {
    if (!transfer) return;
    item.download = transfer;
    if (auto agent = transfer->userAgent()) item.userAgent = agent;
    item.starting = false;
    // What the former transfer left is wiped. With `error` still set, isActive() would be false
    // while the new transfer loads.
    item.resumeData.reset();
    item.error.reset();
    // A resumed or restarted download knows its place, so its clock starts here; a new one waits
    // for its destination.
    if (item.destination && item.transfer) item.startTransferClock(uptime());
    // The callbacks hold a plain pointer because a shared one, kept inside the transfer's own
    // callbacks, would keep the transfer alive for good.
    DownloadTransfer* raw = transfer.get();
    transfer->follow({
        .decideDestination = lifetime_.guard([raw](DownloadManager& self, const DownloadResponse& response,
                                                   const std::string& name, DestinationAnswer answer) {
            self.decideDestination(raw, response, name, std::move(answer));
        }),
        .progressed = lifetime_.guard([raw](DownloadManager& self) { self.transferProgressed(raw); }),
        .finished = lifetime_.guard([raw](DownloadManager& self) { self.transferFinished(raw); }),
        .failed = lifetime_.guard([raw](DownloadManager& self, const std::string& message,
                                        std::optional<Bytes> resumeData) {
            self.transferFailed(raw, message, std::move(resumeData));
        }),
    });
    publish(item);
}

namespace {

// The item takes how far its transfer is; true when that changed.
bool takeTransferFraction(DownloadItem& item, const DownloadTransfer& transfer) {
    double fraction = transfer.fractionCompleted();
    // A NaN would pass through the clamp and differ even from itself, so every call would report a
    // change.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    if (fraction == item.fraction) return false;
    item.fraction = fraction;
    return true;
}

}  // namespace

// The fraction is taken at once, but listeners hear of it in one flush per frame. Ten notices from
// two transfers within one frame list two items, book one timer and end in two publishes.
void DownloadManager::transferProgressed(DownloadTransfer* transfer) {
    auto item = holderOf(transfer);
    if (!item || !takeTransferFraction(*item, *transfer)) return;
    bool listed = false;
    for (const auto& waiting : progressed_) listed = listed || waiting.lock() == item;
    if (!listed) progressed_.push_back(item);
    if (progressTimer_) return;
    progressTimer_ = queue_.postAfter(progressFrame, lifetime_.guard([](DownloadManager& self) {
        self.progressTimer_.reset();
        self.flushProgress();
    }));
}

void DownloadManager::flushProgress() {
    // Taken out first: publishing runs listeners, and a notice that comes meanwhile goes into the
    // fresh list, not the one being walked.
    auto progressed = std::move(progressed_);
    progressed_.clear();
    for (const auto& waiting : progressed)
        if (auto item = waiting.lock()) publishProgress(*item);
    updateDockTile();
}

// Refreshes the running downloads as well as the dock: it reads their fractions and figures,
// passes the active ones on, and books itself again every 250 ms until none is active.
void DownloadManager::updateDockTile() {
    std::vector<const DownloadItem*> active;
    const double now = uptime();
    for (const auto& item : items_) {
        if (!item->isActive()) continue;
        active.push_back(item.get());
        // The engine leaves out its progress notice for the last chunks before the bytes pause
        // (it tells at most every 1% or 16 ms): the refresh reads how far the transfer is.
        const bool moved = item->download && takeTransferFraction(*item, *item->download);
        // The sample stands on the left so that it is taken each time; behind `moved`, a transfer
        // that had advanced would skip it.
        if (item->sampleStatistics(false, now) || moved) publishProgress(*item);
    }
    progress.update(active);
    if (launcher) {
        auto shown = DownloadProgressSummary::of(active).launcherProgress();
        // Whole percents: a dock redraws its bar no finer, and the bus carries less.
        shown.progress = std::round(shown.progress * 100) / 100;
        // Rounding makes small steps equal: 0.4213 and 0.4239 both become 0.42, and the second
        // isn't sent.
        if (shownLauncher_ != shown) {
            shownLauncher_ = shown;
            launcher->update(shown);
        }
    }
    // One timer at a time, since save() comes through here too and would otherwise start further
    // chains.
    if (!active.empty() && !dockTimer_) {
        dockTimer_ = queue_.postAfter(dockInterval, lifetime_.guard([](DownloadManager& self) {
            self.dockTimer_.reset();
            self.updateDockTile();
        }));
    } else if (active.empty() && dockTimer_) {
        queue_.cancel(*dockTimer_);
        dockTimer_.reset();
    }
}

// ---- the destination ----

void DownloadManager::decideDestination(DownloadTransfer* transfer, const DownloadResponse& response,
                                        const std::string& suggestedName, DestinationAnswer answer) {
    auto item = holderOf(transfer);
    // A transfer that no item holds still gets its answer, so it isn't left waiting.
    if (!item) {
        answer(std::nullopt);
        return;
    }
    // A resumed or restarted download goes on under the name its file has.
    if (!(item->destination && item->transfer)) item->name = downloadFileName(suggestedName);
    item->noteResponse(response);
    // The address the transfer began with is preferred over the one that answered, and an address
    // already known stays.
    if (!item->sourceURL) {
        item->sourceURL = transfer->originalAddress();
        if (!item->sourceURL && !response.address.empty()) item->sourceURL = response.address;
    }
    // The first address that yields a site wins: the answer's, then the transfer's, then the
    // page's. Permission is looked up and stored under that site.
    auto origin = downloadOrigin(response.address.empty() ? std::nullopt : std::optional(response.address));
    if (!origin) origin = downloadOrigin(transfer->originalAddress());
    if (!origin)
        if (auto page = item->sourceWebView.lock()) origin = downloadOrigin(page->address());
    item->downloadOrigin = origin;
    // A new download waits for the name its profile's extensions may give it.
    const bool fresh = !(item->destination && item->transfer);
    if (auto suggester = nameSuggesters.find(item->profileID);
        fresh && suggester != nameSuggesters.end() && suggester->second) {
        // Shown before the wait, as the suggester is free to answer later.
        publish(*item);
        // Copies of the callback share this one answer, so when one copy takes it the others find
        // it gone.
        auto held = std::make_shared<DestinationAnswer>(std::move(answer));
        std::weak_ptr<DownloadItem> weak = item;
        suggester->second(*item, [guard = lifetime_.weak(), weak, held](std::optional<DownloadNameSuggestion> given) {
            // Answered once; a later answer finds nothing to take.
            if (!*held) return;
            DestinationAnswer taken = std::move(*held);
            *held = nullptr;
            // With the manager gone the transfer is still told that there is no destination.
            if (auto* self = Lifetime<DownloadManager>::get(guard))
                self->takeSuggestion(weak, std::move(given), std::move(taken));
            else
                taken(std::nullopt);
        });
        return;
    }
    placeNamed(item, std::move(answer));
}

void DownloadManager::takeSuggestion(const std::weak_ptr<DownloadItem>& weak,
                                     std::optional<DownloadNameSuggestion> suggestion, DestinationAnswer answer) {
    auto item = weak.lock();
    // Cancelled or gone meanwhile.
    if (!item || item->error || item->finished) {
        answer(std::nullopt);
        return;
    }
    // No suggestion, or an empty name, leaves the item as it was.
    if (suggestion && !suggestion->name.empty()) {
        using Conflict = DownloadNameSuggestion::Conflict;
        // A download with a place of its own takes the name and the overwrite rule. When the
        // suggestion wants the user asked, the placement is dropped, and the download goes through
        // the window's queue like a page's. Without a placement the suggestion just changes the
        // proposed name.
        if (item->placement && suggestion->conflict != Conflict::prompt) {
            item->placement->name = suggestion->name;
            item->placement->overwrite = suggestion->conflict == Conflict::overwrite;
        } else {
            // The user's save dialog decides where, proposing the name.
            item->placement.reset();
            // Folders in the suggestion are cut off here: "a/b.pdf" proposes "b.pdf".
            item->name = downloadFileName(suggestion->name.filename().string());
        }
    }
    placeNamed(item, std::move(answer));
}

void DownloadManager::placeNamed(const std::shared_ptr<DownloadItem>& item, DestinationAnswer answer) {
    // An extension's download settles its own place, asking nothing.
    if (item->placement) {
        placeRequested(*item, std::move(answer));
        return;
    }
    publish(*item);
    auto request = std::make_shared<DestinationRequest>();
    request->item = item;
    request->callback = std::move(answer);
    // Later steps are handed this id and don't read it from the item, whose window can change when
    // it is resumed elsewhere.
    queues_[item->windowID].push_back(request);
    processQueue(item->windowID);
}

// Keeps late answers out: a dialog's answer counts while its request is still at the front of the
// queue. Requests are compared by pointer, so another request for the same item doesn't pass.
bool DownloadManager::isFirstRequest(const RequestRef& request, const Uuid& windowID) const {
    auto found = queues_.find(windowID);
    return found != queues_.end() && !found->second.empty() && found->second.front() == request;
}

// Goes on until one request is being decided or none is left. A request whose item is gone, or
// whose window is gone or off screen, is cancelled here and the next one is looked at, so it can't
// hold up the rest.
void DownloadManager::processQueue(const Uuid& windowID) {
    for (;;) {
        if (choosing_.contains(windowID)) return;
        auto found = queues_.find(windowID);
        if (found == queues_.end() || found->second.empty()) return;
        RequestRef first = found->second.front();
        auto item = first->item.lock();
        auto owner = item ? item->owner.lock() : nullptr;
        if (owner && owner->isOnScreen()) {
            // Marked before the call, which may finish the request within itself; marked
            // afterwards, the window would stay blocked with no question open.
            choosing_.insert(windowID);
            decidePermission(first, windowID);
            return;
        }
        // Taken off before listeners and the transfer run. The loop looks the queue up afresh each
        // time, since they may have changed it.
        found->second.pop_front();
        if (item) {
            item->error = "cancelled: window closed";
            publish(*item);
        }
        first->answer(std::nullopt);
    }
}

std::optional<bool> DownloadManager::storedPermission(const DownloadItem& item) const {
    // A download whose site is unknown has no stored choice, and rememberPermission() stores none
    // for it either.
    if (!item.downloadOrigin || item.owner.expired() || !host) return std::nullopt;
    return host->downloadPermission(item.profileID, *item.downloadOrigin);
}

void DownloadManager::rememberPermission(bool allowed, const DownloadItem& item) {
    if (!item.downloadOrigin || item.owner.expired() || !host || !host->hasProfile(item.profileID)) return;
    host->setDownloadPermission(allowed, *item.downloadOrigin, item.profileID);
}

void DownloadManager::decidePermission(const RequestRef& request, const Uuid& windowID) {
    auto item = request->item.lock();
    auto owner = item ? item->owner.lock() : nullptr;
    if (!item || !owner || !host || !host->hasProfile(item->profileID)) {
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    // The stored choice comes before the preference, so a blocked site stays blocked even when
    // asking is turned off.
    if (auto stored = storedPermission(*item)) {
        applyPermission(stored, request, windowID, false);
        return;
    }
    // `remember` is false here: a general preference not to ask isn't stored as this site's own
    // permission.
    if (!host->asksBeforeDownloading()) {
        applyPermission(true, request, windowID, false);
        return;
    }
    if (permissionChooser) {
        permissionChooser(*item, lifetime_.guard([request, windowID](DownloadManager& self, std::optional<bool> decision) {
            self.applyPermission(decision, request, windowID, true);
        }));
        return;
    }
    DownloadDialogs* dialogs = host->downloadDialogs();
    // With nobody to ask, the missing decision cancels the download and stores nothing for the
    // site.
    if (!dialogs) {
        applyPermission(std::nullopt, request, windowID, true);
        return;
    }
    auto alert = downloadPermissionAlert(item->downloadOrigin, item->name, item->privateMode);
    // Stands for the question from now on, also while its sheet waits for its turn, so
    // endDialogs() can end it either way.
    auto slot = std::make_shared<OpenDialog>();
    permissionAlerts_[windowID] = slot;
    std::function<void(std::optional<bool>)> answer =
        lifetime_.guard([request, windowID](DownloadManager& self, std::optional<bool> decision) {
        self.applyPermission(decision, request, windowID, true);
    });
    slot->answerUnshown = [answer] { answer(std::nullopt); };
    std::weak_ptr<DownloadWindow> weakOwner = owner;
    owner->enqueueSheet(
        [slot, dialogs, alert, answer, weakOwner](std::function<void()> done) {
            // By its turn the question may have ended or the window gone. Then nothing is shown,
            // the request is answered if it wasn't yet, and `done` is still called.
            auto window = weakOwner.lock();
            if (slot->ended || !window) {
                if (!slot->ended) slot->end();
                done();
                return;
            }
            slot->shown = dialogs->askPermission(*window, alert, [answer, done](std::optional<bool> decision) {
                answer(decision);
                done();
            });
        },
        [slot] { slot->end(); });
}

void DownloadManager::applyPermission(std::optional<bool> decision, const RequestRef& request, const Uuid& windowID,
                                      bool remember) {
    // An answer for a request that has already been finished changes nothing.
    if (!isFirstRequest(request, windowID)) return;
    auto item = request->item.lock();
    auto owner = item ? item->owner.lock() : nullptr;
    // Checked again because time passed while the question was open. If the window, the profile or
    // the download went meanwhile, even a yes is dropped and not remembered.
    if (!item || !owner || !owner->isOnScreen() || !host || !host->hasProfile(item->profileID) || item->error) {
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    // Compared with true, since a plain test of the optional would take a stored no for a yes.
    if (decision == true) {
        if (remember) rememberPermission(true, *item);
        chooseDestination(request, windowID);
        return;
    }
    // A no blocks the download and may be remembered; a question left undecided cancels it and
    // stores nothing, so the site can be asked about again.
    if (decision == false) {
        if (remember) rememberPermission(false, *item);
        item->error = downloadReasons::blocked;
    } else {
        item->error = downloadReasons::cancelled;
    }
    // With resume data left, canResume() would still offer the download.
    item->resumeData.reset();
    publish(*item);
    request->answer(std::nullopt);
    finishRequest(request, windowID);
}

void DownloadManager::chooseDestination(const RequestRef& request, const Uuid& windowID) {
    auto item = request->item.lock();
    auto owner = item ? item->owner.lock() : nullptr;
    if (!item || !owner || !owner->isOnScreen()) {
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    // A restart or resume into a known place: straight to its transfer file, asking nothing.
    if (item->destination && item->transfer && !item->transferComplete) {
        // A restart gave the name's placeholder up with its old transfer: it holds the name again.
        std::error_code error;
        // The link itself is looked at, so a link pointing nowhere counts as a taken name.
        if (!item->reservedDestination &&
            !std::filesystem::exists(std::filesystem::symlink_status(*item->destination, error))) {
            try {
                reservePlaceholder(*item->destination);
                item->reservedDestination = true;
            } catch (const std::exception&) {
                // The folder went: the finished transfer then fails to save and can be saved again.
            }
        }
        // Started before the answer, as bytes may arrive as soon as the transfer has its path.
        item->startTransferClock(uptime());
        request->answer(*item->transfer);
        announce(*item);
        finishRequest(request, windowID);
        return;
    }
    if (destinationChooser) {
        destinationChooser(*item, lifetime_.guard([request, windowID](DownloadManager& self,
                                                                       std::optional<std::filesystem::path> chosen) {
            self.useDestination(std::move(chosen), request, windowID);
        }));
        return;
    }
    DownloadDialogs* dialogs = host ? host->downloadDialogs() : nullptr;
    if (!dialogs) {
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    auto slot = std::make_shared<OpenDialog>();
    panels_[windowID] = slot;
    std::function<void(std::optional<std::filesystem::path>)> use =
        lifetime_.guard([request, windowID](DownloadManager& self, std::optional<std::filesystem::path> chosen) {
        self.useDestination(std::move(chosen), request, windowID);
    });
    slot->answerUnshown = [use] { use(std::nullopt); };
    std::weak_ptr<DownloadWindow> weakOwner = owner;
    std::weak_ptr<DownloadItem> weakItem = item;
    // Copied now: the dialog proposes the name the download had when the question was queued.
    const std::string name = item->name;
    owner->enqueueSheet(
        [slot, dialogs, use, weakOwner, name](std::function<void()> done) {
            auto window = weakOwner.lock();
            if (slot->ended || !window) {
                if (!slot->ended) slot->end();
                done();
                return;
            }
            slot->shown = dialogs->chooseDestination(*window, name,
                                                     [use, done](std::optional<std::filesystem::path> chosen) {
                                                         use(std::move(chosen));
                                                         done();
                                                     });
        },
        lifetime_.guard([slot, weakItem, request, windowID](DownloadManager& self) {
            if (slot->ended) return;
            slot->ended = true;
            if (auto item = weakItem.lock()) {
                item->error = "cancelled: window closed";
                self.publish(*item);
            }
            request->answer(std::nullopt);
            self.finishRequest(request, windowID);
        }));
}

void DownloadManager::useDestination(std::optional<std::filesystem::path> destination, const RequestRef& request,
                                     const Uuid& windowID) {
    if (!isFirstRequest(request, windowID)) return;
    auto item = request->item.lock();
    if (!item) {
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    // Set even when nothing was chosen, which clears an earlier destination.
    item->destination = destination;
    if (!destination || !transferFolder_) {
        item->error = downloadReasons::cancelled;
        publish(*item);
        request->answer(std::nullopt);
        finishRequest(request, windowID);
        return;
    }
    item->folderBookmark = false;
    std::error_code error;
    // A free name is held by an empty file while the transfer loads. A file already there is left
    // alone and not marked as reserved here, so releasing a placeholder doesn't concern it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*destination, error))) {
        try {
            reservePlaceholder(*destination);
            item->reservedDestination = true;
        } catch (const std::exception& e) {
            item->error = std::string("couldn’t prepare the save location: ") + e.what();
            publish(*item);
            request->answer(std::nullopt);
            finishRequest(request, windowID);
            return;
        }
    }
    // A complete transfer whose save failed keeps its file and just gets a new place; any other
    // loads into a file named by the item's id.
    if (!(item->transferComplete && item->transfer)) item->transfer = *transferFolder_ / item->id.toString();
    item->startTransferClock(uptime());
    publish(*item);
    request->answer(*item->transfer);
    announce(*item);
    finishRequest(request, windowID);
}

void DownloadManager::finishRequest(const RequestRef& request, const Uuid& windowID) {
    // A repeated call for the same request stops here; it would otherwise take the next request
    // off the queue.
    if (!isFirstRequest(request, windowID)) return;
    // Ends what processQueue() began: the window is free for another question, the answered
    // dialogs are forgotten and the request leaves the front.
    choosing_.erase(windowID);
    permissionAlerts_.erase(windowID);
    panels_.erase(windowID);
    queues_[windowID].pop_front();
    save();
    // The next question of the window waits for a later turn, never inside this one.
    queue_.post(lifetime_.guard([windowID](DownloadManager& self) { self.processQueue(windowID); }));
}

void DownloadManager::announce(DownloadItem& item) {
    auto owner = item.owner.lock();
    // One flight per download, also after a resume. While the window shows another profile nothing
    // is marked, so a later call can still launch it.
    if (item.announced || !owner || owner->selectedProfileID() != item.profileID) return;
    item.announced = true;
    owner->downloadFeedback().launch(item.clickOrigin, item.name, item.profileID);
    item.clickOrigin.reset();
}

void DownloadManager::endDialogs(const Uuid& windowID, bool forgetQuestion) {
    if (auto alert = permissionAlerts_.find(windowID); alert != permissionAlerts_.end()) {
        // This copy keeps the slot alive: ending it can lead to finishRequest(), which erases the
        // map's entry.
        auto slot = alert->second;
        if (forgetQuestion) permissionAlerts_.erase(alert);
        slot->end();
    }
    // Looked up after the permission question has ended, since that may already have finished the
    // request and erased this entry.
    if (auto panel = panels_.find(windowID); panel != panels_.end()) {
        auto slot = panel->second;
        slot->end();
    }
}

}  // namespace mirl
