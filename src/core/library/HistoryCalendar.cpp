/*
 * Works out local days and weeks and formats dates for one time zone and locale, using ICU. The
 * day and week methods share one ICU calendar that each sets anew, and formatters are made on
 * first use and kept. Even a plain query therefore changes shared state, so calls on one
 * CalendarDays must not overlap between threads. A HistoryCalendar is only a pair of names, and a
 * CalendarDays built from it keeps its zone and locale when the system's change.
 */
#include "core/library/HistoryCalendar.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

namespace {

// ICU counts milliseconds since 1970 and Date counts seconds, so 1.5 becomes 1500.0.
UDate udate(Date date) { return date.unixSeconds() * 1000.0; }
Date fromUDate(UDate value) { return Date::fromUnixSeconds(value / 1000.0); }

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// An empty formatter pointer means not made yet. The locale and zone must be set before the first
// formatter is made, because each takes them over at that moment.
struct CalendarDays::Parts {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns;
    std::unique_ptr<icu::DateFormat> dayTitle;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::DateFormat> date;
    std::unique_ptr<icu::DateFormat> weekdayMonthDay;
    std::unique_ptr<icu::DateFormat> monthDay;
    // The lower-cased short times by minute of the day, while the pattern allows it.
    std::optional<bool> timeOfDayOnly;
    // Holds 1,440 slots once `timeOfDayOnly` is true and none otherwise; an empty slot is a minute
    // not formatted so far.
    std::vector<std::optional<std::string>> lowerTimes;

    // A formatter of a skeleton ("EEEEMMMMd") in the locale's pattern for it, made on first use.
    icu::DateFormat& skeleton(std::unique_ptr<icu::DateFormat>& slot, const char* fields) {
        // A filled slot ignores `fields`, so each slot must belong to one skeleton.
        if (slot) return *slot;
        UErrorCode status = U_ZERO_ERROR;
        if (!patterns) patterns.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        icu::UnicodeString pattern(fields);
        if (patterns && U_SUCCESS(status)) {
            auto best = patterns->getBestPattern(icu::UnicodeString(fields), status);
            if (U_SUCCESS(status)) pattern = best;
        }
        // ICU calls do nothing when handed a failed status, so it is cleared here. If no best
        // pattern was found, the skeleton itself serves as the pattern.
        status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        format->setTimeZone(*zone);
        slot = std::move(format);
        return *slot;
    }

    std::string format(icu::DateFormat& formatter, Date date) {
        icu::UnicodeString out;
        formatter.format(udate(date), out);
        return utf8(out);
    }

    // Midnight (or the first moment that exists) of the day `date` falls on, `days` days on.
    std::optional<Date> dayStart(Date date, int days) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(udate(date), status);
        // Adds calendar days, not spans of 24 hours, and does so before the clock fields are
        // cleared. From 31 March 23:30, one day on gives the start of 1 April.
        if (days != 0) calendar->add(UCAL_DATE, days, status);
        calendar->set(UCAL_HOUR_OF_DAY, 0);
        calendar->set(UCAL_MINUTE, 0);
        calendar->set(UCAL_SECOND, 0);
        // Leftover milliseconds would give two moments of one day different starts, and isSameDay
        // may compare starts for equality.
        calendar->set(UCAL_MILLISECOND, 0);
        UDate start = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return fromUDate(start);
    }
};

HistoryCalendar HistoryCalendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    return HistoryCalendar{utf8(id), icu::Locale::getDefault().getName()};
}

void HistoryCalendar::reloadSystemZone() {
    // The C library rereads its zone first, then ICU detects the host's zone afresh instead of
    // reusing its stored default. adoptDefault takes ownership of the detected zone.
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

CalendarDays::CalendarDays(const HistoryCalendar& calendar) : calendar_(calendar), parts_(std::make_unique<Parts>()) {
    parts_->locale = icu::Locale::createFromName(calendar.localeName.c_str());
    parts_->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.zoneID)));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, so it gets a clone; `zone` itself is
    // still needed by the formatters and for offsets.
    parts_->calendar.reset(icu::Calendar::createInstance(parts_->zone->clone(), parts_->locale, status));
    if (U_FAILURE(status) || !parts_->calendar) {
        status = U_ZERO_ERROR;
        parts_->calendar.reset(icu::Calendar::createInstance(parts_->zone->clone(), icu::Locale::getRoot(), status));
    }
}

// Defined where Parts is a complete type, which destroying it requires.
CalendarDays::~CalendarDays() = default;

std::optional<DateInterval> CalendarDays::dayInterval(Date date) {
    auto start = parts_->dayStart(date, 0);
    // The end is the start of the next day, so a day with a clock change is 23 or 25 hours long.
    // The end is exclusive, and a date outside the computed bounds gives none.
    auto end = parts_->dayStart(date, 1);
    if (!start || !end || !(*start <= date && date < *end)) return std::nullopt;
    return DateInterval{*start, *end};
}

Date CalendarDays::startOfDay(Date date) { return parts_->dayStart(date, 0).value_or(date); }

std::optional<DateInterval> CalendarDays::weekInterval(Date date) {
    auto& calendar = *parts_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(udate(date), status);
    int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    int first = calendar.getFirstDayOfWeek(status);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU numbers Sunday 1 to Saturday 7. With weeks starting on Monday (2), Wednesday (4) goes
    // back 2 days and Sunday (1) goes back 6; adding 7 keeps the remainder from being negative.
    int back = (weekday - first + 7) % 7;
    auto start = parts_->dayStart(date, -back);
    if (!start) return std::nullopt;
    auto end = parts_->dayStart(*start, 7);
    if (!end) return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<Date> CalendarDays::addingDays(Date date, int days) {
    UErrorCode status = U_ZERO_ERROR;
    parts_->calendar->setTime(udate(date), status);
    // Keeps the local time of day where it exists, unlike dayStart, which moves to the beginning
    // of the day.
    parts_->calendar->add(UCAL_DATE, days, status);
    UDate moved = parts_->calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(moved);
}

bool CalendarDays::isSameDay(Date a, Date b) {
    auto interval = dayInterval(a);
    // The interval can be none, and then the two day starts are compared instead.
    return interval ? interval->contains(b) : startOfDay(a) == startOfDay(b);
}

std::string CalendarDays::dayTitleBody(Date date) {
    return lowercased(parts_->format(parts_->skeleton(parts_->dayTitle, "EEEEMMMMd"), date));
}

std::string CalendarDays::shortTime(Date date) {
    if (!parts_->time) {
        parts_->time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, parts_->locale));
        parts_->time->setTimeZone(*parts_->zone);
    }
    return parts_->format(*parts_->time, date);
}

std::string CalendarDays::shortDate(Date date) {
    if (!parts_->date) {
        parts_->date.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, parts_->locale));
        parts_->date->setTimeZone(*parts_->zone);
    }
    return parts_->format(*parts_->date, date);
}

namespace {

// Whether a date pattern shows only fields of the time of day to the minute (hours, minutes,
// the day's period): then two moments of the same local minute read the same.
bool showsOnlyTimeOfDay(const icu::UnicodeString& pattern) {
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        // Quoted letters are literal text and do not count as fields. A doubled quote toggles
        // twice and changes nothing. "h:mm a" passes, while "h:mm:ss a" fails on the seconds.
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) &&
                   std::u16string_view(u"hHkKmabB").find(c) == std::u16string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CalendarDays::lowercasedShortTime(Date date) {
    auto made = [&] { return lowercased(shortTime(date)); };
    auto& parts = *parts_;
    if (!parts.timeOfDayOnly) {
        // Called only so that the time formatter exists and its pattern can be read below; the
        // text is dropped.
        shortTime(date);
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(parts.time.get());
        icu::UnicodeString pattern;
        if (simple) simple->toPattern(pattern);
        parts.timeOfDayOnly = simple && showsOnlyTimeOfDay(pattern);
        if (*parts.timeOfDayOnly) parts.lowerTimes.resize(24 * 60);
    }
    const UDate when = udate(date);
    // The bound keeps the conversion to a 64-bit integer in range. Moments beyond it, and patterns
    // showing more than the time of day, are formatted on every call.
    if (!*parts.timeOfDayOnly || !std::isfinite(when) || std::abs(when) > 1e15) return made();
    // The local time as the formatter's calendar finds it: the moment plus the zone's offset then.
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, saving = 0;
    // The false says that `when` is a UTC moment, not local time. The zone's base offset and its
    // daylight saving come back separately, in milliseconds.
    parts.zone->getOffset(when, false, raw, saving, status);
    const std::int64_t offset = static_cast<std::int64_t>(raw) + saving;
    if (U_FAILURE(status)) return made();
    const auto localMinute =
        static_cast<std::int64_t>(std::floor((when + static_cast<double>(offset)) / 60000.0));
    // C++ remainders keep the sign, so minute -1, just before 1970, is brought to 1439, which is
    // 23:59. At an offset of two hours, 01:30 UTC falls into slot 210, which is 03:30.
    const auto minuteOfDay = static_cast<std::size_t>(((localMinute % 1440) + 1440) % 1440);
    auto& slot = parts.lowerTimes[minuteOfDay];
    if (!slot) slot = made();
    return *slot;
}

std::string CalendarDays::weekdayMonthDay(Date date) {
    return parts_->format(parts_->skeleton(parts_->weekdayMonthDay, "EEEEMMMd"), date);
}

std::string CalendarDays::monthDay(Date date) { return parts_->format(parts_->skeleton(parts_->monthDay, "MMMd"), date); }

std::string CalendarDays::lowercased(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    // Lower-casing follows the locale: in Turkish, "I" becomes a dotless "ı".
    unicode.toLower(parts_->locale);
    return utf8(unicode);
}

std::string historyDayTitle(CalendarDays& days, Date day, Date now) {
    std::string prefix;
    if (days.isSameDay(day, now)) {
        prefix = "today — ";
    } else if (auto yesterday = days.addingDays(now, -1); yesterday && days.isSameDay(day, *yesterday)) {
        prefix = "yesterday — ";
    }
    return prefix + days.dayTitleBody(day);
}

// Formats the current moment once and drops the results along with the instance. What remains is
// the locale data ICU has loaded for the process, which later instances can reuse.
void loadCalendarData(const HistoryCalendar& calendar) {
    CalendarDays days(calendar);
    const Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    historyDayTitle(days, now, now);
    days.shortTime(now);
    days.weekdayMonthDay(now);
    days.monthDay(now);
}

}  // namespace mirl
