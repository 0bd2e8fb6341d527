#include "core/session/SessionSaver.h"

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

SessionSaver::SessionSaver(std::filesystem::path file, MainQueue& mainQueue, BackgroundQueue& background,
                           Hooks hooks)
    : file_(std::move(file)),
      mainQueue_(mainQueue),
      background_(background),
      hooks_(std::move(hooks)),
      writer_(std::make_shared<SessionWriter>()) {}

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
    auto revision = writer_->nextRevision();
    // Encoding and writing run off the main thread; only the outcome comes back.
    background_.run([snapshot = std::move(*snapshot), revision, writer = writer_, file = file_,
                     queue = &mainQueue_, done = lifetime_.guard([revision](SessionSaver& self,
                                                                            std::optional<std::string> failure) {
                         // A newer save will write the file; only the newest failure is worth reporting.
                         if (failure && self.writer_->currentRevision() == revision)
                             self.hooks_.reportFailure(*failure);
                         self.hooks_.didSave();
                     })]() mutable {
        std::optional<std::string> failure;
        try {
            commit(*writer, snapshot, file, revision);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        queue->post([done = std::move(done), failure]() mutable { done(failure); });
    });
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
