#include "core/session/SessionSaver.h"

#include <condition_variable>
#include <mutex>

#include "core/base/BackgroundQueue.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/SessionWriter.h"

namespace mirl {
namespace {

// The one way a snapshot reaches the file: encoded, then written unless overtaken.
bool commit(SessionWriter& writer, const BrowserSnapshot& snapshot, const std::filesystem::path& file,
            std::int64_t revision) {
    return writer.write(encodeSnapshot(snapshot), file, revision);
}

}  // namespace

// The background writes not yet ended, so the end of the program can wait for them.
struct SessionSaver::Writes {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::optional<std::string> lastFailure;

    void begin() {
        std::lock_guard guard(lock);
        ++running;
    }
    void end(std::optional<std::string> failure) {
        std::lock_guard guard(lock);
        lastFailure = std::move(failure);
        --running;
        ended.notify_all();
    }
    // A side write's end says nothing of the session's last write.
    void endAside() {
        std::lock_guard guard(lock);
        --running;
        ended.notify_all();
    }
};

SessionSaver::SessionSaver(std::filesystem::path file, MainQueue& mainQueue, BackgroundQueue& background,
                           Hooks hooks)
    : file_(std::move(file)),
      mainQueue_(mainQueue),
      hooks_(std::move(hooks)),
      writer_(std::make_shared<SessionWriter>()),
      queue_(background),
      writes_(std::make_shared<Writes>()) {}

SessionSaver::~SessionSaver() { cancelPendingSave(); }

void SessionSaver::scheduleSave() {
    if (saveTask_) return;
    saveTask_ = mainQueue_.postAfter(saveDelay, lifetime_.guard([](SessionSaver& self) { self.runDebouncedSave(); }));
}

void SessionSaver::cancelPendingSave() {
    if (!saveTask_) return;
    mainQueue_.cancel(*saveTask_);
    saveTask_.reset();
}

void SessionSaver::runDebouncedSave() {
    saveTask_.reset();
    auto snapshot = hooks_.snapshot();
    if (!snapshot) return;
    hooks_.noteLocalChanges(*snapshot);
    startWrite(std::move(*snapshot), nullptr);
}

void SessionSaver::writeInBackground(BrowserSnapshot snapshot, std::function<void()> alongside) {
    cancelPendingSave();
    hooks_.noteLocalChanges(snapshot);
    startWrite(std::move(snapshot), std::move(alongside));
}

void SessionSaver::startWrite(BrowserSnapshot snapshot, std::function<void()> alongside) {
    auto revision = writer_->nextRevision();
    writes_->begin();
    // Encoding and writing run off the main thread; only the outcome comes back.
    queue_.run([snapshot = std::move(snapshot), alongside = std::move(alongside), revision, writer = writer_,
                file = file_, writes = writes_, queue = &mainQueue_,
                done = lifetime_.guard([revision](SessionSaver& self, std::optional<std::string> failure) {
                    // A newer save will write the file; only the newest failure is worth reporting.
                    if (failure && self.writer_->currentRevision() == revision)
                        self.hooks_.reportFailure(*failure);
                    self.hooks_.didSave();
                })]() mutable {
        try {
            if (alongside) alongside();
        } catch (const std::exception&) {
            // The side files answer for their own failures; the session is written regardless.
        }
        std::optional<std::string> failure;
        try {
            commit(*writer, snapshot, file, revision);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        queue->post([done = std::move(done), failure]() mutable { done(failure); });
        writes->end(std::move(failure));
    });
}

void SessionSaver::writeAlongside(std::function<void()> write) {
    writes_->begin();
    queue_.run([write = std::move(write), writes = writes_] {
        try {
            write();
        } catch (const std::exception&) {
            // The side files answer for their own failures.
        }
        writes->endAside();
    });
}

std::optional<std::string> SessionSaver::waitForWrites() {
    std::unique_lock guard(writes_->lock);
    writes_->ended.wait(guard, [this] { return writes_->running == 0; });
    return writes_->lastFailure;
}

bool SessionSaver::writeNow(const BrowserSnapshot& snapshot, SyncNotice notice) {
    cancelPendingSave();
    auto revision = writer_->nextRevision();
    if (notice == SyncNotice::beforeWriting) hooks_.noteLocalChanges(snapshot);
    bool written = commit(*writer_, snapshot, file_, revision);
    if (notice == SyncNotice::afterWriting) hooks_.noteLocalChanges(snapshot);
    return written;
}

}  // namespace mirl
