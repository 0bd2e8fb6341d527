/*
 * Converts between the system clock and Date through whole microseconds since 1970.
 */
#include "core/base/Date.h"

namespace mirl {

Date Date::fromSystemTime(std::chrono::system_clock::time_point time) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(micros) / 1e6);
}

std::chrono::system_clock::time_point Date::systemTime() const {
    // The cast cuts toward zero, so a remainder below one microsecond is dropped.
    auto micros = static_cast<long long>(unixSeconds() * 1e6);
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
}

}  // namespace mirl
