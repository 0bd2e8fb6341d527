#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "core/base/MainQueue.h"
#include "support/ManualClock.h"

namespace mirl::test {

// A main queue whose tasks run when the test says so, at the times of a ManualClock.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(ManualClock& clock) : clock_(clock) {}

    TaskID post(std::function<void()> task) override;
    TaskID postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override;
    void cancel(TaskID task) override;

    // Runs the first task that is due now; false when none is.
    bool runOne();
    // Runs every task that is due now, including those that the tasks post; returns how many ran.
    std::size_t runUntilIdle();
    // Moves the clock forward, running each task at its due time in order.
    void advance(std::chrono::nanoseconds by);
    std::size_t pendingCount() const;

    // Runs after every post, on the posting thread: lets a test waiting in a toolkit's loop
    // wake up for work that a transfer thread handed back. Set before anything posts.
    std::function<void()> posted;

private:
    using Key = std::tuple<std::chrono::nanoseconds, TaskID>;  // due time, then posting order

    ManualClock& clock_;
    mutable std::mutex mutex_;
    TaskID nextID_ = 1;
    std::map<Key, std::function<void()>> tasks_;
    std::map<TaskID, Key> keys_;
};

}  // namespace mirl::test
