/*
 * Keeps one drain task at a time on the background queue, which takes jobs from the front until
 * none is left.
 */
#include "core/base/SerialQueue.h"

namespace mirl {

SerialQueue::SerialQueue(BackgroundQueue& background) : background_(background) {}

void SerialQueue::run(std::function<void()> job) {
    {
        std::lock_guard guard(state_->lock);
        state_->jobs.push_back(std::move(job));
        if (state_->draining) return;
        state_->draining = true;
    }
    background_.run([state = state_] { drain(state); });
}

void SerialQueue::drain(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(state->lock);
            if (state->jobs.empty()) {
                // Cleared under the lock that saw the deque empty, so a job pushed later starts a
                // new drain.
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
    }
}

}  // namespace mirl
