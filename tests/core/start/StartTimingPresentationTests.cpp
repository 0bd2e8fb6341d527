/*
 * Checks the pure functions that turn a timer record, a size or typed text into what the start
 * page's timing cards show. Most checks are tables of input and expected result, and the one
 * moment they need is passed in, so no clock runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/start/StartTimingPresentation.h"

namespace mirl {
namespace {

TEST(StartTimingPresentation, ClockTexts) {
    struct Case {
        double seconds;
        bool up;
        const char* text;
    };
    // Counting up rounds to the next second and counting down cuts off: 3599.2 gives a full hour,
    // 59.9 gives 59. The text stops at 99:59:59, and negative or non-finite input reads as zero.
    const Case cases[] = {
        {0.4, true, "00:01"},
        {3599.2, true, "1:00:00"},
        {59.9, false, "00:59"},
        {0.9, false, "00:00"},
        {100 * 3600, false, "99:59:59"},
        {-5, true, "00:00"},
        {std::numeric_limits<double>::infinity(), false, "00:00"},
        {std::nan(""), true, "00:00"},
        {1500, true, "25:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(startTimeText(c.seconds, c.up), c.text) << c.seconds;
}

TEST(StartTimingPresentation, SizesAndLayouts) {
    EXPECT_DOUBLE_EQ(startClockTextSize(300, 200, "25:00"), 84);
    EXPECT_NEAR(startClockTextSize(200, 200, "1:00:00"), 200 / 4.2, 1e-9);
    EXPECT_DOUBLE_EQ(startClockTextSize(40, 40, "25:00"), 28);
    // Either side alone makes the layout small: a width below 120 or a height below 110. Exactly
    // 120 by 110 is not small.
    EXPECT_TRUE(startTimingSmallLayout(119, 200));
    EXPECT_TRUE(startTimingSmallLayout(200, 109));
    EXPECT_FALSE(startTimingSmallLayout(120, 110));
}

TEST(StartTimingPresentation, MinutesAsTyped) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    };
    // Blanks around the number and a plus sign are accepted, and the value must lie from 1 to
    // 1440, a full day. Twenty digits are refused rather than overflowing.
    const Case cases[] = {
        {" 30 ", 30},
        {"+30", 30},
        {"\n1440\t", 1440},
        {"1", 1},
        {"0", std::nullopt},
        {"1441", std::nullopt},
        {"1,440", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"3 0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsedStartMinutes(c.text), c.minutes) << c.text;
    StartCountdown ninety;
    // 90 seconds, shown as whole minutes with the rest cut off.
    ninety.setDuration(1.5);
    EXPECT_EQ(startCustomMinutesText(ninety), "1");
}

TEST(StartTimingPresentation, WhatEachStateShows) {
    Date t{1000};
    struct Case {
        const char* what;
        StartTimerRecord record;
        bool stopwatch;
        const char* clock;
        const char* status;
        const char* primary;
        bool reset;
        bool menu;
    };
    StartTimerRecord fresh;
    StartTimerRecord running;
    // Started 60 seconds before `t`, so 1440 of the 1500 seconds remain and the clock shows 24:00.
    // The paused record is a copy of this one, stopped at `t`, and must show the same time.
    running.countdown.start(t.addingSeconds(-60));
    StartTimerRecord paused = running;
    paused.countdown.pause(t);
    StartTimerRecord finished;
    finished.countdown.finish();
    StartTimerRecord watching;
    watching.stopwatch.toggle(t.addingSeconds(-65));
    StartTimerRecord stopped = watching;
    stopped.stopwatch.toggle(t);
    const Case cases[] = {
        {"ready countdown", fresh, false, "25:00", "ready", "start", false, true},
        {"running countdown", running, false, "24:00", "running", "pause", true, false},
        {"paused countdown", paused, false, "24:00", "paused", "start", true, false},
        {"finished countdown", finished, false, "00:00", "time’s up", "again", true, true},
        {"ready stopwatch", fresh, true, "00:00", "ready", "start", false, false},
        {"running stopwatch", watching, true, "01:05", "running", "pause", true, false},
        {"paused stopwatch", stopped, true, "01:05", "paused", "start", true, false},
    };
    for (const auto& c : cases) {
        auto look = startTimingLook(c.record, c.stopwatch, t);
        EXPECT_EQ(look.clock, c.clock) << c.what;
        EXPECT_EQ(look.status, c.status) << c.what;
        EXPECT_EQ(look.primaryTitle, c.primary) << c.what;
        EXPECT_EQ(look.resetEnabled, c.reset) << c.what;
        // The menu column means something only for countdowns; in the stopwatch rows it is a
        // filler.
        if (!c.stopwatch) {
            EXPECT_EQ(look.durationMenuEnabled, c.menu) << c.what;
        }
    }
    auto look = startTimingLook(running, false, t);
    EXPECT_EQ(look.durationLabel, "25m");
    EXPECT_NEAR(look.progress, 60.0 / 1500, 1e-12);
    EXPECT_EQ(look.primaryHelp, "pause");
    // The help text stays "start" here, although the button's title is "again".
    EXPECT_EQ(startTimingLook(finished, false, t).primaryHelp, "start");
}

}  // namespace
}  // namespace mirl
