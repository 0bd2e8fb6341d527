/*
 * Does the arithmetic of the countdown and the stopwatch and maps both to and from JSON. The
 * methods are handed the moment instead of reading a clock; a run is held as one date, the end for
 * a countdown and the beginning for a stopwatch, and becomes seconds when it is asked for or
 * stopped. One field list per type serves both writing and reading.
 */
#include "core/start/StartTimers.h"

#include <algorithm>

#include "core/base/Json.h"

namespace mirl {

double StartCountdown::remainingAt(Date t) const {
    // A deadline five seconds past gives 0, not -5; the countdown still counts as running until
    // finish() or pause() clears the deadline.
    return deadline ? std::max(0.0, deadline->secondsSince(t)) : remaining;
}

void StartCountdown::start(Date t) {
    // Starting again during a run would set the deadline anew from the old `remaining` and give
    // the elapsed time back.
    if (running()) return;
    if (finished || remaining <= 0) remaining = duration;
    finished = false;
    deadline = t.addingSeconds(remaining);
}

void StartCountdown::pause(Date t) {
    if (!running()) return;
    remaining = std::max(0.0, deadline->secondsSince(t));
    deadline.reset();
    // Pausing at or after the deadline ends in the same state as finish().
    finished = remaining <= 0;
}

void StartCountdown::reset() {
    deadline.reset();
    remaining = duration;
    finished = false;
}

void StartCountdown::setDuration(double minutes) {
    // 0.5 minutes gives 30 s; 2000 minutes, 120000 s, is cut to 86400.
    duration = std::clamp(minutes * 60, shortest, longest);
    reset();
}

void StartCountdown::finish() {
    deadline.reset();
    remaining = 0;
    finished = true;
}

void StartCountdown::clampToRange() {
    // The duration comes first because it bounds what is left: 100000 with 90000 left becomes
    // 86400 for both.
    duration = std::min(std::max(duration, shortest), longest);
    remaining = std::min(std::max(remaining, 0.0), duration);
}

double StartStopwatch::elapsedAt(Date t) const {
    return started ? accumulated + std::max(0.0, t.secondsSince(*started)) : accumulated;
}

void StartStopwatch::toggle(Date t) {
    if (!started) {
        started = t;
        return;
    }
    // A clock set back to before the start adds nothing instead of shrinking the total.
    accumulated += std::max(0.0, t.secondsSince(*started));
    started.reset();
}

void StartStopwatch::reset() {
    accumulated = 0;
    started.reset();
}

constexpr auto countdownFields = [](auto& field, auto& countdown) {
    field("duration", countdown.duration);
    field("remaining", countdown.remaining);
    field("deadline", countdown.deadline);
    field("finished", countdown.finished);
};
constexpr auto stopwatchFields = [](auto& field, auto& stopwatch) {
    field("accumulated", stopwatch.accumulated);
    field("started", stopwatch.started);
};
constexpr auto recordFields = [](auto& field, auto& record) {
    field("countdown", record.countdown);
    field("stopwatch", record.stopwatch);
};

void toJson(JsonWriter& out, const StartCountdown& value) { writeFields(out, value, countdownFields); }
void fromJson(const JsonIn& in, StartCountdown& out) { readFields(in, out, countdownFields); }
void toJson(JsonWriter& out, const StartStopwatch& value) { writeFields(out, value, stopwatchFields); }
void fromJson(const JsonIn& in, StartStopwatch& out) { readFields(in, out, stopwatchFields); }
void toJson(JsonWriter& out, const StartTimerRecord& value) { writeFields(out, value, recordFields); }
void fromJson(const JsonIn& in, StartTimerRecord& out) { readFields(in, out, recordFields); }

}  // namespace mirl
