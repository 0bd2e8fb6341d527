#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Date.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/library/HistoryCalendar.h"
#include "core/library/HistorySections.h"
#include "core/library/PackedVisits.h"
#include "core/model/Visit.h"

namespace mirl {

class BackgroundQueue;

// History order: newest first; visits of the same date by the text of their ids (which orders
// as their bytes do), smaller first.
bool precedesInHistory(const Visit& a, const Visit& b);
void sortIntoHistoryOrder(std::vector<Visit>& visits);
// The indices of the packed visits in history order: unpacked in that order they need no sort,
// which would move every visit's strings many times.
std::vector<std::size_t> historyOrder(const PackedVisits& visits);

// How often long work on visits looks at its cancellation flag.
inline constexpr std::size_t historyCancellationInterval = 128;

// A history sorted and cut into days, ready for the history page.
struct HistoryPrepared {
    // The visits in history order, and the start of each one's day.
    std::vector<Visit> visits;
    std::vector<Date> days;
    std::map<Date, std::string> dayTitles;
    // One range of indices per day, in order, without gaps.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> groups;
    std::vector<Uuid> ordered;
    // The days' sessions, made here so the page only has to put rows into them.
    std::vector<HistorySectionPlan> sections;
};

// Days of visits in history order by one cached day interval: the calendar is asked again only
// for a visit outside the current day.
class HistoryDayFinder {
public:
    explicit HistoryDayFinder(CalendarDays& days) : days_(days) {}
    Date day(Date date);

private:
    CalendarDays& days_;
    std::optional<DateInterval> interval_;
};

// Sorts and cuts the visits; none when `cancelled` is set at one of the checks (before and
// after the sort, and every 128 visits). `now` decides which days are today and yesterday.
std::optional<HistoryPrepared> prepareHistory(std::vector<Visit> visits, const HistoryCalendar& calendar, Date now,
                                              const CancellationToken& cancelled);
// The same for visits already in history order.
std::optional<HistoryPrepared> prepareSortedHistory(std::vector<Visit> visits,
                                                    const HistoryCalendar& calendar, Date now,
                                                    const CancellationToken& cancelled);
// What the worker does with a packed history: unpacks it in history order and prepares it.
std::optional<HistoryPrepared> preparePackedHistory(const PackedVisits& visits,
                                                    const HistoryCalendar& calendar, Date now,
                                                    const CancellationToken& cancelled);

// Prepares long histories away from the main thread, one at a time in the order asked.
class HistoryPreparationWorker {
public:
    using Done = std::function<void(std::optional<HistoryPrepared>)>;

    explicit HistoryPreparationWorker(BackgroundQueue& background);

    // Runs preparePackedHistory() on the worker's queue, and gives the result to `done` there.
    void prepare(std::shared_ptr<const PackedVisits> visits, HistoryCalendar calendar, Date now,
                 std::shared_ptr<const CancellationToken> cancelled, Done done);

private:
    SerialQueue queue_;
};

}  // namespace mirl
