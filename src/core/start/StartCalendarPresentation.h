#pragma once

#include <string>
#include <vector>

#include "core/base/Date.h"

namespace mirl {

// The calendar of the start page's month grid and week strip: a locale (which gives the first
// weekday and the weekday symbols) and a time zone, both ICU names.
struct StartCalendar {
    std::string localeName = "en_US";
    std::string zoneID = "UTC";
};

struct StartCalendarDay {
    // The start of the day.
    Date date;
    int dayOfMonth = 0;
    // In the month of the marked day (the grid's leading and trailing days are not).
    bool inMonth = true;
    bool marked = false;

    bool operator==(const StartCalendarDay&) const = default;
};

// Whole weeks from the first weekday on or before the month's first day to the end of the week
// of its last day.
std::vector<StartCalendarDay> startMonthGridDays(Date date, const StartCalendar& calendar);
std::size_t startMonthGridRows(std::size_t dayCount);
// Day font within 10 … 14 from the width; cell height within 14 … 28 from the height.
double startMonthDayFontSize(double width);
double startMonthCellHeight(double height, std::size_t rows);
// The seven very short stand-alone weekday symbols, from the calendar's first weekday.
std::vector<std::string> startWeekdayInitials(const StartCalendar& calendar);
// The seven days of the week that holds `date`.
std::vector<StartCalendarDay> startWeekStripDays(Date date, const StartCalendar& calendar);
// The weekday symbols the strip shows (narrow), from the first weekday.
std::vector<std::string> startWeekStripInitials(const StartCalendar& calendar);

}  // namespace mirl
