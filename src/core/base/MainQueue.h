#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace mirl {

// The main thread's queue. Model objects live on the main thread; background work hands its
// results back through here, and every timer of the model is a delayed task, so tests can
// run them with a hand-driven clock.
class MainQueue {
public:
    using TaskID = std::uint64_t;

    virtual ~MainQueue() = default;

    // Runs `task` on the main thread soon. Safe to call from any thread.
    virtual TaskID post(std::function<void()> task) = 0;
    // Runs `task` on the main thread once `delay` has passed on the monotonic clock. Safe to
    // call from any thread.
    virtual TaskID postAfter(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
    // Runs `task` on the main thread once the input and the drawing that wait have had their
    // turn: for the next slice of long work, which would otherwise hold every frame back until
    // its last slice. Safe to call from any thread.
    virtual TaskID postAfterDrawing(std::function<void()> task) { return post(std::move(task)); }
    // Drops a task that has not run yet; ids of finished or unknown tasks are ignored.
    virtual void cancel(TaskID task) = 0;
};

}  // namespace mirl
