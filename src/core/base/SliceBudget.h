#pragma once

#include <chrono>
#include <cstddef>

#include "core/base/Clock.h"

namespace mirl {

// What one main-thread slice of long work may do: at most `steps` steps, and no more once
// `allowance` has passed on the clock since the slice began. The clock is read every `interval`
// steps, so a slice on a slow or busy machine does less instead of lasting longer; a clock that
// does not move (in tests) leaves the step count alone to decide.
class SliceBudget {
public:
    SliceBudget(const Clock& clock, std::chrono::nanoseconds allowance, std::size_t steps,
                std::size_t interval = 32)
        : clock_(clock), deadline_(clock.monotonic() + allowance), left_(steps), interval_(interval) {}

    // Takes `count` steps; false once the slice has used up its steps or its time.
    bool spend(std::size_t count = 1) {
        if (spent_) return false;
        left_ = count >= left_ ? 0 : left_ - count;
        sinceCheck_ += count;
        if (left_ == 0) spent_ = true;
        if (!spent_ && sinceCheck_ >= interval_) {
            sinceCheck_ = 0;
            spent_ = clock_.monotonic() >= deadline_;
        }
        return !spent_;
    }
    bool spent() const { return spent_; }

private:
    const Clock& clock_;
    std::chrono::nanoseconds deadline_;
    std::size_t left_;
    std::size_t interval_;
    std::size_t sinceCheck_ = 0;
    bool spent_ = false;
};

}  // namespace mirl
