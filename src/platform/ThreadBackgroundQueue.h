#pragma once

#include <glib.h>

#include "core/base/BackgroundQueue.h"

namespace mirl {

// A small pool of worker threads; jobs start in the order they were given.
class ThreadBackgroundQueue final : public BackgroundQueue {
public:
    explicit ThreadBackgroundQueue(int threads = 4);
    // Waits for the jobs already given.
    ~ThreadBackgroundQueue() override;

    void run(std::function<void()> job) override;

private:
    GThreadPool* pool_;
};

}  // namespace mirl
