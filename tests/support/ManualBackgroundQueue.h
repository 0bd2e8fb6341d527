#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "core/base/BackgroundQueue.h"

namespace mirl::test {

// Background jobs wait until the test runs them, on the test's thread, so orderings between
// background work and the main queue can be set up exactly. With `runsAtOnce`, jobs run as
// soon as they are given.
class ManualBackgroundQueue final : public BackgroundQueue {
public:
    // Runs the waiting jobs (and those they give) in order; returns how many ran.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (runNext()) ++ran;
        return ran;
    }

    bool runNext() {
        std::function<void()> job;
        {
            std::lock_guard guard(mutex_);
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }

    std::size_t pendingCount() const {
        std::lock_guard guard(mutex_);
        return jobs_.size();
    }

    bool runsAtOnce = false;

protected:
    void start(std::function<void()> job) override {
        if (runsAtOnce) {
            job();
            return;
        }
        std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace mirl::test
