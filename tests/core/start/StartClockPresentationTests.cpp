/*
 * Checks how one fixed instant becomes the text, layout and hand angles of the clock widget. The
 * locale and the 24-hour choice decide the time string, which is then split into digits and a
 * lowercased day-half marker that may stand before or after them. The width and height of the
 * widget decide which parts appear and how large the digits are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/start/StartClockPresentation.h"

namespace mirl {
namespace {

// 2026-01-15 15:07:09 UTC.
const Date afternoon = Date::fromUnixSeconds(1768489629);

TEST(StartClockPresentation, TheTimeSplitsAtTheLocalesMarker) {
    auto american = startClockTime(afternoon, false, false, "en_US", "UTC");
    EXPECT_EQ(american.time, "3:07");
    EXPECT_EQ(american.marker, "pm");
    EXPECT_FALSE(american.markerLeads);
    // The full text keeps the locale's own capitals; just the split-off marker is lowercased.
    EXPECT_NE(american.full.find("PM"), std::string::npos);

    // Korean writes the marker before the digits, so a split that looked at the end of the text
    // alone would miss it.
    auto korean = startClockTime(afternoon, false, false, "ko_KR", "UTC");
    ASSERT_TRUE(korean.marker);
    EXPECT_TRUE(korean.markerLeads);
    EXPECT_EQ(korean.time, "3:07");

    auto german = startClockTime(afternoon, false, false, "de_DE", "UTC");
    EXPECT_EQ(german.time, "15:07");
    EXPECT_FALSE(german.marker);

    auto forced = startClockTime(afternoon, true, false, "en_US", "UTC");
    EXPECT_EQ(forced.time, "15:07");
    EXPECT_FALSE(forced.marker);
    EXPECT_EQ(startClockTime(afternoon, true, true, "en_US", "UTC").time, "15:07:09");
    // Tokyo is nine hours ahead, so 15:07 UTC is past midnight there, and the hour must read 00
    // rather than 24.
    EXPECT_EQ(startClockTime(afternoon, true, false, "en_GB", "Asia/Tokyo").time, "00:07");
    EXPECT_EQ(startClockTime(afternoon, false, false, "en_GB", "UTC").time.substr(0, 1), "1");
}

TEST(StartClockPresentation, SplittingByTable) {
    struct Case {
        const char* full;
        const char* time;
        std::optional<std::string> marker;
        bool leads;
    };
    const Case cases[] = {
        {"3:07 PM", "3:07", "pm", false},
        {"3:07 pm", "3:07", "pm", false},
        {"AM 9:15", "9:15", "am", true},
        {"15:07", "15:07", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The marker is matched without regard to case: "3:07 pm" splits although the symbol
        // passed in is "PM".
        auto split = splitStartClockTime(c.full, "AM", "PM");
        EXPECT_EQ(split.time, c.time) << c.full;
        EXPECT_EQ(split.marker, c.marker) << c.full;
        EXPECT_EQ(split.markerLeads, c.leads) << c.full;
        EXPECT_EQ(split.full, c.full);
    }
    EXPECT_FALSE(splitStartClockTime("3:07", "", "").marker);
}

TEST(StartClockPresentation, LayoutBySize) {
    struct Case {
        double w, h;
        bool month, week;
    };
    // Height alone does not bring the month: 125 by 400 is tall enough but too narrow.
    const Case cases[] = {
        {300, 100, false, false}, {300, 120, false, true}, {176, 240, true, false}, {125, 400, false, false}};
    for (const auto& c : cases) {
        auto layout = startClockLayout(c.w, c.h);
        EXPECT_EQ(layout.monthShown, c.month) << c.w << "x" << c.h;
        EXPECT_EQ(layout.weekShown, c.week) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(startClockLayout(300, 69).dateShown);
    EXPECT_EQ(startClockLayout(260, 235).dateSize, 15);
    EXPECT_EQ(startClockLayout(100, 100).dateSize, 11);
    StartClockTime time{"3:07 PM", "3:07", "pm", false};
    // Digit size is held between 24 and 88. In between, width 200 is shared by four characters at
    // 0.58 and the marker at 0.9, so 200 / 3.22 is about 62.1.
    EXPECT_EQ(startClockTimeSize(20, 20, time, false), 24);
    EXPECT_EQ(startClockTimeSize(2000, 2000, time, false), 88);
    EXPECT_NEAR(startClockTimeSize(200, 200, time, false), 200 / (4 * 0.58 + 0.9), 1e-9);
    EXPECT_EQ(startClockInterval(true), 1);
    EXPECT_EQ(startClockInterval(false), 30);
}

TEST(StartClockPresentation, DialHands) {
    // Angles are in radians with zero at three o'clock, so twelve is -pi/2. Hour 12 has to wrap to
    // 0, or noon would come out a full turn larger than midnight.
    auto noon = startDialHands(12, 0);
    EXPECT_NEAR(noon.hour, -std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(noon.minute, -std::numbers::pi / 2, 1e-12);
    auto midnight = startDialHands(0, 0);
    EXPECT_NEAR(midnight.hour, -std::numbers::pi / 2, 1e-12);
    // The hour hand moves on with the minutes: at 9:45 it stands three quarters of the way from
    // nine to ten.
    auto quarterToTen = startDialHands(9, 45);
    double nine = 9.0 / 12 * 2 * std::numbers::pi - std::numbers::pi / 2;
    double ten = 10.0 / 12 * 2 * std::numbers::pi - std::numbers::pi / 2;
    EXPECT_NEAR(quarterToTen.hour, nine + 0.75 * (ten - nine), 1e-12);
    EXPECT_NEAR(quarterToTen.minute, std::numbers::pi, 1e-12);
}

TEST(StartClockPresentation, TheDateLine) {
    EXPECT_EQ(startClockDateLine(afternoon, false, "en_US", "UTC"), "thursday, january 15");
    EXPECT_EQ(startClockDateLine(afternoon, true, "en_US", "UTC"), "thu, jan 15");
}

}  // namespace
}  // namespace mirl
