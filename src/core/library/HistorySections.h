#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Visit.h"

namespace mirl {

class CalendarDays;

// How a run of visits in history order is grouped for the history page: by day, and inside a
// day by browsing session (a pause of 30 minutes or more starts a new one), with the visits of
// one address inside a session shown once. The plan names visits by their index in the run, so
// a worker can make it without the page's row objects.

inline constexpr double historySessionPause = 1800;

// One address of a session: its newest visit, then the session's older visits of it.
struct HistorySummaryPlan {
    std::size_t row = 0;
    std::vector<std::size_t> repeats;
    bool operator==(const HistorySummaryPlan&) const = default;
};

struct HistorySessionPlan {
    // The id of the session's newest visit.
    Uuid id;
    // The dates of its oldest and newest visits.
    Date start;
    Date end;
    // The session header: the start time, and " – " and the end time when a minute or more
    // lies between them, lower-cased.
    std::string text;
    std::vector<HistorySummaryPlan> summaries;
    bool operator==(const HistorySessionPlan&) const = default;
};

struct HistorySectionPlan {
    Date day;
    // The day's title, or empty when none was made for it.
    std::string title;
    // The section's visits: indices `begin` up to `end` of the run.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<HistorySessionPlan> sessions;
    bool operator==(const HistorySectionPlan&) const = default;
};

// The visits of a run in history order with their days: pointers into storage that outlives
// the planning.
struct HistoryRun {
    std::vector<const Visit*> visits;
    std::vector<Date> days;
};

// The session header text of a session from `start` to `end`.
std::string historySessionText(CalendarDays& days, Date start, Date end);

// Appends the session of the run's visits `indices` (newest first); none for no visits.
void appendHistorySession(const HistoryRun& run, const std::vector<std::size_t>& indices,
                          std::vector<HistorySessionPlan>& sessions, CalendarDays& days);

// The sessions of the visits `begin` up to `end` of the run (one day's, newest first).
std::vector<HistorySessionPlan> planHistorySessions(const HistoryRun& run, std::size_t begin, std::size_t end,
                                                    CalendarDays& days);

// Sections of the run by comparing the days of neighbouring visits.
std::vector<HistorySectionPlan> planHistorySections(const HistoryRun& run,
                                                    const std::map<Date, std::string>& dayTitles,
                                                    CalendarDays& days);

}  // namespace mirl
