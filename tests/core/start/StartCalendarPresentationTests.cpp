/*
 * Checks the calendar widget's date arithmetic with fixed UTC days and two locales: en_US starts
 * its weeks on Sunday, de_DE on Monday. The month grid, the weekday headers and the week strip
 * have to agree on that first weekday, or day numbers would stand under the wrong header. Font and
 * cell sizes are checked apart from any date.
 */
#include <gtest/gtest.h>

#include "core/start/StartCalendarPresentation.h"

namespace mirl {
namespace {

// Noon UTC of a calendar day.
Date day(int unixDays) { return Date::fromUnixSeconds(unixDays * 86400.0 + 43200); }
// 2026-02-01 is a Sunday, 2021-02-01 a Monday, 2026-08-01 a Saturday, 2026-10-10 a Saturday.
constexpr int feb2026 = 20485, feb2021 = 18659, aug2026 = 20666, oct10of2026 = 20736;

TEST(StartCalendar, RowsAreWholeWeeksFromTheFirstWeekday) {
    StartCalendar american{"en_US", "UTC"};
    StartCalendar german{"de_DE", "UTC"};
    struct Case {
        const char* what;
        Date date;
        StartCalendar calendar;
        std::size_t rows;
    };
    // August 2026 needs six leading days before its Saturday the 1st, so 6 + 31 = 37 cells round
    // up to six rows.
    const Case cases[] = {
        {"a February that starts on Sunday, Sunday first", day(feb2026 + 9), american, 4},
        {"a February that starts on Monday, Monday first", day(feb2021 + 3), german, 4},
        {"a 31-day month that starts on Saturday, Sunday first", day(aug2026 + 20), american, 6},
    };
    for (const auto& c : cases) {
        auto days = startMonthGridDays(c.date, c.calendar);
        EXPECT_EQ(days.size() % 7, 0u) << c.what;
        EXPECT_EQ(startMonthGridRows(days.size()), c.rows) << c.what;
    }
    auto october = startMonthGridDays(day(oct10of2026), american);
    ASSERT_FALSE(october.empty());
    // The grid starts on the Sunday before October 1st (a Thursday): September 27.
    EXPECT_EQ(october.front().dayOfMonth, 27);
    EXPECT_FALSE(october.front().inMonth);
    // Counting the marks catches a grid that marks nothing, which the checks inside the loop would
    // let through.
    int marked = 0;
    for (const auto& d : october) {
        if (d.marked) {
            ++marked;
            EXPECT_EQ(d.dayOfMonth, 10);
        }
        if (!d.inMonth) {
            EXPECT_FALSE(d.marked);
        }
    }
    EXPECT_EQ(marked, 1);
    auto germanOctober = startMonthGridDays(day(oct10of2026), german);
    EXPECT_EQ(germanOctober.front().dayOfMonth, 28);
}

TEST(StartCalendar, WeekdayHeadersFollowTheFirstWeekday) {
    auto american = startWeekdayInitials({"en_US", "UTC"});
    ASSERT_EQ(american.size(), 7u);
    EXPECT_EQ(american.front(), "Su");
    // The strip uses one letter where the month header uses two, so Saturday and Sunday both read
    // "S".
    auto german = startWeekStripInitials({"de_DE", "UTC"});
    ASSERT_EQ(german.size(), 7u);
    EXPECT_EQ(german.front(), "M");
    EXPECT_EQ(german.back(), "S");
}

TEST(StartCalendar, TheWeekStripOfASundayInAMondayFirstWeek) {
    auto week = startWeekStripDays(day(oct10of2026 + 1), {"de_DE", "UTC"});
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week.front().dayOfMonth, 5);
    EXPECT_TRUE(week.back().marked);
    EXPECT_EQ(week.back().dayOfMonth, 11);
}

TEST(StartCalendar, Sizes) {
    EXPECT_EQ(startMonthDayFontSize(200), 10);
    EXPECT_EQ(startMonthDayFontSize(300), 12);
    EXPECT_EQ(startMonthDayFontSize(400), 14);
    // Heights are held between 14 and 28. In the last case 134 less 22 and four gaps of 3 leaves
    // 100, or 20 for each of five rows.
    EXPECT_EQ(startMonthCellHeight(40, 6), 14);
    EXPECT_EQ(startMonthCellHeight(1000, 4), 28);
    EXPECT_DOUBLE_EQ(startMonthCellHeight(22 + 3 * 4 + 100, 5), 20);
}

}  // namespace
}  // namespace mirl
