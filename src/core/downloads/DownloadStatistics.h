#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// The figures of one download: how much has arrived of how much, for how long, how fast.
struct DownloadStatistics {
    std::int64_t receivedBytes = 0;
    // Absent while unknown; once known it only grows.
    std::optional<std::int64_t> totalBytes;
    // Seconds of transfer summed over every running period; pauses and waits don't count.
    double elapsed = 0;
    // The rate over the sample window; absent while the window is shorter than half a second
    // and whenever the transfer is not running.
    std::optional<double> bytesPerSecond;

    bool operator==(const DownloadStatistics&) const = default;

    // Seconds still needed at the current rate; none while the total or a positive rate is
    // unknown, once everything arrived, or when the figure is not finite.
    std::optional<double> remainingSeconds() const;
    // "1.2 MB of 3.4 MB", or "1.2 MB · total size unknown".
    std::string transferText() const;
    // "300.0 kB/s", or "calculating speed…" while the rate is unknown.
    std::string speedText() const;
};

void toJson(JsonWriter& out, const DownloadStatistics& value);
void fromJson(const JsonIn& in, DownloadStatistics& out);

// A byte count as the desktop writes file sizes; a negative count reads as 0.
std::string byteCountText(std::int64_t bytes);

// "59s", "1m 1s", "2h 2m": seconds rounded up, held within 0 … ten years, not-finite as 0.
std::string durationText(double seconds);

// Turns raw byte counts into elapsed time and a rate over the last four seconds or so. Times
// are monotonic seconds; the clock lives only in memory.
struct DownloadTransferClock {
    struct Sample {
        double time = 0;
        std::int64_t bytes = 0;
        bool operator==(const Sample&) const = default;
    };

    // When the current running period began; none while stopped.
    std::optional<double> started;
    // Seconds brought in from earlier running periods.
    double previousElapsed = 0;
    // The rate window, oldest first.
    std::vector<Sample> samples;

    bool operator==(const DownloadTransferClock&) const = default;

    bool isRunning() const { return started.has_value(); }
    // Starts a stopped clock at `now`, carrying the figures' elapsed time and received bytes;
    // a running clock stays as it is.
    void start(const DownloadStatistics& statistics, double now);
    // The figures after a sample of `received` bytes of `expected` (0 or less: unknown) at
    // `now`; a stopped clock returns `current` unchanged.
    DownloadStatistics sample(const DownloadStatistics& current, std::int64_t received, std::int64_t expected,
                              double now);
    // Stops the clock: the figures with the elapsed time of the period added (when it ran)
    // and no rate.
    DownloadStatistics stop(const DownloadStatistics& current, double now);
};

}  // namespace mirl
