#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/base/Uuid.h"

namespace mirl {

// Limits how many favicon fetches run at once: at most `limit`, the others wait first come,
// first served. A slot given back passes straight to the oldest waiter. Safe from any thread;
// callbacks run outside the queue's lock.
class FaviconRequestQueue {
public:
    explicit FaviconRequestQueue(int limit = 3) : limit_(limit) {}

    // Takes a slot: `granted` runs at once when one is free (none is returned then), else when
    // a slot is handed over; the returned id names the wait. `cancelled` runs instead when the
    // wait is cancelled.
    std::optional<Uuid> acquire(std::function<void()> granted, std::function<void()> cancelled);
    // Gives a slot back: to the oldest waiter, or to the pool when nobody waits. Each granted
    // slot is given back exactly once.
    void release();
    // Ends the wait with that id through its `cancelled`; nothing when it no longer waits (a
    // slot handed over first stays with its holder, who gives it back).
    void cancelWaiter(const Uuid& id);

    int active() const;
    std::size_t waitingCount() const;

private:
    struct Waiter {
        Uuid id;
        std::function<void()> granted;
        std::function<void()> cancelled;
    };

    const int limit_;
    mutable std::mutex lock_;
    int active_ = 0;
    std::deque<Waiter> waiting_;
};

}  // namespace mirl
