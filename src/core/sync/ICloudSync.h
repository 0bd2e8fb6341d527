#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/BackgroundWriter.h"
#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/sync/CloudDatabase.h"
#include "core/sync/ICloudSyncJournal.h"
#include "core/sync/SyncStaging.h"

namespace mirl {

class BackgroundQueue;
struct BrowserSnapshot;

// The status line of an error: the failure's own text, or the text for the server's code.
std::string syncStatusText(const std::exception_ptr& error);

inline constexpr std::size_t syncBatchLimit = 200;
inline constexpr std::chrono::seconds syncPassInterval{60};
inline constexpr std::chrono::seconds syncSendDelay{5};

// What sync works with, handed in by the application.
struct ICloudSyncEnvironment {
    MainQueue* queue = nullptr;
    Clock* clock = nullptr;
    std::filesystem::path journalFile;
    // Where the journal is written, one write after the other; none writes it on the main
    // thread (the outcome still comes back through the main queue).
    BackgroundQueue* background = nullptr;
    // Whether the address, user, password and record key are all there.
    std::function<bool()> configured;
    // The database of the configured account.
    std::function<std::shared_ptr<CloudDatabase>()> makeDatabase;
    // The key records are sealed with.
    std::function<std::optional<std::string>()> recordKey;
    // The local state as a session save would write it; none without a regular profile.
    std::function<std::optional<BrowserSnapshot>()> currentSnapshot;
    std::function<SyncStagingContext()> stagingContext;
    // Whether saved chats sync on this computer now.
    std::function<bool()> chatsSync;
    // Writes an applied state into the model and the session file; may throw. It deletes the
    // profiles the result drops.
    std::function<void(const SyncApplyResult&)> publish;
    // This computer's profiles as a first start made them and nobody used since, saved
    // passwords considered (untouchedFirstStartProfiles); answers on the main queue. A computer
    // that joins a copy holding profiles gives these up. Without it every profile is sent.
    std::function<void(std::function<void(std::set<Uuid>)>)> untouchedProfiles;
};

// Sync of profiles, preferences and open tabs across computers through the user's server. Off
// unless the user turned it on; every step of a session that was switched off or stopped drops
// its outcome (the generation changes).
class ICloudSync {
public:
    // Sync without a server: always off.
    ICloudSync();
    explicit ICloudSync(ICloudSyncEnvironment environment);
    ~ICloudSync();

    sigc::signal<void()> objectWillChange;
    Published<bool> enabled{objectWillChange, false};
    Published<bool> busy{objectWillChange, false};
    Published<std::optional<std::string>> status{objectWillChange, std::string("sync is off")};
    Published<std::optional<Date>> lastSync{objectWillChange, std::nullopt};
    Published<std::vector<SyncedMac>> otherMacs{objectWillChange, {}};
    Published<bool> needsCacheRepair{objectWillChange, false};

    // Stages what changed when sync is on; never throws to the caller. The journal is written
    // off the main thread; sending waits for that write and a failed one stops sync.
    void noteLocalChanges(const BrowserSnapshot& snapshot, const LocalChanges& changes);
    // The same when no store said what changed: everything is looked at.
    void noteLocalChanges(const BrowserSnapshot& snapshot);
    // Blocks until every journal write given has ended; for the end of the program, when the
    // main loop no longer runs (the background queue must still run its jobs).
    void waitForJournalWrites();
    // Starts sync unless it runs already; `done` runs when that is over.
    void start(bool userInitiated, std::function<void()> done);
    void setEnabled(bool on, std::function<void()> done = nullptr);
    // One pass: fetch, then send.
    void syncNow();
    // Starts the pass every 60 seconds unless it runs already.
    void startPeriodicSync();
    void startRefreshing() { startPeriodicSync(); }

    // Sets the journal aside as a private backup and starts again as a new computer; sync is
    // off afterwards. Nothing on the server changes.
    void resetLocalCache();
    // Deletes the records on the server (every computer's) and turns sync off; local data and
    // this computer's id stay.
    void removeCloudData();

    void turnOff(const std::string& text);
    void fail(const std::exception_ptr& error);

    const ICloudSyncJournal& journal() const { return journal_; }
    bool failed() const { return failed_; }
    bool starting() const { return starting_; }
    bool hasDatabase() const { return database_ != nullptr; }

private:
    void stageCurrentState();
    // `dropping`: this computer's unused first profiles, given up for the copy's.
    void applyJournal(const std::set<Uuid>& dropping = {});
    // Writes a copy of the journal after the writes given before it; `done` runs on the main
    // thread with the write's failure, or none.
    void writeJournal(std::function<void(ICloudSync&, std::exception_ptr)> done);
    // Runs `done` on the main thread once the writes given so far have ended (at once when none
    // is on its way).
    void afterJournalWrites(std::function<void(ICloudSync&)> done);
    // Writes `journal` on the main thread; the writes on their way, older, are then dropped.
    // Throws the failure.
    void writeJournalNow(const ICloudSyncJournal& journal);
    void wentLive(std::shared_ptr<CloudDatabase> database);
    void fetched(const Uuid& generation, std::optional<CloudChanges> changes, std::exception_ptr error);
    // Merges and applies a fetch; `joined`: the first fetch of a computer joining the copy,
    // whose own state is staged here.
    void takeFetched(const Uuid& generation, CloudChanges changes, bool joined,
                     const std::set<Uuid>& dropping);
    void send(const Uuid& generation, int round);
    void sent(const Uuid& generation, int round, std::vector<CloudRecord> batch, CloudSaveResult result);
    void endPass(const Uuid& generation, std::optional<std::string> text);
    void scheduleSend();
    void cancelTimers();
    void newGeneration();

    ICloudSyncEnvironment environment_;
    ICloudSyncJournal journal_;
    // Where the journal is written: off the main thread unless no queue was handed in.
    BackgroundWriter writes_;
    std::shared_ptr<CloudDatabase> database_;
    bool starting_ = false;
    bool applying_ = false;
    bool failed_ = false;
    bool passErrors_ = false;
    // Sync came on with a journal that never held a document: nothing is staged until the first
    // fetch tells what the copy already holds.
    bool joining_ = false;
    // Why the last fetch failed, until one succeeds: no pass is "up to date" meanwhile, since
    // the other computers' changes can't be seen.
    std::optional<std::string> fetchProblem_;
    Uuid generation_ = Uuid::make();
    std::optional<MainQueue::TaskID> periodic_;
    std::optional<MainQueue::TaskID> delayedSend_;
    Lifetime<ICloudSync> lifetime_{this};
};

}  // namespace mirl
