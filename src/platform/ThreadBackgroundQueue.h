#pragma once

#include <glib.h>

#include "core/base/BackgroundQueue.h"
#include "platform/GLibHandle.h"

namespace mirl {

// A small pool of worker threads; jobs start in the order they were given. The queue's end
// waits for the jobs already given.
class ThreadBackgroundQueue final : public BackgroundQueue {
public:
    explicit ThreadBackgroundQueue(int threads = 4);

protected:
    void start(std::function<void()> job) override;

private:
    static void finish(GThreadPool* pool) { g_thread_pool_free(pool, FALSE, TRUE); }
    GLibHandle<GThreadPool, finish> pool_;
};

}  // namespace mirl
