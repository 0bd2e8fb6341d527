/*
 * Sorts visits newest first, cuts them into days and plans the sessions of each day. A packed
 * history is ordered through small keys and then unpacked once in that order; a plain one is
 * sorted in place. Both paths meet in prepareSortedHistory(), which makes one pass for the days
 * and a second for the sections. The worker runs the packed path on its serial queue and hands the
 * result to the callback there.
 */
#include "core/library/HistoryPreparation.h"

#include <algorithm>
#include <cstdint>

namespace mirl {

bool precedesInHistory(const Visit& a, const Visit& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.id < b.id;
}

void sortIntoHistoryOrder(std::vector<Visit>& visits) {
    std::sort(visits.begin(), visits.end(), precedesInHistory);
}

std::vector<std::size_t> historyOrder(const PackedVisits& visits) {
    // What the sort compares, side by side in one small record per visit.
    struct Key {
        // The date first, then the id's sixteen bytes as two numbers, then the index, which
        // settles ties because std::sort does not keep the order of equal elements.
        double date = 0;
        std::uint64_t idHigh = 0;
        std::uint64_t idLow = 0;
        std::size_t index = 0;
    };
    std::vector<Key> keys(visits.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& bytes = visits.id(i).bytes();
        Key& key = keys[i];
        key.date = visits.date(i).secondsSinceReferenceDate;
        key.index = i;
        for (int b = 0; b < 8; ++b) {
            // The first byte ends up highest, so comparing the numbers compares the bytes from the
            // left: an id starting 01 02 gives an idHigh starting 0x0102, below one starting
            // 0x0103.
            key.idHigh = key.idHigh << 8 | bytes[b];
            key.idLow = key.idLow << 8 | bytes[b + 8];
        }
    }
    // precedesInHistory(), which orders ids as their bytes do; equal visits keep their order.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.date != b.date) return a.date > b.date;
        if (a.idHigh != b.idHigh) return a.idHigh < b.idHigh;
        if (a.idLow != b.idLow) return a.idLow < b.idLow;
        return a.index < b.index;
    });
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

Date HistoryDayFinder::day(Date date) {
    // Visits in history order leave a day for good, so one remembered interval serves all visits
    // of that day.
    if (!interval_ || !interval_->contains(date)) interval_ = days_.dayInterval(date);
    return interval_ ? interval_->start : days_.startOfDay(date);
}

// The list is taken by value and moved on, so a caller that moves its list in pays for no copy of
// the visits.
std::optional<HistoryPrepared> prepareHistory(std::vector<Visit> visits, const HistoryCalendar& calendar, Date now,
                                              const CancellationToken& cancelled) {
    if (cancelled.isCancelled()) return std::nullopt;
    sortIntoHistoryOrder(visits);
    return prepareSortedHistory(std::move(visits), calendar, now, cancelled);
}

std::optional<HistoryPrepared> preparePackedHistory(const PackedVisits& visits,
                                                    const HistoryCalendar& calendar, Date now,
                                                    const CancellationToken& cancelled) {
    if (cancelled.isCancelled()) return std::nullopt;
    auto order = historyOrder(visits);
    if (cancelled.isCancelled()) return std::nullopt;
    return prepareSortedHistory(visits.unpacked(order), calendar, now, cancelled);
}

std::optional<HistoryPrepared> prepareSortedHistory(std::vector<Visit> visits,
                                                    const HistoryCalendar& calendar, Date now,
                                                    const CancellationToken& cancelled) {
    if (cancelled.isCancelled()) return std::nullopt;

    CalendarDays days(calendar);
    HistoryDayFinder finder(days);
    HistoryPrepared prepared;
    prepared.days.reserve(visits.size());
    prepared.ordered.reserve(visits.size());
    std::optional<Date> previous;
    std::size_t groupStart = 0;
    for (std::size_t i = 0; i < visits.size(); ++i) {
        if (i % historyCancellationInterval == 0 && cancelled.isCancelled()) return std::nullopt;
        Date day = finder.day(visits[i].date);
        // A group is closed when the next day begins, and the last one after the loop: visits of
        // days A, A, B give the ranges 0 to 2 and 2 to 3.
        if (day != previous) {
            if (previous) {
                prepared.groups.push_back({groupStart, i});
                groupStart = i;
            }
            prepared.dayTitles[day] = historyDayTitle(days, day, now);
        }
        prepared.days.push_back(day);
        prepared.ordered.push_back(visits[i].id);
        previous = day;
    }
    if (!visits.empty()) prepared.groups.push_back({groupStart, visits.size()});

    HistoryRun run;
    run.visits.reserve(visits.size());
    // The run holds pointers into `visits`, so the list must stay in place until the sessions are
    // planned; it is moved into the result only at the end.
    for (const auto& visit : visits) run.visits.push_back(&visit);
    run.days = prepared.days;
    for (const auto& group : prepared.groups) {
        if (cancelled.isCancelled()) return std::nullopt;
        HistorySectionPlan section;
        section.day = prepared.days[group.begin];
        section.title = prepared.dayTitles[section.day];
        section.begin = group.begin;
        section.end = group.end;
        section.sessions = planHistorySessions(run, group.begin, group.end, days);
        prepared.sections.push_back(std::move(section));
    }
    prepared.visits = std::move(visits);
    return prepared;
}

HistoryPreparationWorker::HistoryPreparationWorker(BackgroundQueue& background) : queue_(background) {}

void HistoryPreparationWorker::prepare(std::shared_ptr<const PackedVisits> visits, HistoryCalendar calendar,
                                       Date now, std::shared_ptr<const CancellationToken> cancelled, Done done) {
    queue_.run([visits = std::move(visits), calendar = std::move(calendar), now, cancelled = std::move(cancelled),
                done = std::move(done)] {
        // A job cancelled while it waited in the queue still calls `done`, with none, so each job
        // that runs reports once.
        if (cancelled->isCancelled()) return done(std::nullopt);
        done(preparePackedHistory(*visits, calendar, now, *cancelled));
    });
}

}  // namespace mirl
