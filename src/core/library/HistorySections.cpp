/*
 * Turns a run of visits, newest first, into nested groups of day, session and address. The run is
 * cut where the day changes, each slice is cut again at long pauses, and the visits of each
 * session are then folded by address. Indices at every level count from the start of the run, not
 * of the slice.
 */
#include "core/library/HistorySections.h"

#include <string_view>
#include <unordered_map>

#include "core/library/HistoryCalendar.h"

namespace mirl {

namespace {

// A session this long or longer groups its addresses through a table; shorter ones compare in
// a plain loop.
constexpr std::size_t tableGroupingSize = 24;

}  // namespace

std::string historySessionText(CalendarDays& days, Date start, Date end) {
    std::string text = days.lowercasedShortTime(start);
    if (end.secondsSince(start) >= 60) text += " – " + days.lowercasedShortTime(end);
    return text;
}

void appendHistorySession(const HistoryRun& run, const std::vector<std::size_t>& indices,
                          std::vector<HistorySessionPlan>& sessions, CalendarDays& days) {
    if (indices.empty()) return;
    HistorySessionPlan session;
    const Visit& newest = *run.visits[indices.front()];
    const Visit& oldest = *run.visits[indices.back()];
    session.id = newest.id;
    session.start = oldest.date;
    session.end = newest.date;
    session.text = historySessionText(days, session.start, session.end);
    // Both branches give the same plan, with summaries in the order of each address's newest
    // visit. Addresses A, B, A at indices 3, 4, 5 become row 3 with repeat 5, and row 4 with none.
    if (indices.size() < tableGroupingSize) {
        for (auto index : indices) {
            const auto& address = run.visits[index]->address;
            bool grouped = false;
            for (auto& summary : session.summaries)
                if (run.visits[summary.row]->address == address) {
                    summary.repeats.push_back(index);
                    grouped = true;
                    break;
                }
            if (!grouped) session.summaries.push_back({index, {}});
        }
    } else {
        // The keys view the visits' own address strings, so no text is copied. The values are
        // positions because pointers into `summaries` would break as it grows.
        std::unordered_map<std::string_view, std::size_t> byAddress;
        byAddress.reserve(indices.size());
        for (auto index : indices) {
            auto [it, added] = byAddress.try_emplace(run.visits[index]->address, session.summaries.size());
            if (added)
                session.summaries.push_back({index, {}});
            else
                session.summaries[it->second].repeats.push_back(index);
        }
    }
    sessions.push_back(std::move(session));
}

std::vector<HistorySessionPlan> planHistorySessions(const HistoryRun& run, std::size_t begin, std::size_t end,
                                                    CalendarDays& days) {
    std::vector<HistorySessionPlan> sessions;
    std::vector<std::size_t> current;
    for (std::size_t i = begin; i < end; ++i) {
        // The pause is measured between neighbouring visits, not from the session's start: visits
        // at 10:50, 10:25 and 10:00 stay one session of 50 minutes.
        if (!current.empty() && run.visits[current.back()]->date.secondsSince(run.visits[i]->date) >= historySessionPause) {
            appendHistorySession(run, current, sessions, days);
            current.clear();
        }
        current.push_back(i);
    }
    // Adds the last session, which no pause closes; an empty range arrives here with no indices
    // and adds nothing.
    appendHistorySession(run, current, sessions, days);
    return sessions;
}

std::vector<HistorySectionPlan> planHistorySections(const HistoryRun& run,
                                                    const std::map<Date, std::string>& dayTitles,
                                                    CalendarDays& days) {
    std::vector<HistorySectionPlan> sections;
    std::size_t begin = 0;
    auto close = [&](std::size_t end) {
        if (end == begin) return;
        HistorySectionPlan section;
        section.day = run.days[begin];
        if (auto title = dayTitles.find(section.day); title != dayTitles.end()) section.title = title->second;
        section.begin = begin;
        section.end = end;
        section.sessions = planHistorySessions(run, begin, end, days);
        sections.push_back(std::move(section));
        begin = end;
    };
    // For days D2, D2, D1 the loop closes indices 0 up to 2 at i = 2, and the call after it closes
    // 2 up to 3. An empty run reaches that call with 0 and gets no section.
    for (std::size_t i = 1; i < run.days.size(); ++i)
        if (run.days[i] != run.days[begin]) close(i);
    close(run.days.size());
    return sections;
}

}  // namespace mirl
