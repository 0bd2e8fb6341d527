/*
 * Turns a timer record and a moment into the texts, flags and progress a card shows, and reads the
 * minutes a user types. startTimingLook takes the value from the record's own arithmetic and
 * formats it with startTimeText; the record is not changed, so a running card needs a new look for
 * each moment it shows.
 */
#include "core/start/StartTimingPresentation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/Text.h"

namespace mirl {

std::string startTimeText(double seconds, bool roundingUp) {
    // Infinity and NaN become 0 before the clamp, since converting them to an integer would be
    // undefined.
    double value = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 359'999.0) : 0;
    // With 0.4 s a countdown still shows 00:01, a stopwatch 00:00. Rounding precedes the choice of
    // form, so 3599.2 rounded up reads 1:00:00.
    auto s = static_cast<long long>(roundingUp ? std::ceil(value) : std::floor(value));
    char text[32];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

double startClockTextSize(double width, double height, std::string_view text) {
    double characters = static_cast<double>(std::max<std::size_t>(text.size(), 1));
    // The smaller of the height and width limits wins: on 240 × 200, "04:59" gets min(84, 240 / 3)
    // = 80, while "1:00:00" gets about 57.
    return std::clamp(std::min(0.42 * height, width / (0.6 * characters)), 28.0, 84.0);
}

bool startTimingSmallLayout(double width, double height) { return width < 120 || height < 110; }

std::optional<int> parsedStartMinutes(std::string_view text) {
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    // from_chars takes no leading plus, so one is removed here; "++5" still fails.
    if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
    if (trimmed.empty()) return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Characters left over refuse the whole text, so "15m" and "1.5" give none, as does a number
    // too large for the type.
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    if (value < 1 || value > 1440) return std::nullopt;
    return static_cast<int>(value);
}

StartTimingLook startTimingLook(const StartTimerRecord& record, bool stopwatch, Date now) {
    StartTimingLook look;
    if (stopwatch) {
        const auto& watch = record.stopwatch;
        look.value = watch.elapsedAt(now);
        look.running = watch.running();
        look.clock = startTimeText(look.value, false);
        look.status = look.running ? "running" : look.value > 0 ? "paused" : "ready";
        look.resetEnabled = !(look.value == 0 && !look.running);
    } else {
        const auto& countdown = record.countdown;
        look.value = countdown.remainingAt(now);
        look.running = countdown.running();
        look.finished = countdown.finished;
        look.clock = startTimeText(look.value, true);
        // Finished is tested first because a finished countdown has 0 left and would otherwise
        // read as paused.
        look.status = look.finished                     ? "time’s up"
                      : look.running                    ? "running"
                      : countdown.duration > look.value ? "paused"
                                                        : "ready";
        look.resetEnabled = look.running || look.finished || countdown.duration != look.value;
        // 1500 s with 600 left locks the duration menu, as setDuration() would discard the paused
        // run. A finished countdown also has less left than its duration but keeps the menu open.
        bool pausedPartWay = countdown.duration > countdown.remaining && !countdown.finished;
        look.durationMenuEnabled = !look.running && !pausedPartWay;
        // Whole minutes, cut down: 90 s reads "1m".
        look.durationLabel = std::to_string(static_cast<long long>(countdown.duration / 60)) + "m";
        // 600 s left of 1500 gives 1 - 0.4 = 0.6.
        look.progress =
            countdown.duration > 0 ? std::clamp(1 - look.value / countdown.duration, 0.0, 1.0) : 0;
    }
    look.primaryTitle = look.running ? "pause" : look.finished ? "again" : "start";
    look.primaryHelp = look.running ? "pause" : "start";
    return look;
}

std::string startCustomMinutesText(const StartCountdown& countdown) {
    return std::to_string(static_cast<long long>(countdown.duration / 60));
}

}  // namespace mirl
