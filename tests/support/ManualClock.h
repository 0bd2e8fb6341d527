#pragma once

#include <mutex>

#include "core/base/Clock.h"

namespace mirl::test {

// A clock that moves only when the test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{800000000.0}) : now_(start) {}

    Date now() const override {
        std::lock_guard guard(mutex_);
        return now_.addingSeconds(std::chrono::duration<double>(monotonic_).count());
    }
    std::chrono::nanoseconds monotonic() const override {
        std::lock_guard guard(mutex_);
        return monotonic_;
    }

    void advance(std::chrono::nanoseconds by) {
        std::lock_guard guard(mutex_);
        monotonic_ += by;
    }
    // Moves wall time alone, as when the user changes the system clock.
    void setWallTime(Date date) {
        std::lock_guard guard(mutex_);
        now_ = date.addingSeconds(-std::chrono::duration<double>(monotonic_).count());
    }

private:
    mutable std::mutex mutex_;
    Date now_;
    std::chrono::nanoseconds monotonic_{0};
};

}  // namespace mirl::test
