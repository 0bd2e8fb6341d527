#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/base/MainQueue.h"

namespace mirl::test {

// A main queue that the test drains by waiting for the tasks that transfer threads post.
// Delays are not honoured: a delayed task is posted at once.
class WaitingMainQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
        return ++lastID_;
    }
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        return post(std::move(task));
    }
    void cancel(TaskID) override {}

    // Runs the next posted task; false when none arrives within a generous bound, so a broken
    // transfer fails the test instead of hanging it.
    bool runNext() {
        std::function<void()> task;
        {
            std::unique_lock guard(mutex_);
            if (!posted_.wait_for(guard, std::chrono::seconds(30), [&] { return !tasks_.empty(); }))
                return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }
    // Runs tasks as they come until `done` holds; false when one does not come in time.
    bool runUntil(const std::function<bool()>& done) {
        while (!done())
            if (!runNext()) return false;
        return true;
    }
    std::size_t pending() {
        std::lock_guard guard(mutex_);
        return tasks_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    TaskID lastID_ = 0;
};

}  // namespace mirl::test
