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

// The one system clock, for the services that weren't given another.
inline const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace mirl
