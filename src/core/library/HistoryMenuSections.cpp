#include "core/library/HistoryMenuSections.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

#include "core/library/HistorySections.h"

namespace mirl {

HistoryMenuSections::HistoryMenuSections(const std::vector<Visit>& visits, const Uuid& currentSession,
                                         Date now, const HistoryCalendar& calendar, std::size_t pagesPerGroup) {
    std::vector<const Visit*> sorted;
    sorted.reserve(visits.size());
    for (const auto& visit : visits) sorted.push_back(&visit);
    auto newerFirst = [](const Visit* a, const Visit* b) { return a->date > b->date; };
    // A history is kept newest first: sorting is needed only for a list from elsewhere.
    if (!std::is_sorted(sorted.begin(), sorted.end(), newerFirst))
        std::stable_sort(sorted.begin(), sorted.end(), newerFirst);

    std::unordered_set<std::string_view> seen;
    // At most ten: looked through, not hashed, for each visit a group reads.
    std::vector<Uuid> recentIDs;
    for (const auto* visit : sorted) {
        if (recent.size() == recentLimit) break;
        if (!seen.insert(visit->address).second) continue;
        recent.push_back(*visit);
        recentIDs.push_back(visit->id);
    }
    auto isRecent = [&](const Visit* visit) {
        return std::find(recentIDs.begin(), recentIDs.end(), visit->id) != recentIDs.end();
    };
    // The first of the sorted visits, from `from` on, older than `date`: the visits of a day or
    // a week are found by their dates alone, not read one by one.
    auto olderThan = [&](std::vector<const Visit*>::const_iterator from, Date date) {
        return std::partition_point(from, sorted.cend(), [&](const Visit* v) { return !(v->date < date); });
    };

    CalendarDays calendarDays(calendar);
    Date today = calendarDays.startOfDay(now);
    Date weekBoundary = calendarDays.addingDays(today, -7).value_or(today);

    // The addresses of the group being filled; once it has all a menu lists, the rest of its
    // visits are skipped to where the group ends.
    std::unordered_set<std::string_view> groupPages;
    auto keep = [&](Group& group, const Visit& visit) {
        if (groupPages.size() == pagesPerGroup) return;
        groupPages.insert(visit.address);
        group.visits.push_back(visit);
    };
    const Visit* later = nullptr;
    for (const auto* visit : sorted) {
        if (visit->date < today) break;
        if (isRecent(visit)) continue;
        bool continues = false;
        if (later) {
            continues = visit->sessionID ? later->sessionID == visit->sessionID
                                         : later->date.secondsSince(visit->date) < historySessionPause;
        }
        if (!continues) {
            if (sessions.size() == sessionLimit) break;
            std::string title = visit->sessionID == currentSession ? "earlier this session"
                                                                   : calendarDays.shortTime(visit->date);
            sessions.push_back({std::move(title), {}});
            groupPages.clear();
        }
        keep(sessions.back(), *visit);
        later = visit;
    }

    // The calendar is asked once per day and once per week, not once per visit: a long history
    // holds tens of thousands of visits, and the menu is made again after every page load.
    auto yesterday = calendarDays.addingDays(now, -1);
    std::optional<Date> currentDay;
    std::optional<DateInterval> lastDay;
    auto weeksBegin = olderThan(sorted.cbegin(), weekBoundary);
    for (auto at = olderThan(sorted.cbegin(), today); at < weeksBegin; ++at) {
        const auto* visit = *at;
        if (isRecent(visit)) continue;
        if (!lastDay || !lastDay->contains(visit->date)) lastDay = calendarDays.dayInterval(visit->date);
        Date day = lastDay ? lastDay->start : calendarDays.startOfDay(visit->date);
        if (day != currentDay) {
            currentDay = day;
            bool isYesterday = yesterday && calendarDays.isSameDay(day, *yesterday);
            days.push_back({isYesterday ? "yesterday" : calendarDays.weekdayMonthDay(day), {}});
            groupPages.clear();
        }
        keep(days.back(), *visit);
        if (groupPages.size() == pagesPerGroup && lastDay) at = std::min(olderThan(at, lastDay->start), weeksBegin) - 1;
    }

    std::optional<Date> currentWeek;
    std::optional<DateInterval> lastWeek;
    for (auto at = weeksBegin; at < sorted.cend(); ++at) {
        const auto* visit = *at;
        if (isRecent(visit)) continue;
        if (!lastWeek || !lastWeek->contains(visit->date)) lastWeek = calendarDays.weekInterval(visit->date);
        Date week = lastWeek ? lastWeek->start : calendarDays.startOfDay(visit->date);
        if (week != currentWeek) {
            if (weeks.size() == weekLimit) break;
            currentWeek = week;
            weeks.push_back({"week of " + calendarDays.monthDay(week), {}});
            groupPages.clear();
        }
        keep(weeks.back(), *visit);
        if (groupPages.size() == pagesPerGroup && lastWeek) at = olderThan(at, lastWeek->start) - 1;
    }
}

}  // namespace mirl
