/*
 * Numbers each write with a rising revision and runs it on a serial queue or on the caller's
 * thread, skipping it once a newer one has landed. Both enqueue and writeNow end in
 * State::commitWrite, which records what landed, was tried or failed. Queued jobs share ownership
 * of that State, so they can finish after the writer is gone.
 */
#include "core/base/BackgroundWriter.h"

#include <utility>

namespace mirl {

BackgroundWriter::BackgroundWriter(BackgroundQueue* background) {
    if (background) queue_ = std::make_unique<SerialQueue>(*background);
}

std::exception_ptr BackgroundWriter::State::commitWrite(Revision revision,
                                                        const std::function<void()>& write) {
    // Held across the whole write, so the check below can't go stale before the write ends. `lock`
    // is released meanwhile, so enqueue, idle and behind don't wait for the disk.
    std::lock_guard file(commit);
    {
        std::lock_guard guard(lock);
        // With revision 1 queued and 2 written at once, 1 < 2 drops the first; had 2 failed,
        // landed would still be 0 and 1 would be written.
        if (revision < landed) return nullptr;
    }
    std::exception_ptr failure;
    try {
        write();
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard guard(lock);
    if (revision > tried) tried = revision;
    if (failure) {
        // A second failure in a row leaves untold alone, so one already taken isn't told again.
        if (!failing) untold = failure;
        failing = true;
    } else {
        landed = revision;
        failing = false;
    }
    return failure;
}

void BackgroundWriter::State::end() {
    std::lock_guard guard(lock);
    --running;
    ended.notify_all();
}

BackgroundWriter::Revision BackgroundWriter::enqueue(std::function<void()> write,
                                                     std::function<void(std::exception_ptr)> ended) {
    Revision revision;
    {
        std::lock_guard guard(state_->lock);
        revision = ++state_->reserved;
        ++state_->running;
    }
    auto job = [state = state_, revision, write = std::move(write), ended = std::move(ended)] {
        auto failure = state->commitWrite(revision, write);
        if (ended) ended(failure);
        {
            // Set before end() lowers the count, so a waiter it wakes reads this outcome. A
            // dropped write clears it; writeNow leaves it alone.
            std::lock_guard guard(state->lock);
            state->lastFailure = failure;
        }
        state->end();
    };
    if (queue_)
        queue_->run(std::move(job));
    else
        runAsBackgroundJob(job);
    return revision;
}

BackgroundWriter::Revision BackgroundWriter::writeNow(const std::function<void()>& write) {
    Revision revision;
    {
        std::lock_guard guard(state_->lock);
        revision = ++state_->reserved;
    }
    if (auto failure = state_->commitWrite(revision, write)) std::rethrow_exception(failure);
    return revision;
}

void BackgroundWriter::alongside(std::function<void()> job) {
    {
        std::lock_guard guard(state_->lock);
        ++state_->running;
    }
    auto wrapped = [state = state_, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // A side job answers for its own failures; the writes go on regardless.
        }
        state->end();
    };
    if (queue_)
        queue_->run(std::move(wrapped));
    else
        runAsBackgroundJob(wrapped);
}

bool BackgroundWriter::idle() const {
    std::lock_guard guard(state_->lock);
    return state_->running == 0;
}

bool BackgroundWriter::behind() const {
    std::lock_guard guard(state_->lock);
    return state_->tried < state_->reserved;
}

std::exception_ptr BackgroundWriter::wait() {
    std::unique_lock guard(state_->lock);
    state_->ended.wait(guard, [this] { return state_->running == 0; });
    return state_->lastFailure;
}

std::exception_ptr BackgroundWriter::takeFailure() {
    std::lock_guard guard(state_->lock);
    return std::exchange(state_->untold, nullptr);
}

}  // namespace mirl
