#pragma once

#include <deque>
#include <functional>

#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/MainQueue.h"

namespace mirl::bench {

// Queues that run only when the benchmark says, so main-thread and background work can be
// timed apart. Delayed tasks join the queue at once, or are dropped where a benchmark times no
// timer.
class StepQueue final : public MainQueue {
public:
    explicit StepQueue(bool runsDelayedTasks = true) : runsDelayedTasks_(runsDelayedTasks) {}
    TaskID post(std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return ++last;
    }
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        if (runsDelayedTasks_) return post(std::move(task));
        return ++last;
    }
    void cancel(TaskID) override {}
    std::deque<std::function<void()>> tasks;
    TaskID last = 0;

private:
    bool runsDelayedTasks_;
};

class StepBackground final : public BackgroundQueue {
public:
    std::deque<std::function<void()>> jobs;

protected:
    void start(std::function<void()> job) override { jobs.push_back(std::move(job)); }
};

// A clock that always answers the same moment.
class FixedClock final : public mirl::Clock {
public:
    explicit FixedClock(Date now) : now_(now) {}
    Date now() const override { return now_; }
    std::chrono::nanoseconds monotonic() const override { return {}; }

private:
    Date now_;
};

// A clock whose date stands still while its monotonic time runs as the machine's does, for
// work that measures its own slices.
class RunningClock final : public mirl::Clock {
public:
    explicit RunningClock(Date now) : now_(now) {}
    Date now() const override { return now_; }
    std::chrono::nanoseconds monotonic() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }

private:
    Date now_;
};

}  // namespace mirl::bench
