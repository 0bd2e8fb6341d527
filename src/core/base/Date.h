#pragma once

#include <chrono>
#include <compare>

namespace mirl {

// A point in wall-clock time, kept as seconds since 2001-01-01 00:00:00 UTC: the form every
// stored file uses, so a value read and written again is bit-for-bit the same.
struct Date {
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double unixEpochOffset = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixSeconds(double seconds) { return Date{seconds - unixEpochOffset}; }
    static Date fromSystemTime(std::chrono::system_clock::time_point time);
    double unixSeconds() const { return secondsSinceReferenceDate + unixEpochOffset; }
    std::chrono::system_clock::time_point systemTime() const;

    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    double secondsSince(const Date& other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    auto operator<=>(const Date&) const = default;
};

}  // namespace mirl
