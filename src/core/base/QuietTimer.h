#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/MainQueue.h"

namespace mirl {

// Tells when a stream of events has paused: `elapsed` runs once no `restart` came for `pause`.
// For wheels and toolkits that never say when a scroll is over. Nothing runs after the timer
// is gone.
class QuietTimer {
public:
    QuietTimer(MainQueue& queue, std::chrono::nanoseconds pause, std::function<void()> elapsed)
        : queue_(queue), pause_(pause), elapsed_(std::move(elapsed)) {}
    ~QuietTimer() { cancel(); }
    QuietTimer(const QuietTimer&) = delete;
    QuietTimer& operator=(const QuietTimer&) = delete;

    // An event came: the wait starts again.
    void restart() {
        cancel();
        task_ = queue_.postAfter(pause_, [this] {
            task_.reset();
            if (elapsed_) elapsed_();
        });
    }
    void cancel() {
        if (task_) queue_.cancel(*task_);
        task_.reset();
    }
    bool pending() const { return task_.has_value(); }

private:
    MainQueue& queue_;
    std::chrono::nanoseconds pause_;
    std::function<void()> elapsed_;
    std::optional<MainQueue::TaskID> task_;
};

}  // namespace mirl
