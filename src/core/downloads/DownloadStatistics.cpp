/*
 * Turns raw byte counts into download figures and writes those figures as text. A started clock
 * keeps a sliding window of samples, and each sample produces new figures from the previous ones.
 * Stopping returns figures without a rate, whose elapsed time the next start picks up, so the
 * caller has to keep what it gets back.
 */
#include "core/downloads/DownloadStatistics.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "core/base/GLibHandle.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

constexpr double longestDuration = 315'360'000;  // ten years of 365 days
constexpr double rateWindowSeconds = 4;
constexpr double shortestRateSpan = 0.5;

}  // namespace

std::optional<double> DownloadStatistics::remainingSeconds() const {
    // Written as a negated comparison so that a NaN rate is turned away too. With 1000 of 5000
    // bytes at 2000 per second the result is 2.
    if (!totalBytes || receivedBytes >= *totalBytes || !bytesPerSecond || !(*bytesPerSecond > 0))
        return std::nullopt;
    double seconds = static_cast<double>(*totalBytes - receivedBytes) / *bytesPerSecond;
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

std::string DownloadStatistics::transferText() const {
    std::string text = byteCountText(receivedBytes);
    if (totalBytes) return text + " of " + byteCountText(*totalBytes);
    return text + " · total size unknown";
}

std::string DownloadStatistics::speedText() const {
    if (!bytesPerSecond) return "calculating speed…";
    // std::clamp passes NaN through, and casting NaN or an oversized double to an integer is
    // undefined, hence both guards.
    double rate = std::isnan(*bytesPerSecond) ? 0 : std::clamp(*bytesPerSecond, 0.0, std::ldexp(1.0, 62));
    return byteCountText(static_cast<std::int64_t>(rate)) + "/s";
}

void toJson(JsonWriter& out, const DownloadStatistics& value) {
    out.beginObject();
    putMember(out, "receivedBytes", value.receivedBytes);
    putOptional(out, "totalBytes", value.totalBytes);
    putMember(out, "elapsed", value.elapsed);
    putOptional(out, "bytesPerSecond", value.bytesPerSecond);
    out.endObject();
}

void fromJson(const JsonIn& in, DownloadStatistics& out) {
    in.requireObject();
    out.receivedBytes = in.get<std::int64_t>("receivedBytes");
    out.totalBytes = in.getOptional<std::int64_t>("totalBytes");
    out.elapsed = in.get<double>("elapsed");
    out.bytesPerSecond = in.getOptional<double>("bytesPerSecond");
}

std::string byteCountText(std::int64_t bytes) {
    // A negative count cast to unsigned would read as an enormous size.
    return GCharHandle(g_format_size(static_cast<guint64>(std::max<std::int64_t>(bytes, 0)))).get();
}

std::string durationText(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    // Clamping comes before the cast so the value fits. 60.2 becomes 61, written "1m 1s"; 7325
    // becomes "2h 2m", its 5 seconds dropped.
    auto whole = static_cast<std::int64_t>(std::clamp(std::ceil(seconds), 0.0, longestDuration));
    if (whole < 60) return std::to_string(whole) + "s";
    if (whole < 3600) return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
    return std::to_string(whole / 3600) + "h " + std::to_string(whole % 3600 / 60) + "m";
}

void DownloadTransferClock::start(const DownloadStatistics& statistics, double now) {
    if (started) return;
    started = now;
    previousElapsed = statistics.elapsed;
    // The window opens with the bytes already there, so they don't count as speed.
    samples = {{now, statistics.receivedBytes}};
}

DownloadStatistics DownloadTransferClock::sample(const DownloadStatistics& current, std::int64_t received,
                                                 std::int64_t expected, double now) {
    if (!started) return current;
    DownloadStatistics next;
    next.receivedBytes = std::max<std::int64_t>(received, 0);
    next.totalBytes = current.totalBytes;
    // With a known total of 5000, 4000 expected and 5200 received, the total becomes 5200.
    if (expected > 0) next.totalBytes = std::max({current.totalBytes.value_or(0), expected, next.receivedBytes});
    next.elapsed = previousElapsed + std::max(now - *started, 0.0);

    // A counter that went backwards starts the window again.
    if (!samples.empty() && received < samples.back().bytes) {
        samples = {{now, next.receivedBytes}};
    } else {
        // The oldest sample goes only once the second is four seconds old. With samples each
        // second from 0 to 6, those at 0 and 1 go and the window spans 2 to 6.
        samples.push_back({now, next.receivedBytes});
        while (samples.size() > 2 && samples[1].time <= now - rateWindowSeconds) samples.erase(samples.begin());
    }
    // The minimum span also keeps the division away from zero.
    if (!samples.empty() && now - samples.front().time >= shortestRateSpan) {
        auto gained = std::max<std::int64_t>(next.receivedBytes - samples.front().bytes, 0);
        next.bytesPerSecond = static_cast<double>(gained) / (now - samples.front().time);
    }
    return next;
}

DownloadStatistics DownloadTransferClock::stop(const DownloadStatistics& current, double now) {
    DownloadStatistics next = current;
    if (started) next.elapsed = previousElapsed + std::max(now - *started, 0.0);
    started.reset();
    samples.clear();
    next.bytesPerSecond.reset();
    return next;
}

}  // namespace mirl
