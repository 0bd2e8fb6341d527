/*
 * Guards the side chat behind one owner prompt that concurrent callers share. unlock() queues its
 * callback and starts a prompt if none is running; finish() or lock() then empties the queue and
 * answers everyone in it. Each lock() draws a new generation id, and finish() ignores a result
 * that carries an older one.
 */
#include "core/ai/SideChatAccess.h"

#include "core/base/Desktop.h"
#include "core/passwords/AuthenticationContext.h"

namespace mirl {

SideChatAccess::SideChatAccess(OwnerAuthentication* owner, Desktop* desktop, std::function<void()> onLock)
    : owner_(owner), onLock_(std::move(onLock)) {
    if (!desktop) return;
    observers_.push_back(desktop->screensDidSleep.connect([this] { lock(); }));
    observers_.push_back(desktop->sessionDidResignActive.connect([this] { lock(); }));
}

SideChatAccess::~SideChatAccess() {
    // The slots capture this, so they must be disconnected before the object is gone.
    for (auto& observer : observers_) observer.disconnect();
    // A prompt still open goes with the lock; its answer finds no one.
    lifetime_.end();
    if (auto context = std::exchange(context_, nullptr)) context->invalidate();
}

void SideChatAccess::unlock(bool required, std::function<void(bool)> done) {
    if (!required || unlocked.get()) return done(true);
    // Read before the push: a queue that already holds someone means a prompt is open, and this
    // caller only waits for its answer.
    const bool running = !waiting_.empty();
    waiting_.push_back(std::move(done));
    if (running) return;
    const Uuid generation = generation_;
    authenticating = true;
    error = std::nullopt;
    // Goes through finish() so that the queue, the flag and the error text are settled as after a
    // real failure.
    if (!owner_) return finish(generation, {OwnerAuthentication::Outcome::failed, {}});
    context_ = std::make_shared<AuthenticationContext>();
    owner_->evaluate(OwnerAuthentication::Purpose::unlockSideChat, reason, context_,
                     lifetime_.guard([generation](SideChatAccess& self, OwnerAuthentication::Result result) {
                         self.finish(generation, result);
                     }));
}

void SideChatAccess::finish(const Uuid& generation, const OwnerAuthentication::Result& result) {
    // An answer from an earlier lock period changes nothing: its callers were answered by lock().
    if (generation != generation_) return;
    const bool success = result.outcome == OwnerAuthentication::Outcome::success;
    if (success) unlocked = true;
    // Other unsuccessful outcomes leave the error empty; their callers just get false.
    if (result.outcome == OwnerAuthentication::Outcome::failed) error = std::string(failureText);
    authenticating = false;
    if (auto context = std::exchange(context_, nullptr)) context->invalidate();
    // The queue is emptied before anyone is called, so a callback that calls unlock() again starts
    // a fresh round instead of changing the list being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& caller : waiting) caller(success);
}

void SideChatAccess::lock() {
    // Changed first, so that a result arriving while the context is invalidated below already
    // counts as outdated.
    generation_ = Uuid::make();
    auto waiting = std::move(waiting_);
    waiting_.clear();
    // Dismisses a prompt that is still open; its answer belongs to the old period.
    if (auto context = std::exchange(context_, nullptr)) context->invalidate();
    authenticating = false;
    unlocked = false;
    error = std::nullopt;
    // Callers hear false only after the state is reset, so they see a locked side chat with no
    // prompt running.
    for (auto& caller : waiting) caller(false);
    if (onLock_) onLock_();
}

}  // namespace mirl
