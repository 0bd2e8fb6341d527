#pragma once

#include <chrono>

#include "core/base/Date.h"

namespace mirl {

// Wall time for records and a monotonic time for measuring intervals.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Time since an arbitrary fixed start; never goes back.
    virtual std::chrono::nanoseconds monotonic() const = 0;
};

}  // namespace mirl
