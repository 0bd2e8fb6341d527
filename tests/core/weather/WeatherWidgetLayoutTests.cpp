/*
 * Checks the pure functions that turn a widget's size and its weather into a layout, trend points
 * and texts. Tables of sizes stand on either side of the limits, and made-up hours show how many
 * of them are used. Most checks need no shared state; the hour text depends on the default time
 * zone of ICU, which its test sets first.
 */
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include "core/weather/WeatherWidgetLayout.h"

namespace mirl {
namespace {

// Hours one after another, with temperatures that run 10 to 14 and then start over, so the range
// of five or more hours is known in advance.
std::vector<WeatherHour> hoursOf(std::size_t count, std::optional<double> chance = std::nullopt) {
    std::vector<WeatherHour> hours;
    for (std::size_t i = 0; i < count; ++i)
        hours.push_back({Date{3600.0 * static_cast<double>(i)}, static_cast<std::int64_t>(10 + i % 5),
                         MirlIcon::sun, chance});
    return hours;
}

TEST(WeatherWidgetLayout, SizeConditions) {
    // The limits themselves are not small: 120 by 110 passes, and falling below either one is
    // enough. The outer parentheses keep the macro from splitting its argument at the comma in the
    // braces.
    EXPECT_FALSE((WeatherWidgetSize{120, 110}.smallContent()));
    EXPECT_TRUE((WeatherWidgetSize{119.9, 110}.smallContent()));
    EXPECT_TRUE((WeatherWidgetSize{300, 100}.smallContent()));
    EXPECT_TRUE((WeatherWidgetSize{300, 100}.wideRow()));
    EXPECT_TRUE((WeatherWidgetSize{230, 250}.largeContent()));
    EXPECT_TRUE((WeatherWidgetSize{229, 260}.tallList()));
}

TEST(WeatherWidgetLayout, ChoosesByTheContentSize) {
    struct Case {
        const char* what;
        WeatherWidgetSize size;
        std::size_t hours;
        bool wideRow;
        WeatherHoursForm form;
        std::size_t count;
        bool trend;
        double temperatureSize;
        bool conditionLine;
        bool title;
    };
    // The sizes pick the form and the room in it: a list 400 high holds six hours and one 260 high
    // four. A trend needs more than one hour, so the large card with a single hour has none.
    const Case cases[] = {
        {"wide and short", {300, 100}, 24, true, WeatherHoursForm::strip, 3, false, 34, false, true},
        {"wide", {400, 200}, 24, true, WeatherHoursForm::strip, 5, false, 56, true, true},
        {"large", {300, 300}, 24, false, WeatherHoursForm::strip, 6, true, 66, true, true},
        {"large with one hour", {300, 300}, 1, false, WeatherHoursForm::strip, 1, false, 66, true, true},
        {"tall list", {200, 400}, 24, false, WeatherHoursForm::list, 6, false, 54, true, true},
        {"short tall list", {200, 260}, 24, false, WeatherHoursForm::list, 4, false, 54, true, true},
        {"square", {160, 160}, 24, false, WeatherHoursForm::none, 0, false, 160.0 / 3, true, true},
        {"tiny", {100, 60}, 24, false, WeatherHoursForm::none, 0, false, 26.315789473684209, false, false},
    };
    for (const auto& c : cases) {
        auto layout = weatherWidgetLayout(c.size, hoursOf(c.hours), true);
        EXPECT_EQ(layout.wideRow, c.wideRow) << c.what;
        EXPECT_EQ(layout.hours, c.form) << c.what;
        EXPECT_EQ(layout.hourCount, c.count) << c.what;
        EXPECT_EQ(layout.showsTrend, c.trend) << c.what;
        EXPECT_DOUBLE_EQ(layout.temperatureSize, c.temperatureSize) << c.what;
        EXPECT_EQ(layout.showsConditionLine, c.conditionLine) << c.what;
        EXPECT_EQ(layout.showsTitle, c.title) << c.what;
    }
    // With no hours and false as the last argument there is nothing to show, and the layout is the
    // empty card.
    EXPECT_TRUE(weatherWidgetLayout({300, 300}, {}, false).empty);
}

TEST(WeatherWidgetLayout, ThePrecipitationRowNeedsAShownHourAtTenPercent) {
    auto hours = hoursOf(24, 0.05);
    // At this size six hours are shown, so a high chance at index 10 does not bring up the row.
    // Index 2 is shown, and exactly 0.1 is enough.
    hours[10].precipitationChance = 0.5;
    EXPECT_FALSE(weatherWidgetLayout({300, 300}, hours, true).precipitationRow);
    hours[2].precipitationChance = 0.1;
    EXPECT_TRUE(weatherWidgetLayout({300, 300}, hours, true).precipitationRow);
    // 12.5 rounds up to 13. A missing chance gets a dash, so it cannot be read as 0%.
    EXPECT_EQ(precipitationText(0.125), "13%");
    EXPECT_EQ(precipitationText(0.004), "0%");
    EXPECT_EQ(precipitationText(0.4), "40%");
    EXPECT_EQ(precipitationText(std::nullopt), "—");
    EXPECT_EQ(precipitationAccessibleText(0.4), "40 percent chance of precipitation");
    EXPECT_EQ(precipitationAccessibleText(std::nullopt), "precipitation unavailable");
}

TEST(WeatherWidgetLayout, TrendPointsAndTexts) {
    auto flat = hoursOf(3);
    for (auto& h : flat) h.temperature = 7;
    // Equal temperatures have no span to scale by and lie on the bottom line. Four units stay free
    // above and below: 58 - 4 = 54. The points spread over the full width, from 0 to 100.
    auto points = weatherTrendPoints(flat, 100, 58);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (TrendPoint{0, 54}));
    EXPECT_EQ(points[2], (TrendPoint{100, 54}));
    EXPECT_EQ(weatherTrendRange(flat), "7° – 7°");

    auto many = hoursOf(30);
    // Hour 27 is past the 24 drawn points, yet its -5 appears in the range text, which covers the
    // hours it is given.
    many[27].temperature = -5;
    EXPECT_EQ(weatherTrendPoints(many, 230, 58).size(), 24u);
    EXPECT_EQ(weatherTrendRange(many), "-5° – 14°");
    // A single hour has no spacing to divide the width by and sits at x = 0, at 4 + (40 - 8) = 36.
    EXPECT_EQ(weatherTrendPoints(hoursOf(1), 50, 40), (std::vector<TrendPoint>{{0, 4 + 32}}));
    EXPECT_TRUE(weatherTrendPoints({}, 50, 40).empty());
    EXPECT_EQ(weatherTrendHeader(19), "hourly outlook");
    EXPECT_EQ(weatherTrendHeader(20), "next 24 hours");
    EXPECT_EQ(weatherTrendAccessibleLabel(19), "hourly temperature trend");
    EXPECT_EQ(weatherTrendAccessibleLabel(20), "temperature trend over the next 24 hours");
}

TEST(WeatherWidgetLayout, TitlesAndTheEmptyCard) {
    // The published city comes first, then the current location, then the typed city, and the
    // plain word if all are absent.
    EXPECT_EQ(weatherWidgetTitle("Lisbon", true, "Porto"), "Lisbon");
    EXPECT_EQ(weatherWidgetTitle("", true, "Porto"), "current location");
    EXPECT_EQ(weatherWidgetTitle("", false, "Porto"), "Porto");
    EXPECT_EQ(weatherWidgetTitle("", false, ""), "weather");
    // Loading takes precedence over a message left from before.
    EXPECT_EQ(weatherEmptyMessage(true, std::string("x")), "loading weather…");
    EXPECT_EQ(weatherEmptyMessage(false, std::string("x")), "x");
    EXPECT_EQ(weatherEmptyMessage(false, std::nullopt), "your local forecast");
    EXPECT_TRUE(offersChooseLocation(false, "", false));
    EXPECT_FALSE(offersChooseLocation(false, "", true));
    EXPECT_FALSE(offersChooseLocation(true, "", false));
    EXPECT_FALSE(offersChooseLocation(false, "Porto", false));
}

TEST(WeatherWidgetLayout, HoursInTheLocalesOwnForm) {
    // The hour is formatted in the default zone, so it is fixed to UTC, where 54,000 s is 15:00.
    // ICU takes ownership of the zone object.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    Date threePM = Date::fromUnixSeconds(15 * 3600);
    auto american = weatherHourText(threePM, "en_US");
    // Only the digit and the day half are compared, since the kind of space between them depends
    // on the locale data of ICU.
    EXPECT_EQ(american.substr(0, 1), "3");
    EXPECT_NE(american.find("PM"), std::string::npos);
    EXPECT_EQ(weatherHourText(threePM, "de_DE").substr(0, 2), "15");
}

}  // namespace
}  // namespace mirl
