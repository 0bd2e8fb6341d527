#pragma once

#include <functional>

namespace mirl {

// Runs slow work (encoding, file and network work, searches) off the main thread. Results go
// back to the main thread through MainQueue; model objects are never touched from a job.
class BackgroundQueue {
public:
    virtual ~BackgroundQueue() = default;
    virtual void run(std::function<void()> job) = 0;
};

}  // namespace mirl
