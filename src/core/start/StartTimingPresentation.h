#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/start/StartTimers.h"

namespace mirl {

// What the start page's timer and stopwatch cards show of a record at a moment.
inline constexpr int startTimerPresetMinutes[] = {5, 15, 25, 45, 60};

// "04:59", "1:00:00"; a countdown rounds up, a stopwatch down, within 0 … 99:59:59.
std::string startTimeText(double seconds, bool roundingUp);
// The clock text's size on a section card w × h showing `text`: within 28 … 84.
double startClockTextSize(double width, double height, std::string_view text);
// A card narrower than 120 or lower than 110 points.
bool startTimingSmallLayout(double width, double height);
// Whole minutes 1 … 1440 of a typed text, "+30" and " 30 " included; none otherwise.
std::optional<int> parsedStartMinutes(std::string_view text);

struct StartTimingLook {
    // The shown value in seconds: time left or elapsed.
    double value = 0;
    std::string clock;
    bool running = false;
    bool finished = false;
    // "start", "pause" or "again"; the help text says "start" or "pause".
    std::string primaryTitle;
    std::string primaryHelp;
    std::string status;
    bool resetEnabled = false;
    // Only for the countdown.
    bool durationMenuEnabled = false;
    std::string durationLabel;
    // Elapsed part of the countdown, 0 … 1.
    double progress = 0;

    bool operator==(const StartTimingLook&) const = default;
};

StartTimingLook startTimingLook(const StartTimerRecord& record, bool stopwatch, Date now);
// The custom-duration field's first text: the duration in whole minutes.
std::string startCustomMinutesText(const StartCountdown& countdown);

}  // namespace mirl
