#include "core/library/HistoryPreparation.h"

#include <algorithm>

namespace mirl {

bool precedesInHistory(const Visit& a, const Visit& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.id < b.id;
}

void sortIntoHistoryOrder(std::vector<Visit>& visits) {
    std::sort(visits.begin(), visits.end(), precedesInHistory);
}

Date HistoryDayFinder::day(Date date) {
    if (!interval_ || !interval_->contains(date)) interval_ = days_.dayInterval(date);
    return interval_ ? interval_->start : days_.startOfDay(date);
}

std::optional<HistoryPrepared> prepareHistory(std::vector<Visit> visits, const HistoryCalendar& calendar, Date now,
                                              const CancellationToken& cancelled) {
    if (cancelled.isCancelled()) return std::nullopt;
    sortIntoHistoryOrder(visits);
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
        if (cancelled->isCancelled()) return done(std::nullopt);
        done(prepareHistory(visits->unpacked(), calendar, now, *cancelled));
    });
}

}  // namespace mirl
