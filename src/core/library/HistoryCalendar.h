#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/Date.h"

namespace mirl {

// The calendar in which the history is cut into days and weeks and its dates are written: a
// time zone and a locale (which also gives the first day of the week). A plain value, safe to
// hand to another thread; the work is done by a CalendarDays made from it.
struct HistoryCalendar {
    // An ICU zone id ("Europe/Berlin") and locale name ("de_DE").
    std::string zoneID;
    std::string localeName;

    // The process's zone and locale now.
    static HistoryCalendar current();
    // Reads the system's zone again, after the desktop said it changed; later current()
    // calls give the new zone.
    static void reloadSystemZone();

    bool operator==(const HistoryCalendar&) const = default;
};

// One day or one week: from its start up to, not including, its end.
struct DateInterval {
    Date start;
    Date end;
    bool contains(Date date) const { return date >= start && date < end; }
    bool operator==(const DateInterval&) const = default;
};

// Day arithmetic and date texts in one calendar. Not for sharing between threads: each worker
// and each main-thread user makes its own.
class CalendarDays {
public:
    explicit CalendarDays(const HistoryCalendar& calendar);
    ~CalendarDays();
    CalendarDays(const CalendarDays&) = delete;
    CalendarDays& operator=(const CalendarDays&) = delete;

    const HistoryCalendar& calendar() const { return calendar_; }

    // The day that holds the date; a date at a day's end belongs to the next day.
    std::optional<DateInterval> dayInterval(Date date);
    Date startOfDay(Date date);
    // The calendar week (from the locale's first weekday) that holds the date.
    std::optional<DateInterval> weekInterval(Date date);
    // The date `days` calendar days later (earlier when negative), same wall time.
    std::optional<Date> addingDays(Date date, int days);
    bool isSameDay(Date a, Date b);

    // The wide weekday, wide month and day of the month in the locale's order, lower-cased
    // ("monday, march 3").
    std::string dayTitleBody(Date date);
    // The time of day in the locale's short style ("9:41 AM").
    std::string shortTime(Date date);
    // The date in the locale's short numeric style ("12/9/26").
    std::string shortDate(Date date);
    // The wide weekday, abbreviated month and day number ("Tuesday, Dec 9").
    std::string weekdayMonthDay(Date date);
    // The abbreviated month and day number ("Dec 1").
    std::string monthDay(Date date);
    // Lower-cased by the locale's rules.
    std::string lowercased(const std::string& text);
    // lowercased(shortTime(date)), made once per time of day where the locale's short time
    // shows nothing but the time of day.
    std::string lowercasedShortTime(Date date);

private:
    struct Parts;
    HistoryCalendar calendar_;
    std::unique_ptr<Parts> parts_;
};

// The history page's title of a day: "today — " or "yesterday — " when the day is `now`'s day
// or the one before, then the lower-cased dayTitleBody().
std::string historyDayTitle(CalendarDays& days, Date day, Date now);

// Loads the locale's calendar and date-pattern data, which the process keeps: the first load
// takes a few hundred milliseconds, which the first history page or menu would otherwise wait for.
void loadCalendarData(const HistoryCalendar& calendar);

}  // namespace mirl
