#include "core/library/HistoryMenuSections.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

#include "core/library/HistorySections.h"

namespace mirl {

HistoryMenuSections::HistoryMenuSections(const std::vector<Visit>& visits, const Uuid& currentSession, Date now,
                                         const HistoryCalendar& calendar) {
    std::vector<const Visit*> sorted;
    sorted.reserve(visits.size());
    for (const auto& visit : visits) sorted.push_back(&visit);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Visit* a, const Visit* b) { return a->date > b->date; });

    std::unordered_set<std::string_view> seen;
    std::unordered_set<Uuid> recentIDs;
    for (const auto* visit : sorted) {
        if (recent.size() == recentLimit) break;
        if (!seen.insert(visit->address).second) continue;
        recent.push_back(*visit);
        recentIDs.insert(visit->id);
    }
    std::vector<const Visit*> remaining;
    for (const auto* visit : sorted)
        if (!recentIDs.count(visit->id)) remaining.push_back(visit);

    CalendarDays calendarDays(calendar);
    Date today = calendarDays.startOfDay(now);
    Date weekBoundary = calendarDays.addingDays(today, -7).value_or(today);

    for (const auto* visit : remaining) {
        if (visit->date < today) break;
        bool continues = false;
        if (!sessions.empty()) {
            const Visit& later = sessions.back().visits.back();
            continues = visit->sessionID ? later.sessionID == visit->sessionID
                                         : later.date.secondsSince(visit->date) < historySessionPause;
        }
        if (!continues) {
            if (sessions.size() == sessionLimit) break;
            std::string title = visit->sessionID == currentSession ? "earlier this session" : calendarDays.shortTime(visit->date);
            sessions.push_back({std::move(title), {}});
        }
        sessions.back().visits.push_back(*visit);
    }

    auto yesterday = calendarDays.addingDays(now, -1);
    std::optional<Date> currentDay;
    for (const auto* visit : remaining) {
        if (visit->date >= today || visit->date < weekBoundary) continue;
        Date day = calendarDays.startOfDay(visit->date);
        if (day != currentDay) {
            currentDay = day;
            bool isYesterday = yesterday && calendarDays.isSameDay(day, *yesterday);
            days.push_back({isYesterday ? "yesterday" : calendarDays.weekdayMonthDay(day), {}});
        }
        days.back().visits.push_back(*visit);
    }

    std::optional<Date> currentWeek;
    for (const auto* visit : remaining) {
        if (visit->date >= weekBoundary) continue;
        auto interval = calendarDays.weekInterval(visit->date);
        Date week = interval ? interval->start : calendarDays.startOfDay(visit->date);
        if (week != currentWeek) {
            if (weeks.size() == weekLimit) break;
            currentWeek = week;
            weeks.push_back({"week of " + calendarDays.monthDay(week), {}});
        }
        weeks.back().visits.push_back(*visit);
    }
}

}  // namespace mirl
