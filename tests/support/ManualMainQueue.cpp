/*
 * Keeps tasks in a map sorted by due time and then ID, with a second map from ID to key so that
 * cancel() can find them. Both maps change together under mutex_. Tasks run outside that lock, so
 * they can post and cancel others.
 */
#include "support/ManualMainQueue.h"

namespace mirl::test {

MainQueue::TaskID ManualMainQueue::post(std::function<void()> task) {
    auto id = postAfter(std::chrono::nanoseconds::zero(), std::move(task));
    // Called after postAfter() has released the lock, so the callback can use the queue.
    if (posted) posted();
    return id;
}

MainQueue::TaskID ManualMainQueue::postAfter(std::chrono::nanoseconds delay, std::function<void()> task) {
    std::lock_guard guard(mutex_);
    TaskID id = nextID_++;
    // A negative delay counts as zero, or the task would sort ahead of ones already due.
    Key key{clock_.monotonic() + std::max(delay, std::chrono::nanoseconds::zero()), id};
    tasks_.emplace(key, std::move(task));
    keys_.emplace(id, key);
    return id;
}

void ManualMainQueue::cancel(TaskID id) {
    std::lock_guard guard(mutex_);
    auto it = keys_.find(id);
    if (it == keys_.end()) return;
    tasks_.erase(it->second);
    keys_.erase(it);
}

bool ManualMainQueue::runOne() {
    std::function<void()> task;
    {
        std::lock_guard guard(mutex_);
        auto it = tasks_.begin();
        if (it == tasks_.end() || std::get<0>(it->first) > clock_.monotonic()) return false;
        task = std::move(it->second);
        keys_.erase(std::get<1>(it->first));
        tasks_.erase(it);
    }
    task();
    return true;
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
}

// From 0 with tasks due at 2 s and 5 s, advancing by 3 s moves the clock to 2, runs that task,
// then goes on to 3; the other task waits.
void ManualMainQueue::advance(std::chrono::nanoseconds by) {
    auto end = clock_.monotonic() + by;
    for (;;) {
        runUntilIdle();
        std::chrono::nanoseconds next;
        {
            std::lock_guard guard(mutex_);
            if (tasks_.empty()) break;
            next = std::get<0>(tasks_.begin()->first);
        }
        if (next > end) break;
        clock_.advance(next - clock_.monotonic());
    }
    if (end > clock_.monotonic()) clock_.advance(end - clock_.monotonic());
    runUntilIdle();
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard guard(mutex_);
    return tasks_.size();
}

}  // namespace mirl::test
