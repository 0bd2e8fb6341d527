#pragma once

#include <optional>

#include "core/base/Date.h"
#include "core/base/JsonFwd.h"

namespace mirl {

// A profile's countdown. A running one keeps its end as a wall-clock moment, so it runs on
// while no window shows it and while the program is closed.
struct StartCountdown {
    static constexpr double shortest = 1;
    static constexpr double longest = 86400;

    double duration = 1500;
    // Left while not running; while running, what was left when the run started.
    double remaining = 1500;
    // Present exactly while running.
    std::optional<Date> deadline;
    bool finished = false;

    bool operator==(const StartCountdown&) const = default;

    bool running() const { return deadline.has_value(); }
    bool isDue(Date t) const { return deadline && t >= *deadline; }
    double remainingAt(Date t) const;

    // Runs from what is left, or from the full duration after finishing.
    void start(Date t);
    void pause(Date t);
    void reset();
    // Minutes within 1 s … 24 h; stops a running countdown.
    void setDuration(double minutes);
    void finish();
    // Duration within 1 s … 24 h, what is left within 0 … duration.
    void clampToRange();
};

// A profile's stopwatch; a running one keeps the moment its run began.
struct StartStopwatch {
    double accumulated = 0;
    std::optional<Date> started;

    bool operator==(const StartStopwatch&) const = default;

    bool running() const { return started.has_value(); }
    double elapsedAt(Date t) const;
    void toggle(Date t);
    void reset();
};

struct StartTimerRecord {
    StartCountdown countdown;
    StartStopwatch stopwatch;

    bool operator==(const StartTimerRecord&) const = default;
};

void toJson(JsonWriter& out, const StartCountdown& value);
void fromJson(const JsonIn& in, StartCountdown& out);
void toJson(JsonWriter& out, const StartStopwatch& value);
void fromJson(const JsonIn& in, StartStopwatch& out);
void toJson(JsonWriter& out, const StartTimerRecord& value);
void fromJson(const JsonIn& in, StartTimerRecord& out);

}  // namespace mirl
