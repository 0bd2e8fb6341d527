#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/BackgroundQueue.h"

namespace mirl::test {

// Background jobs on real threads, started in the order given and run side by side, as the
// program's own pool runs them. The end of the queue waits for every job given.
class ThreadPoolQueue final : public BackgroundQueue {
public:
    explicit ThreadPoolQueue(int threads = 4) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~ThreadPoolQueue() override {
        {
            std::lock_guard guard(mutex_);
            ending_ = true;
        }
        given_.notify_all();
        for (auto& worker : workers_) worker.join();
    }
    ThreadPoolQueue(const ThreadPoolQueue&) = delete;
    ThreadPoolQueue& operator=(const ThreadPoolQueue&) = delete;

protected:
    void start(std::function<void()> job) override {
        {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
        }
        given_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(mutex_);
                given_.wait(guard, [this] { return ending_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable given_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace mirl::test
