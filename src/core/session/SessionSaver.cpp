#include "core/session/SessionSaver.h"

#include "core/base/ExceptionText.h"
#include "core/base/Json.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/HistoryFiles.h"
#include "core/session/SessionWriter.h"

namespace mirl {
namespace {

// The one way a snapshot reaches the file: encoded, then written unless overtaken.
bool commit(SessionWriter& writer, const BrowserSnapshot& snapshot, const std::filesystem::path& file,
            std::int64_t revision) {
    auto document = encodeSnapshotPieces(snapshot);
    return writer.write(document.parts(), file, revision);
}

}  // namespace

SessionSaver::SessionSaver(std::filesystem::path file, MainQueue& mainQueue, BackgroundQueue& background,
                           Hooks hooks)
    : file_(std::move(file)),
      mainQueue_(mainQueue),
      hooks_(std::move(hooks)),
      writer_(std::make_shared<SessionWriter>()),
      history_(std::make_shared<HistoryFiles>(file_.parent_path())),
      writes_(&background) {}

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
    // The side files answer for their own failures; the session is written regardless.
    if (alongside) writes_.alongside(std::move(alongside));
    // The visits reach their files before the session that leaves them out.
    if (auto histories = history_->prepareWrites(snapshot)) writes_.alongside(std::move(histories));
    auto done = lifetime_.guard([revision](SessionSaver& self, std::exception_ptr failure) {
        // A newer save will write the file; only the newest failure is worth reporting.
        if (failure && self.writer_->currentRevision() == revision)
            self.hooks_.reportFailure(exceptionText(failure));
        self.hooks_.didSave();
    });
    // Encoding and writing run off the main thread; only the outcome comes back.
    writes_.enqueue([snapshot = std::move(snapshot), writer = writer_, history = history_, file = file_,
                     revision]() mutable {
                        history->leaveOutFiledVisits(snapshot);
                        commit(*writer, snapshot, file, revision);
                    },
                    [queue = &mainQueue_, done](std::exception_ptr failure) {
                        queue->post([done, failure]() mutable { done(failure); });
                    });
}

void SessionSaver::writeAlongside(std::function<void()> write) {
    // The side files answer for their own failures.
    writes_.alongside(std::move(write));
}

std::optional<std::string> SessionSaver::waitForWrites() {
    if (auto failure = writes_.wait()) return exceptionText(failure);
    return std::nullopt;
}

bool SessionSaver::writeNow(const BrowserSnapshot& snapshot, SyncNotice notice) {
    cancelPendingSave();
    auto revision = writer_->nextRevision();
    if (notice == SyncNotice::beforeWriting) hooks_.noteLocalChanges(snapshot);
    // The history files' writes go to the background; the session leaves out only the visits
    // already in them.
    BrowserSnapshot session = snapshot;
    if (auto histories = history_->prepareWrites(session)) writes_.alongside(std::move(histories));
    history_->leaveOutFiledVisits(session);
    bool written = commit(*writer_, session, file_, revision);
    if (notice == SyncNotice::afterWriting) hooks_.noteLocalChanges(snapshot);
    return written;
}

void SessionSaver::eraseProfileData(const Uuid& profileID, Completion done) {
    history_->forget(profileID);
    // After the writes on their way, which could otherwise make the files again.
    writes_.alongside([remove = history_->removal(profileID), queue = &mainQueue_, done = std::move(done)] {
        std::exception_ptr failure;
        try {
            remove();
        } catch (...) {
            failure = std::current_exception();
        }
        queue->post([done, failure] { done(failure); });
    });
}

}  // namespace mirl
