#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/BackgroundWriter.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/ProfileDataOwner.h"

namespace mirl {

class BackgroundQueue;
class HistoryFiles;
class SessionWriter;
struct BrowserSnapshot;

// Writes "session.json": changes are coalesced for 0.3 seconds and written off the main
// thread, or written at once when the caller needs the file on disk. Every write goes
// through the same writer, so an older state never overwrites a newer one; the background
// writes run one after the other, in the order they were asked for. The profiles' visits go
// to their history files (HistoryFiles) in the same order, before the session that no longer
// carries them; deleting a profile removes its files after the writes on their way.
class SessionSaver : public ProfileDataOwner {
public:
    // What the saver asks of the application.
    struct Hooks {
        // The state to write; none when there is nothing to write (no regular profile).
        std::function<std::optional<BrowserSnapshot>()> snapshot;
        // Tells sync what is about to be (or was) written.
        std::function<void(const BrowserSnapshot&)> noteLocalChanges;
        // A debounced write failed and no newer one is on its way.
        std::function<void(const std::string&)> reportFailure;
        // A debounced write finished, failed or not.
        std::function<void()> didSave;
    };
    // When sync hears of a write made at once.
    enum class SyncNotice { beforeWriting, afterWriting, none };

    static constexpr std::chrono::milliseconds saveDelay{300};

    SessionSaver(std::filesystem::path file, MainQueue& mainQueue, BackgroundQueue& background, Hooks hooks);
    ~SessionSaver() override;
    SessionSaver(const SessionSaver&) = delete;
    SessionSaver& operator=(const SessionSaver&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Shared with the background writes, which may finish after the saver is gone.
    const std::shared_ptr<SessionWriter>& writer() const { return writer_; }
    HistoryFiles& historyFiles() { return *history_; }

    void eraseProfileData(const Uuid& profileID, Completion done) override;

    void scheduleSave();
    bool savePending() const { return saveTask_.has_value(); }
    void cancelPendingSave();
    // Writes `snapshot` at once on the main thread, ending any pending save first. Returns
    // false when a newer write overtook it; throws the encoder's or the file system's error.
    bool writeNow(const BrowserSnapshot& snapshot, SyncNotice notice);
    // Ends any pending save and hands `snapshot` to the background writer, as a debounced save
    // does: sync hears of it now, a failure is reported when the write ends. `alongside` runs
    // on the writer first (side files of the same save, kept in the order of the saves); it
    // deals with its own failures.
    void writeInBackground(BrowserSnapshot snapshot, std::function<void()> alongside = nullptr);
    // Runs `write`, a side file's write that comes without a session, on the writer in the
    // order of the saves; waitForWrites waits for it too. It deals with its own failures.
    void writeAlongside(std::function<void()> write);
    // Blocks until every write handed to the background has ended, and answers the failure of
    // the last one to end, if it failed. For the end of the program, when the main loop no
    // longer runs the reports; the background queue must be running its jobs meanwhile.
    std::optional<std::string> waitForWrites();

private:
    void runDebouncedSave();
    void startWrite(BrowserSnapshot snapshot, std::function<void()> alongside);

    std::filesystem::path file_;
    MainQueue& mainQueue_;
    Hooks hooks_;
    std::shared_ptr<SessionWriter> writer_;
    std::shared_ptr<HistoryFiles> history_;
    BackgroundWriter writes_;
    std::optional<MainQueue::TaskID> saveTask_;
    Lifetime<SessionSaver> lifetime_{this};
};

}  // namespace mirl
