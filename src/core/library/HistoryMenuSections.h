#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/library/HistoryCalendar.h"
#include "core/model/Visit.h"

namespace mirl {

// The visits of a profile as the History menu groups them: the latest pages, today's earlier
// browsing runs, the seven days before today and the weeks before those.
struct HistoryMenuSections {
    static constexpr std::size_t recentLimit = 10;
    static constexpr std::size_t sessionLimit = 8;
    static constexpr std::size_t weekLimit = 12;

    struct Group {
        std::string title;
        // Newest first, repeats kept.
        std::vector<Visit> visits;
        bool operator==(const Group&) const = default;
    };

    // The newest visit of each of the last ten distinct addresses (exact text), newest first.
    std::vector<Visit> recent;
    // Today's other visits in runs: a visit joins the run of the visit just after it when its
    // session matches that visit's, or, having no session, when it came less than 30 minutes
    // before it. The 8 newest runs; the one of `currentSession` is "earlier this session",
    // the others are titled by the time of their newest visit.
    std::vector<Group> sessions;
    // One per day of the seven before today that has visits: "yesterday", else the weekday and
    // date ("Tuesday, Dec 9").
    std::vector<Group> days;
    // One per calendar week before those, the 12 newest: "week of Dec 1".
    std::vector<Group> weeks;

    // Groups the visits (any order; equal dates keep their order) for a menu opened at `now`.
    // A group keeps its visits up to the first visit of its `pagesPerGroup`th address, all that
    // a menu lists of it: a long history's weeks then hold a few dozen copied visits, not
    // thousands.
    HistoryMenuSections(const std::vector<Visit>& visits, const Uuid& currentSession, Date now,
                        const HistoryCalendar& calendar, std::size_t pagesPerGroup = SIZE_MAX);
};

}  // namespace mirl
