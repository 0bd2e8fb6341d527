#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/base/BackgroundQueue.h"

namespace mirl {

// Runs jobs one after the other, in the order given, on the threads of a background queue: the
// state a service keeps off the main thread is then touched by one job at a time. Jobs already
// given still run after the queue is gone, so they hold what they use.
class SerialQueue {
public:
    explicit SerialQueue(BackgroundQueue& background);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void run(std::function<void()> job);

private:
    struct State {
        std::mutex lock;
        std::deque<std::function<void()>> jobs;
        bool draining = false;
    };
    static void drain(const std::shared_ptr<State>& state);

    BackgroundQueue& background_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mirl
