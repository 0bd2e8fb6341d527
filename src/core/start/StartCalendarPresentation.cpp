/*
 * Lays out the days of a month grid and a week strip with ICU calendars, along with the weekday
 * symbols and sizes that go with them. Both layouts follow one path: build a calendar, move it to
 * the start of the given day, remember that day's year, month and number, step back to the week's
 * first day, then walk forward a day at a time. The calendar is changed in place by each helper,
 * so the remembered values must be read before it moves. A calendar that can't be made gives an
 * empty list.
 */
#include "core/start/StartCalendarPresentation.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirl {

namespace {

// The calendar takes ownership of the time zone passed to it, so the zone is not freed here.
// Callers must check for null.
std::unique_ptr<icu::Calendar> makeCalendar(const StartCalendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.zoneID)),
        icu::Locale(calendar.localeName.c_str()), status));
    if (U_FAILURE(status)) return nullptr;
    return made;
}

// ICU counts milliseconds since 1970 where Date gives seconds, hence the factor of 1000 both ways.
UDate udate(Date date) { return date.unixSeconds() * 1000.0; }
Date fromUDate(UDate value) { return Date::fromUnixSeconds(value / 1000.0); }

// The calendar set to the start of the day that holds `date`.
bool toDayStart(icu::Calendar& calendar, Date date) {
    // ICU calls do nothing once the status holds a failure, so the single check at the end covers
    // the whole sequence. set() only notes the new fields; getTime() makes the calendar work out
    // the new moment and report a bad one.
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(udate(date), status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    calendar.getTime(status);
    return U_SUCCESS(status);
}

// Back to the first weekday on or before the calendar's day.
void toWeekStart(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    // ICU numbers Sunday 1 to Saturday 7. With Monday (2) first, a Wednesday goes back (4 - 2 + 7)
    // % 7 = 2 days and a Sunday (1 - 2 + 7) % 7 = 6; adding 7 keeps the remainder from going
    // negative.
    int back = (weekday - static_cast<int>(calendar.getFirstDayOfWeek(status)) + 7) % 7;
    calendar.add(UCAL_DATE, -back, status);
}

StartCalendarDay dayAt(icu::Calendar& calendar, int markedYear, int markedMonth, int markedDay) {
    UErrorCode status = U_ZERO_ERROR;
    StartCalendarDay day;
    day.date = fromUDate(calendar.getTime(status));
    day.dayOfMonth = calendar.get(UCAL_DATE, status);
    int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    int month = calendar.get(UCAL_MONTH, status);
    // The month is compared as well as the day number, since a grid can show the 1st of two months
    // and only one of them may be marked.
    day.inMonth = year == markedYear && month == markedMonth;
    day.marked = day.inMonth && day.dayOfMonth == markedDay;
    return day;
}

std::vector<std::string> weekdaySymbols(const StartCalendar& calendar,
                                        icu::DateFormatSymbols::DtWidthType width) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(calendar.localeName.c_str());
    icu::DateFormatSymbols symbols(locale, status);
    auto made = makeCalendar(calendar);
    if (U_FAILURE(status) || !made) return out;
    int32_t count = 0;
    // ICU's list has an empty first entry: Sunday is at 1.
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, width);
    int first = static_cast<int>(made->getFirstDayOfWeek(status));
    for (int i = 0; i < 7; ++i) {
        // Turns the loop count into ICU's 1 to 7, wrapping after Saturday: with Monday first, i =
        // 0 gives 2 and i = 6 gives 1, Sunday.
        int index = (first - 1 + i) % 7 + 1;
        std::string name;
        // A symbol missing from ICU's list becomes an empty string, so the columns after it keep
        // their places.
        if (index < count) names[index].toUTF8String(name);
        out.push_back(name);
    }
    return out;
}

}  // namespace

std::vector<StartCalendarDay> startMonthGridDays(Date date, const StartCalendar& calendar) {
    auto cal = makeCalendar(calendar);
    if (!cal || !toDayStart(*cal, date)) return {};
    UErrorCode status = U_ZERO_ERROR;
    int year = cal->get(UCAL_EXTENDED_YEAR, status);
    int month = cal->get(UCAL_MONTH, status);
    int marked = cal->get(UCAL_DATE, status);
    int length = cal->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status)) return {};
    // From the week start of the first day to the week end of the last.
    cal->set(UCAL_DATE, 1);
    toWeekStart(*cal);
    int leading = 0;
    {
        // Counts the days shown before the 1st on a copy, so that the calendar itself stays at the
        // grid's first day for the loop below. The bound of 7 ends the count even if ICU fails.
        auto probe = std::unique_ptr<icu::Calendar>(cal->clone());
        while (probe->get(UCAL_MONTH, status) != month && leading < 7) {
            probe->add(UCAL_DATE, 1, status);
            ++leading;
        }
    }
    int total = leading + length;
    // Rounds up to whole weeks: 6 leading days and 31 in the month make 37, so 42 cells; 28 days
    // with none leading stay at 28.
    total = (total + 6) / 7 * 7;
    std::vector<StartCalendarDay> days;
    for (int i = 0; i < total; ++i) {
        days.push_back(dayAt(*cal, year, month, marked));
        cal->add(UCAL_DATE, 1, status);
        if (U_FAILURE(status)) return {};
    }
    return days;
}

// An empty grid still counts as one row, which keeps the result usable as a divisor.
std::size_t startMonthGridRows(std::size_t dayCount) { return dayCount < 7 ? 1 : dayCount / 7; }

double startMonthDayFontSize(double width) { return std::clamp(width / 25, 10.0, 14.0); }

// Takes 22 and then 3 for each row after the first off the height, and shares out the rest: 157
// with 6 rows gives (157 - 22 - 15) / 6 = 20.
double startMonthCellHeight(double height, std::size_t rows) {
    double r = static_cast<double>(std::max<std::size_t>(rows, 1));
    return std::clamp((height - 22 - 3 * (r - 1)) / r, 14.0, 28.0);
}

std::vector<std::string> startWeekdayInitials(const StartCalendar& calendar) {
    return weekdaySymbols(calendar, icu::DateFormatSymbols::SHORT);
}

std::vector<std::string> startWeekStripInitials(const StartCalendar& calendar) {
    return weekdaySymbols(calendar, icu::DateFormatSymbols::NARROW);
}

std::vector<StartCalendarDay> startWeekStripDays(Date date, const StartCalendar& calendar) {
    auto cal = makeCalendar(calendar);
    if (!cal || !toDayStart(*cal, date)) return {};
    UErrorCode status = U_ZERO_ERROR;
    int year = cal->get(UCAL_EXTENDED_YEAR, status);
    int month = cal->get(UCAL_MONTH, status);
    int marked = cal->get(UCAL_DATE, status);
    toWeekStart(*cal);
    std::vector<StartCalendarDay> days;
    for (int i = 0; i < 7; ++i) {
        // dayAt has already used the true month to settle the mark, so setting inMonth afterwards
        // can't mark a second day.
        auto day = dayAt(*cal, year, month, marked);
        // The strip dims nothing: only the marked day stands out.
        day.inMonth = true;
        days.push_back(day);
        cal->add(UCAL_DATE, 1, status);
    }
    return days;
}

}  // namespace mirl
