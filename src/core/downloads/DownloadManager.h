#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/BackgroundWriter.h"
#include "core/base/Date.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/downloads/DownloadAvailability.h"
#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadProgress.h"
#include "core/downloads/DownloadRequests.h"

namespace mirl {

class BackgroundQueue;
enum class DownloadAction;
class Clock;
class DownloadDialog;
class DownloadHost;
class DownloadWindow;
class LauncherEntry;
class WebPage;

// A change of the download list, as a list view takes it: `removed` items went at `index`,
// then `added` came there.
struct DownloadListChange {
    std::size_t index = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    bool operator==(const DownloadListChange&) const = default;
};

// The owner of every download of every profile and window. It takes the transfers the pages
// start, decides where their bytes go (the site's stored permission or the question, then the
// save dialog, one question at a time per window), moves finished transfers to their files,
// pauses, resumes, restarts and removes downloads, keeps the list in "downloads.json" and the
// transfers in "Transfers" beside it, and keeps the progress every window and the launcher
// show. Lives on the main thread for the whole program.
class DownloadManager : public ProfileDataOwner, public DownloadRequests {
public:
    DownloadManager(MainQueue& queue, Clock& clock, BackgroundQueue& background);
    ~DownloadManager() override;
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // The application's side; none leaves every question unasked (downloads are cancelled).
    DownloadHost* host = nullptr;
    // The launcher's progress; none where there is no launcher.
    LauncherEntry* launcher = nullptr;
    // The user's Trash, where a saved file counts as deleted.
    std::filesystem::path homeTrash;
    // How many days stopped transfers stay for resuming; the hourly pruning asks.
    std::function<std::int64_t()> cacheRetentionDays = [] { return std::int64_t{7}; };
    // Told on the main thread when the records can't be written: once, until a write succeeds.
    std::function<void(const std::string& text)> fileProblem;
    // Asked instead of the save dialog and the permission question when set.
    std::function<void(DownloadItem&, std::function<void(std::optional<std::filesystem::path>)>)> destinationChooser;
    std::function<void(DownloadItem&, std::function<void(std::optional<bool>)>)> permissionChooser;
    // Per profile, asked for another name of each new download of the profile before its place is
    // decided, which waits for the answer: none keeps its own. An extension's download placed
    // without a question goes under the name inside its folder (asking where when the suggestion
    // says "prompt"); any other's save dialog proposes the name's last part.
    using NameSuggester =
        std::function<void(DownloadItem&, std::function<void(std::optional<DownloadNameSuggestion>)>)>;
    std::map<Uuid, NameSuggester> nameSuggesters;

    // Fires before the list or an item changes, for the application to pass on.
    sigc::signal<void()> objectWillChange;
    // The list changed: an item came (at the front) or went.
    sigc::signal<void(const DownloadListChange&)> itemsChanged;

    // Every download, newest first.
    const std::vector<std::shared_ptr<DownloadItem>>& items() const { return items_; }
    std::shared_ptr<DownloadItem> item(const Uuid& id) const;
    // What the tray buttons show, per profile.
    DownloadProgressState progress;

    // Reads "downloads.json" of the program's folder and makes "Transfers" (0700) beside it.
    // Writes nothing.
    void setup(const std::filesystem::path& directory);
    const std::optional<std::filesystem::path>& transferFolder() const { return transferFolder_; }
    // The hourly pruning, the 30-second availability pass while the program is active, and
    // one pass now. Started again, the timers are replaced.
    void startTimers();
    // The program's window became active: the saved files are checked again.
    void applicationDidBecomeActive();
    // Writes the non-private records (the newest 200) when they changed, on a background
    // thread; refreshes the launcher first. `written` runs on the main queue once every write
    // given so far has landed.
    void save(std::function<void()> written = {});
    // The same, written on the calling thread before it returns: for the end of the program,
    // which goes on to end at once.
    void saveNow();
    // Blocks until the record writes given to the background have ended, then tells a failure
    // whose report the main queue did not run yet. For the end of the program, when the main
    // loop no longer runs; the background queue must still run its jobs.
    void waitForWrites();

    // A page's transfer: a new item at the front of the list, following it.
    void registerDownload(DownloadRequest request) override;
    // An extension's download of `address` with the session of `page` (a tab of the profile),
    // into `placement`, or where the questions of `window` decide when none is given; the item
    // names `shownAddress` as where it came from (a blob's address, whose bytes `address`
    // carries). The item is at the front of the list before this returns; its transfer follows
    // on a later turn.
    std::shared_ptr<DownloadItem> startRequested(const std::string& address, const std::string& shownAddress,
                                                 const Uuid& profileID,
                                                 DownloadWindow& window, std::shared_ptr<WebPage> page,
                                                 std::optional<DownloadPlacement> placement);
    // Puts a download at the front of the list.
    void insert(std::shared_ptr<DownloadItem> item);
    // Announces a change of the item's shown values (the manager's own changes do).
    void publish(DownloadItem& item);
    // Announces new bytes, rate or time left: only the item's own rows and the tray summaries
    // show them, so the windows around them are not told.
    void publishProgress(DownloadItem& item);
    // Links a transfer to an item and follows its progress.
    void attach(std::shared_ptr<DownloadTransfer> transfer, DownloadItem& item);
    // Samples the running transfers and refreshes the summaries and the launcher; runs every
    // 0.25 s while anything runs.
    void updateDockTile();

    // What the user does to a download.
    void pause(DownloadItem& item);
    void stop(DownloadItem& item, const std::string& reason);
    void resume(DownloadItem& item, DownloadWindow& window);
    void restart(DownloadItem& item, DownloadWindow& window);
    void remove(DownloadItem& item);
    void saveAgain(DownloadItem& item, DownloadWindow& window);
    // Stops a running download as cancelled, or cancels a waiting or stopped one for good.
    void cancelDownload(DownloadItem& item);
    void setOpenWhenFinished(DownloadItem& item, bool open);
    // Opens the saved file, shows it in the file manager, or copies its address (with a notice
    // in `window` when it shows the download's profile).
    void open(DownloadItem& item);
    void showInFileManager(DownloadItem& item);
    void copyLink(DownloadItem& item, DownloadWindow* window);
    // Deletes a finished download's saved file, which then reads as deleted; false when there
    // was no file to delete or it stayed.
    bool deleteSavedFile(DownloadItem& item);
    // What a control or a menu item of a download asks, from `window` (none outside a browser
    // window, where nothing resumes, restarts or saves again).
    void perform(DownloadItem& item, DownloadAction action, DownloadWindow* window);

    // A browser window closes: its waiting questions are answered with no destination.
    void windowClosed(const Uuid& windowID);

    // Deletes every transfer nothing needs, and after `retentionDays` (0: never) what old
    // stopped downloads kept for resuming.
    void pruneExpiredTransfers(std::int64_t retentionDays, Date now);
    // Cancels and forgets a profile's downloads; writes nothing.
    void removeDownloads(const Uuid& profileID);
    void forgetProfile(const Uuid& profileID) override;
    // Removes the profile's stopped and finished downloads dated `since` or later.
    void clearRecords(const Uuid& profileID, Date since);
    // Pauses every running download keeping what resumes it, writes the records, then `done`.
    void prepareToQuit(std::function<void()> done);

    // Checks that saved files are still there.
    void refreshAvailability();

    // The windows deciding a download now, and those with questions waiting (for tests and the
    // quit path).
    std::size_t waitingRequests(const Uuid& windowID) const;
    bool isChoosing(const Uuid& windowID) const { return choosing_.contains(windowID); }
    // The records file could not be read or set aside: nothing is written over it.
    bool recordsLocked() const { return recordsLocked_; }
    // What happened to a records file that couldn't be read at setup.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

private:
    struct DestinationRequest {
        std::weak_ptr<DownloadItem> item;
        // Taken out before it is called, so it runs at most once.
        std::function<void(std::optional<std::filesystem::path>)> callback;
        void answer(std::optional<std::filesystem::path> destination);
    };
    using RequestRef = std::shared_ptr<DestinationRequest>;
    // A question on screen, or waiting in the window's sheet queue.
    struct OpenDialog {
        std::shared_ptr<DownloadDialog> shown;
        bool ended = false;
        // Answers a question that never came on screen.
        std::function<void()> answerUnshown;
        void end();
    };

    double uptime() const;
    void eraseItems(const std::function<bool(const DownloadItem&)>& doomed);
    std::shared_ptr<DownloadItem> holderOf(const DownloadTransfer* transfer) const;
    std::shared_ptr<DownloadWindow> windowOf(DownloadItem& item);
    std::weak_ptr<DownloadItem> weakItem(const DownloadItem& item) const;

    // Transfer events.
    void decideDestination(DownloadTransfer* transfer, const DownloadResponse& response,
                           const std::string& suggestedName, DestinationAnswer answer);
    // The place of a download whose name is settled.
    void placeNamed(const std::shared_ptr<DownloadItem>& item, DestinationAnswer answer);
    void takeSuggestion(const std::weak_ptr<DownloadItem>& item, std::optional<DownloadNameSuggestion> suggestion,
                        DestinationAnswer answer);
    void transferProgressed(DownloadTransfer* transfer);
    // Shows the progress that arrived since the last frame.
    void flushProgress();
    void transferFinished(DownloadTransfer* transfer);
    void transferFailed(DownloadTransfer* transfer, const std::string& message, std::optional<Bytes> resumeData);
    void cancelled(const std::weak_ptr<DownloadItem>& item, const std::string& reason,
                   std::optional<Bytes> resumeData);
    void started(const std::weak_ptr<DownloadItem>& item, std::shared_ptr<DownloadTransfer> transfer);

    // The per-window queue of destination decisions.
    void processQueue(const Uuid& windowID);
    // An extension's download takes its settled place.
    void placeRequested(DownloadItem& item, DestinationAnswer answer);
    void decidePermission(const RequestRef& request, const Uuid& windowID);
    void applyPermission(std::optional<bool> decision, const RequestRef& request, const Uuid& windowID,
                         bool remember);
    void chooseDestination(const RequestRef& request, const Uuid& windowID);
    void useDestination(std::optional<std::filesystem::path> destination, const RequestRef& request,
                        const Uuid& windowID);
    void finishRequest(const RequestRef& request, const Uuid& windowID);
    bool isFirstRequest(const RequestRef& request, const Uuid& windowID) const;
    // Ends the window's question and save dialog; `forgetQuestion` takes the question off the
    // window's record before it ends (the window or the profile is going).
    void endDialogs(const Uuid& windowID, bool forgetQuestion = false);
    std::optional<bool> storedPermission(const DownloadItem& item) const;
    void rememberPermission(bool allowed, const DownloadItem& item);
    void announce(DownloadItem& item);

    // The records to write, none when they are what was written last or may not be written.
    std::optional<std::vector<DownloadRecord>> changedRecords();
    // What a write's end runs: after a failure the main thread forgets what it gave, so the
    // next save retries, and tells the problem not told yet.
    std::function<void(std::exception_ptr)> retryRecordsOnFailure();
    // Writes the records at once on this thread; a failure is told as a background one is.
    void writeRecordsNow(const std::vector<DownloadRecord>& records);
    void tellRecordProblem();
    void saveCompletedTransfer(DownloadItem& item);
    void moveFinished(const std::weak_ptr<DownloadItem>& item, std::filesystem::path target,
                      std::optional<std::string> failure);
    void refreshAvailability(DownloadItem& item);
    void applyAvailability(const std::weak_ptr<DownloadItem>& item, const DownloadAvailabilityRequest& request,
                           const std::optional<DownloadAvailabilityResult>& result);
    void pruneOnTimer();
    void availabilityOnTimer();
    void quitNext(std::shared_ptr<std::deque<std::weak_ptr<DownloadItem>>> waiting, std::function<void()> done);

    MainQueue& queue_;
    Clock& clock_;
    // File moves, one at a time; the checks of saved files, one at a time.
    SerialQueue files_;
    SerialQueue availability_;
    // Writes of the records file, on the queue or at once; a write never goes over a newer one.
    BackgroundWriter recordWrites_;
    std::vector<std::shared_ptr<DownloadItem>> items_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> transferFolder_;
    // The records did not load completely: no sweep deletes what they might name.
    bool recordsIncomplete_ = false;
    bool recordsLocked_ = false;
    std::optional<std::string> loadProblem_;
    // The records last given to be written, or found in the file.
    std::optional<std::vector<DownloadRecord>> writtenRecords_;
    std::map<Uuid, std::deque<RequestRef>> queues_;
    std::set<Uuid> choosing_;
    std::map<Uuid, std::shared_ptr<OpenDialog>> panels_;
    std::map<Uuid, std::shared_ptr<OpenDialog>> permissionAlerts_;
    std::optional<MainQueue::TaskID> cacheTimer_;
    std::optional<MainQueue::TaskID> availabilityTimer_;
    std::optional<MainQueue::TaskID> dockTimer_;
    // The engine reports every chunk; what it reports is shown at most once a frame.
    std::optional<MainQueue::TaskID> progressTimer_;
    std::vector<std::weak_ptr<DownloadItem>> progressed_;
    // What the launcher shows; it starts with nothing, so an idle start says nothing.
    LauncherProgress shownLauncher_;
    Lifetime<DownloadManager> lifetime_{this};
};

}  // namespace mirl
