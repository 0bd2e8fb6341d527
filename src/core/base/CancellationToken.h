#pragma once

#include <atomic>

namespace mirl {

// A flag that the owner of background work sets and the work polls at its own checkpoints.
// Cancelling is advisory: work that already finished still delivers, and the receiver's
// generation check drops it.
class CancellationToken {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace mirl
