/*
 * Checks the world clock from stored zone identifiers to the text and sizes on the card, and the
 * calendar card's layout as well. Zones are first resolved to a short list of known ones, which
 * feeds the names, the times and the menu for adding or removing places. The layout functions work
 * from width, height and number of places alone, so their tests probe both sides of a limit with
 * plain numbers. Zone results rely on the time zone data available where the tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>

#include "core/start/StartWorldClock.h"

using namespace mirl;

TEST(StartWorldClock, PlacesResolveToAtMostFourKnownZones) {
    // No stored list means the defaults, but a stored empty list means the user shows no places.
    // Treating the two alike would bring removed places back.
    EXPECT_EQ(resolvedWorldClockZones(std::nullopt), defaultWorldClockZones());
    EXPECT_TRUE(resolvedWorldClockZones(std::vector<std::string>{}).empty());
    // The unknown zone and the repeated Paris are dropped before the limit applies, so they use up
    // no place. Five zones remain, and Sydney, the fifth, is cut.
    EXPECT_EQ(resolvedWorldClockZones(
                  std::vector<std::string>{"Europe/Paris", "Nowhere/Atlantis", "Europe/Paris", "Asia/Tokyo",
                                           "America/New_York", "Africa/Cairo", "Australia/Sydney"}),
              (std::vector<std::string>{"Europe/Paris", "Asia/Tokyo", "America/New_York", "Africa/Cairo"}));
    EXPECT_EQ(resolvedWorldClockZones(std::vector<std::string>{"Etc/UTC", "UTC"}),
              (std::vector<std::string>{"Etc/UTC", "UTC"}))
        << "known zones the menu never offers still show";
}

TEST(StartWorldClock, NamesOfPlaces) {
    struct Case {
        const char* zone;
        const char* city;
        const char* shortName;
    };
    const Case cases[] = {
        {"America/Los_Angeles", "Los Angeles", "LA"},
        {"America/New_York", "New York", "NYC"},
        {"Europe/London", "London", "LDN"},
        {"Asia/Tokyo", "Tokyo", "TYO"},
        {"America/Sao_Paulo", "Sao Paulo", "SAO"},
        {"America/Argentina/Buenos_Aires", "Buenos Aires", "BUE"},
        {"Europe/Paris", "Paris", "PAR"},
        {"UTC", "UTC", "UTC"},
        {"Etc/GMT+5", "GMT+5", "GMT"},
    };
    // The city is the last part of the identifier with underscores as spaces. Its short name is
    // normally the first three letters in capitals, as in "Buenos Aires" to BUE. LA, NYC, LDN and
    // TYO depart from that rule; Tokyo would otherwise read TOK.
    for (const auto& c : cases) {
        EXPECT_EQ(worldClockCityName(c.zone), c.city) << c.zone;
        EXPECT_EQ(worldClockShortName(c.zone), c.shortName) << c.zone;
    }
}

TEST(StartWorldClock, TimesInTheirZones) {
    // 2024-01-15 09:05 UTC.
    const Date date = Date::fromUnixSeconds(1705309500);
    EXPECT_EQ(worldClockTimeText(date, "Europe/London", true), "09:05");
    EXPECT_EQ(worldClockTimeText(date, "Asia/Tokyo", true), "18:05");
    // The checks below look for an English AM mark and English weekday names, so the time locale
    // is set before those texts are made. This setting applies to the whole process.
    std::setlocale(LC_TIME, "C.UTF-8");
    auto twelve = worldClockTimeText(date, "America/Los_Angeles", false);
    EXPECT_NE(twelve.find("1:05"), std::string::npos) << twelve;
    EXPECT_NE(twelve.find("AM"), std::string::npos) << twelve;
    // At 12:05 UTC Tokyo's Monday evening is still Monday; Kiritimati is already on Tuesday.
    const Date noon = date.addingSeconds(3 * 3600);
    // Kiritimati is 14 hours ahead of UTC, so 12:05 on Monday is 02:05 on Tuesday there. Tokyo, 9
    // hours ahead, is at 21:05 on Monday.
    EXPECT_EQ(worldClockWeekdayLine(noon, "Pacific/Kiritimati").substr(0, 3), "Tue");
    EXPECT_EQ(worldClockWeekdayLine(noon, "Asia/Tokyo").substr(0, 3), "Mon");
    EXPECT_NE(worldClockWeekdayLine(noon, "Asia/Tokyo").find(" · "), std::string::npos);
    EXPECT_EQ(worldClockWeekdayLine(noon, "Asia/Tokyo", false), "Mon");
}

TEST(StartWorldClock, TheMenuOffersRegionsUntilFourPlacesShow) {
    const auto& known = knownWorldClockZones();
    ASSERT_FALSE(known.empty());
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    for (const auto& zone : known) {
        EXPECT_NE(zone.find('/'), std::string::npos) << zone;
        // rfind with position 0 can match only at the very start, so this tests for a prefix, not
        // for "Etc/" somewhere inside.
        EXPECT_NE(zone.rfind("Etc/", 0), 0u) << zone;
    }
    auto menu = worldClockMenu(defaultWorldClockZones());
    // The sizes are asserted, not just expected, because the next lines index into these lists.
    // The three removals are the default places.
    ASSERT_EQ(menu.removals.size(), 3u);
    EXPECT_EQ(menu.removals[0].title, "remove Los Angeles");
    ASSERT_EQ(menu.regions.size(), 6u);
    EXPECT_EQ(menu.regions[0].title, "america");
    for (const auto& entry : menu.regions[0].entries) EXPECT_NE(entry.identifier, "America/Los_Angeles");
    // A city inside a country keeps its inner slash; underscores read as spaces.
    std::size_t nested = 0;
    for (const auto& entry : menu.regions[0].entries) {
        EXPECT_EQ(entry.title.find('_'), std::string::npos) << entry.identifier;
        if (std::count(entry.identifier.begin(), entry.identifier.end(), '/') == 2) {
            ++nested;
            EXPECT_NE(entry.title.find('/'), std::string::npos) << entry.identifier;
        }
    }
    // Without this count, the slash check above would pass unnoticed if the region held no
    // identifier with two slashes.
    EXPECT_GT(nested, 0u);
    auto four = addingWorldClockZone(defaultWorldClockZones(), "Europe/Paris");
    EXPECT_TRUE(worldClockMenu(four).regions.empty());
    EXPECT_EQ(removingWorldClockZone(defaultWorldClockZones(), "Asia/Tokyo"),
              (std::vector<std::string>{"America/Los_Angeles", "Europe/London"}));
    // With no place shown there is nothing to remove, but the six regions must still be offered,
    // or the user could not add a first place.
    auto none = worldClockMenu({});
    EXPECT_TRUE(none.removals.empty());
    EXPECT_EQ(none.regions.size(), 6u);
}

TEST(StartWorldClock, LayoutFollowsTheSpace) {
    struct Case {
        double width, height;
        std::size_t places;
        bool stacked, dial, compact, shortNames;
    };
    const Case cases[] = {
        {229, 72, 1, true, false, false, false},    {230, 72, 1, false, false, false, false},
        {300, 65, 1, false, true, false, false},    {299, 65, 1, false, false, false, false},
        {300, 64.9, 1, false, false, false, false}, {100, 90, 3, false, false, true, true},
    };
    // The pairs sit on the limits: a single place stacks at 229 wide but not at 230, and the dial
    // needs both 300 across and 65 down. Three places at 100 wide become compact with short names
    // instead of stacking.
    for (const auto& c : cases) {
        auto layout = worldClockLayout(c.width, c.height, c.places, false);
        EXPECT_EQ(layout.stacked, c.stacked) << c.width << "x" << c.height;
        EXPECT_EQ(layout.showsDial, c.dial) << c.width << "x" << c.height;
        EXPECT_EQ(layout.compact, c.compact) << c.width << "x" << c.height;
        EXPECT_EQ(layout.shortNames, c.shortNames) << c.width << "x" << c.height;
    }
    // Three rows of 50 take 150 of the 178 points, leaving 28 beside them. At a height of 124 the
    // header is dropped although it was asked for.
    auto header = worldClockLayout(178, 178, 3, true);
    EXPECT_TRUE(header.showsHeader);
    EXPECT_DOUBLE_EQ(header.rowHeight, 50);
    EXPECT_DOUBLE_EQ(header.timeSize, 17.8);
    EXPECT_FALSE(worldClockLayout(178, 124, 3, true).showsHeader);
    // Zero places must still give a usable size, and the time stops at 32 however large the area
    // is.
    EXPECT_DOUBLE_EQ(worldClockLayout(1000, 1000, 0, false).timeSize, 32);
}

TEST(StartWorldClock, RowTextSizesFollowTheSpace) {
    struct Case {
        double width, height;
        std::size_t places;
        double nameSize;
        bool weekday, zone;
        double weekdaySize, partSpacing;
    };
    const Case cases[] = {
        // A square card's content: compact rows, names at 10, no weekday.
        {146, 118, 3, 10, false, false, 10, 5},
        // A small card's content: the names follow the time, the weekday without its zone.
        {340, 118, 3, 0.56 * 17.7, true, true, 10, 12},
        {279, 118, 3, 0.56 * 17.7, true, false, 10, 12},
        // A big time: the name stops at 16, the weekday grows to 11.
        {728, 336, 1, 16, true, true, 11, 12},
    };
    // In the small card the time is 17.7, so the name is 0.56 × 17.7, about 9.9. In the last case
    // 0.56 × 32 would be 17.92, hence the stop at 16. The name is compared with a tolerance
    // because that product is not exact in floating point.
    for (const auto& c : cases) {
        auto layout = worldClockLayout(c.width, c.height, c.places, false);
        EXPECT_NEAR(layout.nameSize, c.nameSize, 1e-9) << c.width << "x" << c.height;
        EXPECT_EQ(layout.showsWeekday, c.weekday) << c.width << "x" << c.height;
        EXPECT_EQ(layout.weekdayShowsZone, c.zone) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.weekdaySize, c.weekdaySize) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.partSpacing, c.partSpacing) << c.width << "x" << c.height;
    }
    auto stacked = worldClockLayout(104, 300, 1, false);
    EXPECT_TRUE(stacked.stacked);
    EXPECT_DOUBLE_EQ(stacked.stackedTimeSize, 20);
    EXPECT_DOUBLE_EQ(stacked.timeMinimumScale, 0.7);
    // At 400 wide a single place is no longer stacked, yet the stacked size is still filled in and
    // reaches 32. The smallest scale changes with the form: 0.7 stacked, 0.75 in a row.
    EXPECT_DOUBLE_EQ(worldClockLayout(400, 300, 1, false).stackedTimeSize, 32);
    EXPECT_DOUBLE_EQ(worldClockLayout(400, 300, 1, false).timeMinimumScale, 0.75);
}

TEST(StartWorldClock, TimesShrinkToFitThenStop) {
    struct Case {
        double natural, available, expected;
    };
    const Case cases[] = {
        {50, 60, 20},            // fits: unchanged
        {80, 60, 15},            // shrinks to fit
        {100, 60, 15},           // stops at three quarters; the rest is cut
        {0, 60, 20},             // nothing to measure
        {80, -4, 15},            // no room at all
        {80, std::nan(""), 20},  // unknown room
    };
    // The factor is available over natural, held between 0.75 and 1. 60 / 80 is exactly 0.75 and
    // gives 15; 60 / 100 would give 12 but is held at 15. A natural width of 0 or an unknown room
    // leaves the size at 20, so neither a division by zero nor NaN reaches the text.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(shrunkTextSize(20, c.natural, c.available, 0.75), c.expected)
            << c.natural << " in " << c.available;
}

TEST(StartWorldClock, CalendarLayoutByItsSpace) {
    using D = StartWeekLayout::Detail;
    struct Case {
        double w, h;
        D detail;
        double title;
        double grid;
        bool top;
    };
    const Case cases[] = {
        {125, 240, D::weekStrip, 26, 0, false},   {126, 235, D::monthGrid, 26, 189, false},
        {260, 235, D::monthGrid, 36, 179, false}, {300, 300, D::monthGrid, 36, 244, true},
        {119, 400, D::weekday, 20, 0, true},      {400, 109, D::weekday, 20, 0, false},
    };
    // The month grid gets what the title and 20 more points leave: 235 − 26 − 20 = 189, and 300 −
    // 36 − 20 = 244. At 125 wide the grid gives way to the week strip, and either a narrow or a
    // low card falls back to the weekday. Without a month grid its height is 0.
    for (const auto& c : cases) {
        auto layout = startWeekLayout(c.w, c.h);
        EXPECT_EQ(layout.detail, c.detail) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(layout.titleSize, c.title) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(layout.monthGridHeight, c.grid) << c.w << "x" << c.h;
        EXPECT_EQ(layout.topAligned, c.top) << c.w << "x" << c.h;
    }
}
