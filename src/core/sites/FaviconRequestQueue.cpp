/*
 * Counts the slots in use and keeps a line of waiters, both under one mutex. A free slot implies
 * an empty line, because release hands a slot on instead of freeing it while anyone waits.
 * Callbacks run after the lock is dropped, so they may call back into the queue.
 */
#include "core/sites/FaviconRequestQueue.h"

#include <algorithm>

namespace mirl {

std::optional<Uuid> FaviconRequestQueue::acquire(std::function<void()> granted,
                                                 std::function<void()> cancelled) {
    {
        std::lock_guard guard(lock_);
        if (active_ >= limit_) {
            Uuid id = Uuid::make();
            waiting_.push_back({id, std::move(granted), std::move(cancelled)});
            return id;
        }
        ++active_;
    }
    granted();
    return std::nullopt;
}

void FaviconRequestQueue::release() {
    std::function<void()> granted;
    {
        std::lock_guard guard(lock_);
        if (waiting_.empty()) {
            if (active_ > 0) --active_;
            return;
        }
        // active_ stays unchanged: with a limit of 3, all taken and one waiting, it remains 3
        // while the waiter takes over.
        granted = std::move(waiting_.front().granted);
        waiting_.pop_front();
    }
    granted();
}

void FaviconRequestQueue::cancelWaiter(const Uuid& id) {
    std::function<void()> cancelled;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiter& w) { return w.id == id; });
        if (it == waiting_.end()) return;
        cancelled = std::move(it->cancelled);
        waiting_.erase(it);
    }
    if (cancelled) cancelled();
}

int FaviconRequestQueue::active() const {
    std::lock_guard guard(lock_);
    return active_;
}

std::size_t FaviconRequestQueue::waitingCount() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

}  // namespace mirl
