#pragma once

#include "core/base/Clock.h"

namespace mirl {

class SystemClock final : public Clock {
public:
    Date now() const override { return Date::fromSystemTime(std::chrono::system_clock::now()); }
    std::chrono::nanoseconds monotonic() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

}  // namespace mirl
