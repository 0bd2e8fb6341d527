/*
 * Keeps the history page's model: the selected profile's visits as rows, day sections and one flat
 * item list, narrowed by the query. A change of the profiles leads to sourceChanged(), which takes
 * a packed copy of the visits for update(). Short histories are sorted, listed and searched at
 * once; long ones go to workers, and a Build then makes rows and sections in slices on the main
 * queue. Both ways end in applyQuery(), which shows the whole history or the matches through
 * showLists(). Revision counters and cancellation tokens drop results that come too late.
 */
#include "core/library/HistoryPresentation.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "core/addresses/AddressRules.h"
#include "core/base/Clock.h"
#include "core/base/SliceBudget.h"
#include "core/library/BookmarkEdits.h"

namespace mirl {

// One signal for the process, made at the first call. Each model connects to it in its constructor
// and cuts its days again when it fires.
sigc::signal<void()>& historyCalendarChanged() {
    static sigc::signal<void()> changed;
    return changed;
}

// ---- rows, summaries, items ----

const std::optional<Url>& HistoryPresentation::Row::url() const {
    // Two layers of optional: the outer one says whether the address was parsed, the inner one
    // whether it is a URL. An address that does not parse is therefore tried only once.
    if (!url_) url_ = Url::parse(visit.address);
    return *url_;
}

const std::string& HistoryPresentation::Row::host() const {
    // An address without a host is remembered as an empty string, so a later call does not look
    // for it again.
    if (!host_) host_ = url() && url()->host() ? *url()->host() : std::string();
    return *host_;
}

const std::string& HistoryPresentation::Row::title() const {
    // A visit without a title is named by its address. The text is made at the first call and
    // stays with the row, also when a newer history takes the row over.
    if (!title_) title_ = visit.title.empty() ? displayAddressWithoutQuery(url()) : titleWithoutScheme(visit.title);
    return *title_;
}

const LocalPageSearch::Document& HistoryPresentation::Row::searchDocument() const {
    // Made by the first search that reads this row; later searches score the same document again.
    if (!document_) document_ = std::make_unique<LocalPageSearch::Document>(visit.title, visit.address);
    return *document_;
}

bool HistoryPresentation::Summary::holds(const Uuid& visitID) const {
    // A summary stands for several visits: the one its row shows and the repeats folded into it.
    // Either kind of id counts.
    return row->visit.id == visitID || std::find(repeats.begin(), repeats.end(), visitID) != repeats.end();
}

std::vector<Uuid> HistoryPresentation::Summary::visitIDs() const {
    std::vector<Uuid> ids{row->visit.id};
    ids.insert(ids.end(), repeats.begin(), repeats.end());
    return ids;
}

std::string HistoryPresentation::ListItem::id() const {
    switch (kind) {
        case Kind::day: {
            // The shortest text that reads back as the same number, as a day's seconds are
            // written: whole seconds end in ".0".
            char digits[64];
            // Fixed notation keeps an exponent out of the id: a day starting at 1765238400 seconds
            // becomes "day-1765238400.0".
            auto written = std::to_chars(digits, digits + sizeof digits, day.unixSeconds(), std::chars_format::fixed);
            std::string text(digits, written.ptr);
            if (text.find('.') == std::string::npos) text += ".0";
            return "day-" + text;
        }
        case Kind::session: return "session-" + sessionID.toString();
        case Kind::visit: return "visit-" + summary.row->visit.id.toString();
    }
    return {};
}

// Describes the difference as one replaced stretch: its place, how many items go and how many
// come. From a, b, c, d to a, x, d the common start and end are one item each, which gives {1, 2,
// 1}. Equal lists give none.
std::optional<HistoryPresentation::ListChange> HistoryPresentation::listChange(const std::vector<ListItem>& before,
                                                                             const std::vector<ListItem>& after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    if (prefix == before.size() && prefix == after.size()) return std::nullopt;
    std::size_t suffix = 0;
    // The end is compared only outside the common start, so no item is counted twice: from a, a to
    // a the start takes one, the end none, and the change is {1, 1, 0}.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return ListChange{prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

namespace {

using Row = HistoryPresentation::Row;
using RowPtr = HistoryPresentation::RowPtr;
using Section = HistoryPresentation::Section;
using ListItem = HistoryPresentation::ListItem;

// Puts the rows of a planned section into place and appends the section and its list items.
template <class RowAt>
void materializeSection(const HistorySectionPlan& plan, const RowAt& rowAt, std::vector<Section>& sections,
                        std::vector<ListItem>& items) {
    // The plan speaks in indices and `rowAt` turns each into a row, so the same code serves a
    // whole history and search matches. The items go out as day, session, then its visits, the
    // order makeListItems() uses too; listChange() relies on both agreeing.
    Section section;
    section.day = plan.day;
    section.title = plan.title;
    section.rows.reserve(plan.end - plan.begin);
    for (std::size_t i = plan.begin; i < plan.end; ++i) section.rows.push_back(rowAt(i));
    ListItem dayItem;
    dayItem.kind = ListItem::Kind::day;
    dayItem.text = plan.title;
    dayItem.day = plan.day;
    items.push_back(std::move(dayItem));
    section.sessions.reserve(plan.sessions.size());
    for (const auto& sessionPlan : plan.sessions) {
        HistoryPresentation::Session session;
        session.id = sessionPlan.id;
        session.start = sessionPlan.start;
        session.end = sessionPlan.end;
        session.text = sessionPlan.text;
        ListItem sessionItem;
        sessionItem.kind = ListItem::Kind::session;
        sessionItem.text = sessionPlan.text;
        sessionItem.sessionID = sessionPlan.id;
        items.push_back(std::move(sessionItem));
        session.summaries.reserve(sessionPlan.summaries.size());
        for (const auto& summaryPlan : sessionPlan.summaries) {
            HistoryPresentation::Summary summary;
            summary.row = rowAt(summaryPlan.row);
            summary.repeats.reserve(summaryPlan.repeats.size());
            // Repeats are kept as ids alone; their rows are still found in the section's `rows`,
            // which holds every visit of the day.
            for (auto repeat : summaryPlan.repeats) summary.repeats.push_back(rowAt(repeat)->visit.id);
            ListItem visitItem;
            visitItem.kind = ListItem::Kind::visit;
            // The summary is copied into the item first and moved into the session afterwards; the
            // other way round the item would get an emptied one.
            visitItem.summary = summary;
            items.push_back(std::move(visitItem));
            session.summaries.push_back(std::move(summary));
        }
        section.sessions.push_back(std::move(session));
    }
    sections.push_back(std::move(section));
}

// The run points at the visits inside the rows, so the rows must outlive it.
HistoryRun runOf(const std::vector<RowPtr>& rows) {
    HistoryRun run;
    run.visits.reserve(rows.size());
    run.days.reserve(rows.size());
    for (const auto& row : rows) {
        run.visits.push_back(&row->visit);
        run.days.push_back(row->day);
    }
    return run;
}

// The row made earlier for this very visit, if any.
RowPtr reusedRow(const std::unordered_map<Uuid, RowPtr>* rows, const Visit& visit) {
    // The id alone is not enough: a visit whose title or another compared field changed needs a
    // new row, because the old one may hold texts made from the old values. A row taken over keeps
    // those texts and its day.
    if (!rows) return nullptr;
    auto old = rows->find(visit.id);
    return old != rows->end() && old->second->visit == visit ? old->second : nullptr;
}

std::vector<Uuid> visitIDsOf(const std::vector<RowPtr>& rows) {
    std::vector<Uuid> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row->visit.id);
    return ids;
}

}  // namespace

// Flattens finished sections into the list's lines. The result must equal what
// materializeSection() appends for the same sections, or listChange() would report changes where
// nothing changed.
std::vector<ListItem> HistoryPresentation::makeListItems(const std::vector<Section>& sections) {
    std::vector<ListItem> items;
    for (const auto& section : sections) {
        ListItem day;
        day.kind = ListItem::Kind::day;
        day.text = section.title;
        day.day = section.day;
        items.push_back(std::move(day));
        for (const auto& session : section.sessions) {
            ListItem header;
            header.kind = ListItem::Kind::session;
            header.text = session.text;
            header.sessionID = session.id;
            items.push_back(std::move(header));
            for (const auto& summary : session.summaries) {
                ListItem visit;
                visit.kind = ListItem::Kind::visit;
                visit.summary = summary;
                items.push_back(std::move(visit));
            }
        }
    }
    return items;
}

std::vector<Section> HistoryPresentation::makeSections(const std::vector<RowPtr>& rows) {
    // The day titles are read from dayTitles_, so update() fills it before it comes here. The
    // items made on the way are dropped; callers get theirs from makeListItems().
    auto plans = planHistorySections(runOf(rows), dayTitles_, calendarDays(services_.calendar()));
    std::vector<Section> sections;
    std::vector<ListItem> items;
    for (const auto& plan : plans) materializeSection(plan, [&](std::size_t i) { return rows[i]; }, sections, items);
    return sections;
}

// ---- the sliced work of a long history ----

struct HistoryPresentation::Build {
    // Selects which half of the fields is used: a search reads `matches` and `plan`, a preparation
    // reads `prepared`, `source`, `reuse`, `rows` and `byID`.
    bool forSearch = false;
    std::uint64_t sourceRevision = 0;
    std::uint64_t searchRevision = 0;
    // A preparation: its result, the visits it ordered (as the search worker reads them), the
    // rows that may be taken over, the rows made.
    std::shared_ptr<HistoryPrepared> prepared;
    // Holds the visits and days moved out of `prepared`, which keeps the section plans, titles and
    // order.
    std::shared_ptr<const HistorySearchSource> source;
    std::shared_ptr<const std::unordered_map<Uuid, RowPtr>> reuse;
    std::vector<RowPtr> rows;
    std::unordered_map<Uuid, RowPtr> byID;
    // A search: the matching rows of the history.
    std::vector<std::size_t> matches;
    std::vector<HistorySectionPlan> plan;
    // Where the next slice goes on: the first visit without a row and the first plan without a
    // section.
    std::size_t nextRow = 0;
    std::size_t nextSection = 0;
    std::vector<Section> sections;
    std::vector<ListItem> items;
    // A preparation that started with nothing listed shows its first sections as they are made,
    // up to a screen's worth (the visits stay insensitive until the end); how many are published.
    bool showsAsItGoes = false;
    std::size_t publishedSections = 0;
    std::size_t publishedItems = 0;
};

void HistoryPresentation::startBuild(std::unique_ptr<Build> build) {
    // Room for every section and item at once: growing lists of 100,000 items would move them
    // over and over, in slices longer than they may be.
    const auto& plans = build->forSearch ? build->plan : build->prepared->sections;
    // One line for the day, one for each session and one for each summary: a day with two sessions
    // of three and one summaries needs 1 + 2 + 4 = 7 items.
    std::size_t items = 0;
    for (const auto& plan : plans) {
        items += 1 + plan.sessions.size();
        for (const auto& session : plan.sessions) items += session.summaries.size();
    }
    build->sections.reserve(plans.size());
    build->items.reserve(items);
    build_ = std::move(build);
    // The first slice runs at once rather than from the queue. It may also finish the build and
    // empty build_, so nothing here may read build_ after this call.
    continueBuild(build_->sourceRevision, build_->searchRevision);
}

// Does one slice of the build and posts the next until all rows and sections exist, then puts the
// result in place. The revisions are those the build was started with.
void HistoryPresentation::continueBuild(std::uint64_t sourceRevision, std::uint64_t searchRevision) {
    buildTask_.reset();
    // A newer history ends either kind of build. A newer query ends only a search's, since a
    // preparation is needed whatever is typed.
    if (!build_ || sourceRevision != sourceRevision_ || (build_->forSearch && searchRevision != searchRevision_)) {
        build_.reset();
        return;
    }
    auto& build = *build_;
    SliceBudget budget(services_.clock, sliceAllowance, rowSlice);
    const auto& plans = build.forSearch ? build.plan : build.prepared->sections;
    // For a search, `i` counts the matches and is turned into a row of the whole history; for a
    // preparation it is the row's own index.
    auto rowAt = [&](std::size_t i) { return build.forSearch ? rows_[build.matches[i]] : build.rows[i]; };
    // A search makes no rows, so its loop has only sections to do and ends when none is left.
    const std::size_t rowCount = build.forSearch ? 0 : build.source->visits.size();
    if (!build.forSearch && build.rows.empty()) {
        build.rows.reserve(rowCount);
        build.byID.reserve(rowCount);
    }
    // Rows in history order, each section as soon as its rows are made, so the first screen's
    // sections are ready after the first slice.
    while (!budget.spent()) {
        // A section is made once all its rows are there. With days ending at rows 40 and 90, the
        // first section follows row 39 and comes before row 40 is made.
        if (build.nextSection < plans.size() && (build.forSearch || plans[build.nextSection].end <= build.nextRow)) {
            const auto& plan = plans[build.nextSection++];
            materializeSection(plan, rowAt, build.sections, build.items);
            // A section is never split, so it is charged by its rows afterwards and a long day can
            // carry a slice past its count.
            budget.spend(plan.end - plan.begin);
            continue;
        }
        if (build.nextRow >= rowCount) break;
        const auto& source = *build.source;
        const auto& visit = source.visits[build.nextRow];
        // A row listed already for the same visit goes on, so its item compares equal and the list
        // does not report it as changed.
        RowPtr row = reusedRow(build.reuse.get(), visit);
        if (!row) row = std::make_shared<Row>(visit, source.days[build.nextRow]);
        build.byID[visit.id] = row;
        build.rows.push_back(std::move(row));
        ++build.nextRow;
        budget.spend();
    }
    if (build.showsAsItGoes) publishMadeSections(build);
    bool rowsDone = build.forSearch || build.nextRow == rowCount;
    if (!rowsDone || build.nextSection < plans.size()) {
        // Input and the frames that show what is published meanwhile come before the next slice.
        std::weak_ptr<HistoryPresentation*> alive = lifetime_.weak();
        // The task holds only a weak pointer to the model and the two revisions, so one that runs
        // late finds either no model or a build it can tell is outdated.
        buildTask_ = services_.mainQueue.postAfterDrawing([alive, sourceRevision, searchRevision] {
            if (auto self = alive.lock()) (*self)->continueBuild(sourceRevision, searchRevision);
        });
        return;
    }

    // Taken out of build_ before anything is shown: applyQuery() and listeners of the lists then
    // find no build running.
    auto finished = std::move(build_);
    if (finished->forSearch) {
        std::vector<Uuid> ids;
        ids.reserve(finished->matches.size());
        // The matches are indices into rows_, which still holds the history that was searched, as
        // the revision check above made sure.
        for (auto index : finished->matches) ids.push_back(rows_[index]->visit.id);
        showLists(std::move(finished->sections), std::move(finished->items), std::move(ids));
        isSearching.setIfChanged(false);
        return;
    }
    auto& prepared = *finished->prepared;
    // The history they replace goes to a worker to be freed, in one piece.
    auto oldRows = std::exchange(rows_, std::move(finished->rows));
    auto oldRowsByID = std::exchange(
        rowsByID_, std::make_shared<const std::unordered_map<Uuid, RowPtr>>(std::move(finished->byID)));
    dayTitles_ = prepared.dayTitles;
    // Taken out before setUnfiltered() writes over them; otherwise the old lists would be freed
    // right there, within the slice.
    auto oldUnfiltered = std::make_tuple(std::move(unfilteredSections_), std::move(unfilteredListItems_),
                                         std::move(unfilteredOrdered_));
    setUnfiltered(std::move(finished->sections), std::move(finished->items), std::move(prepared.ordered));
    auto oldSource = std::exchange(searchSource_, finished->source);
    releaseLater(std::move(oldRows), std::move(oldRowsByID), std::move(oldUnfiltered), std::move(oldSource),
                 std::move(finished));
    // Must come before applyQuery(), which starts no search and shows no list while a preparation
    // is marked as running.
    isPreparing.setIfChanged(false);
    applyQuery();
}

// ---- the model ----

HistoryPresentation::HistoryPresentation(Published<std::vector<Profile>>& profiles, Published<Uuid>& selectedProfileID,
                                         Services services)
    : profiles_(profiles),
      selectedProfileID_(selectedProfileID),
      services_(std::move(services)),
      preparationWorker_(services_.background),
      searchWorker_(services_.background, services_.embedding) {
    // The profile list and the selection lead to the same check, which finds out by itself whether
    // the visits shown are affected.
    connections_.push_back(profiles_.changed().connect([this] { sourceChanged(); }));
    connections_.push_back(selectedProfileID_.changed().connect([this] { sourceChanged(); }));
    connections_.push_back(historyCalendarChanged().connect([this] { refreshForCalendarChange(); }));
    // Only this first call may list a first screen ahead of the preparation.
    sourceChanged(true);
    scheduleMidnight();
}

HistoryPresentation::~HistoryPresentation() {
    // The signals are cut first so that none starts new work while the tasks are cancelled.
    for (auto& connection : connections_) connection.disconnect();
    cancelTasks();
    if (snapshotTask_) services_.mainQueue.cancel(*snapshotTask_);
    if (midnightTask_) services_.mainQueue.cancel(*midnightTask_);
}

// Keeps one CalendarDays and makes it anew when the zone or locale differs. The reference holds
// only until a call with another calendar, which destroys the object behind it.
CalendarDays& HistoryPresentation::calendarDays(const HistoryCalendar& calendar) {
    if (!days_ || days_->calendar() != calendar) days_ = std::make_unique<CalendarDays>(calendar);
    return *days_;
}

// Stops the preparation, the search and the build. The tokens are shared with the workers, so they
// are set before they are let go here. The snapshot is left alone; sourceChanged() handles it.
void HistoryPresentation::cancelTasks() {
    if (preparationCancel_) preparationCancel_->cancel();
    if (searchCancel_) searchCancel_->cancel();
    preparationCancel_.reset();
    searchCancel_.reset();
    if (buildTask_) services_.mainQueue.cancel(*buildTask_);
    buildTask_.reset();
    build_.reset();
}

// Refers straight into the published profiles, so the result must not be kept across a change of
// them. A selection that matches no profile gives an empty history.
const std::vector<Visit>& HistoryPresentation::selectedHistory() const {
    static const std::vector<Visit> none;
    for (const auto& profile : profiles_.get())
        if (profile.id == selectedProfileID_.get()) return profile.history;
    return none;
}

// Finds out whether the visits shown are still those of the selected profile. A short history is
// compared and taken over at once; a long one is compared or copied in slices by
// continueSnapshot(). `atCreation` is true only for the constructor's call.
void HistoryPresentation::sourceChanged(bool atCreation) {
    Uuid selected = selectedProfileID_.get();
    const auto& history = selectedHistory();
    if (snapshotTask_) services_.mainQueue.cancel(*snapshotTask_);
    snapshotTask_.reset();
    if (snapshot_) releaseIfLong(snapshot_->visits.size(), std::move(snapshot_->visits));
    snapshot_.reset();
    // With sourceVisits_ empty nothing can be compared, so the profile counts as a new one even
    // when its id is unchanged.
    const bool sameProfile = sourceVisits_ && profileID_ == selected;
    if (history.size() <= synchronousLimit) {
        if (sameProfile && *sourceVisits_ == history) return;
        update(std::make_shared<const PackedVisits>(history), selected, true);
        return;
    }
    // Every change of the profiles starts the comparison again, so between two slices the
    // history stays as it was.
    snapshot_.emplace();
    snapshot_->profileID = selected;
    // Another profile or another length proves a difference, and copying starts at once. Otherwise
    // the visits are compared first, and copied only if one differs.
    snapshot_->differs = !sameProfile || sourceVisits_->size() != history.size();
    if (!sameProfile) {
        // Another profile's history never shows the old one's visits.
        cancelTasks();
        ++searchRevision_;
        // Results for the old profile that are already posted carry the old revision and are
        // dropped when they arrive.
        ++sourceRevision_;
        releaseIfLong(rows_.size(), std::exchange(rowsByID_, nullptr), std::exchange(sourceVisits_, nullptr));
        clearLists();
        if (atCreation && query_.empty()) showFirstScreen(history, selected);
    }
    if (snapshot_->differs) {
        reserveSnapshot(history.size());
        isPreparing.setIfChanged(true);
        isSearching.setIfChanged(false);
    }
    // The first slice runs now; the queue is used only if it does not reach the end.
    continueSnapshot();
}

// Lists the newest days from the unsorted history before the preparation has run, and remembers
// their rows for update() to take over.
void HistoryPresentation::showFirstScreen(const std::vector<Visit>& history, const Uuid& profileID) {
    // The newest whole days: a pass finds the newest visit, and each pass that gathers a day
    // finds the newest visit of the days before it.
    HistoryCalendar calendar = services_.calendar();
    auto& days = calendarDays(calendar);
    std::vector<const Visit*> newest;
    const Visit* latest = nullptr;
    for (const auto& visit : history)
        if (!latest || visit.date > latest->date) latest = &visit;
    // Stops after enough days or enough visits, whichever comes first, or when no older visit is
    // left.
    for (int day = 0; latest && day < firstScreenDays && newest.size() < firstScreenVisits; ++day) {
        auto interval = days.dayInterval(latest->date);
        if (!interval) break;
        const std::size_t taken = newest.size();
        // Looked for anew in the same pass: visits before this day compete to be the next newest,
        // and those after it were gathered in earlier rounds and match neither branch.
        latest = nullptr;
        for (const auto& visit : history) {
            if (visit.date < interval->start) {
                if (!latest || visit.date > latest->date) latest = &visit;
            } else if (visit.date < interval->end) {
                newest.push_back(&visit);
                if (newest.size() > firstScreenVisitLimit) break;
            }
        }
        // A day too long for one slice waits for the preparation with the rest.
        if (newest.size() > firstScreenVisitLimit) {
            // Takes back the part of the day gathered so far, so that only whole days are listed
            // and their sections equal those the preparation makes later.
            newest.resize(taken);
            break;
        }
    }
    if (newest.empty()) return;
    std::vector<Visit> visits;
    visits.reserve(newest.size());
    for (const auto* visit : newest) visits.push_back(*visit);
    // Nothing sets this token; prepareHistory() needs one and here runs to its end.
    CancellationToken running;
    auto prepared = prepareHistory(std::move(visits), calendar, services_.clock.now(), running);
    if (!prepared) return;
    std::vector<RowPtr> rows;
    rows.reserve(prepared->visits.size());
    auto byID = std::make_shared<std::unordered_map<Uuid, RowPtr>>();
    for (std::size_t i = 0; i < prepared->visits.size(); ++i) {
        rows.push_back(std::make_shared<Row>(prepared->visits[i], prepared->days[i]));
        (*byID)[rows.back()->visit.id] = rows.back();
    }
    std::vector<Section> firstSections;
    std::vector<ListItem> items;
    for (const auto& plan : prepared->sections)
        materializeSection(plan, [&](std::size_t i) { return rows[i]; }, firstSections, items);
    showLists(std::move(firstSections), std::move(items), std::move(prepared->ordered));
    // Set after showLists(), which forgets the first screen whenever it puts other lists in place.
    firstScreenRows_ = std::move(byID);
    firstScreenProfile_ = profileID;
}

// Does one slice of the comparison or copy that sourceChanged() began. Only a finished copy
// reaches update(); a comparison that ends without a difference leaves everything as it is.
void HistoryPresentation::continueSnapshot() {
    snapshotTask_.reset();
    if (!snapshot_) return;
    auto& snapshot = *snapshot_;
    // Asked again in every slice, because a reference kept between slices could outlive the
    // profiles' list.
    const auto& history = selectedHistory();
    // A few visits at a time, until the slice's count or time is used up.
    constexpr std::size_t step = 64;
    SliceBudget budget(services_.clock, sliceAllowance, snapshotSlice, step);
    auto at = [&](std::size_t i) { return history.begin() + static_cast<std::ptrdiff_t>(i); };
    while (snapshot.next < history.size() && !budget.spent()) {
        // The last step takes what remains: of 1000 visits it covers 960 to 1000.
        const std::size_t begin = snapshot.next, end = std::min(history.size(), begin + step);
        budget.spend(end - begin);
        if (snapshot.differs) {
            std::for_each(at(begin), at(end), [&](const Visit& visit) { snapshot.visits.append(visit); });
        } else if (!std::all_of(at(begin), at(end), [&, i = begin](const Visit& visit) mutable {
                       return sourceVisits_->matches(i++, visit);
                   })) {
            // Changed: the whole history is copied from its start.
            snapshot.differs = true;
            reserveSnapshot(history.size());
            isPreparing.setIfChanged(true);
            isSearching.setIfChanged(false);
            // The comparison added nothing to the copy, so starting at zero gives the whole
            // history without repeats.
            snapshot.next = 0;
            continue;
        }
        snapshot.next = end;
    }
    if (snapshot.next < history.size()) {
        std::weak_ptr<HistoryPresentation*> alive = lifetime_.weak();
        snapshotTask_ = services_.mainQueue.postAfterDrawing([alive] {
            if (auto self = alive.lock()) (*self)->continueSnapshot();
        });
        return;
    }
    auto finished = std::move(snapshot);
    snapshot_.reset();
    if (!finished.differs) return;
    update(std::make_shared<const PackedVisits>(std::move(finished.visits)), finished.profileID, true);
}

void HistoryPresentation::reserveSnapshot(std::size_t visits) {
    // The titles and addresses take about as much room per visit as those of the history shown.
    std::size_t perVisit = sourceVisits_ && !sourceVisits_->empty()
                               ? sourceVisits_->characters() / sourceVisits_->size() + 8
                               : 96;
    // The first number is the count of visits, the second the room for their texts. With 1000
    // visits of 90,000 characters shown, each new one is given 98, and 2000 visits reserve
    // 196,000.
    snapshot_->visits.reserve(visits, visits * perVisit);
}

void HistoryPresentation::refreshForCalendarChange() {
    // The same visits with `reuseRows` off: a row holds the start of its day, which depends on the
    // calendar. Before the first history arrived there is nothing to cut again.
    if (profileID_ && sourceVisits_) update(sourceVisits_, profileID_, false);
}

// Waits for the end of the current day, since "today" and "yesterday" in the titles go stale then,
// and sets itself up again after each firing.
void HistoryPresentation::scheduleMidnight() {
    if (midnightTask_) services_.mainQueue.cancel(*midnightTask_);
    Date now = services_.clock.now();
    auto today = calendarDays(services_.calendar()).dayInterval(now);
    // The day's real end is used, so days of 23 or 25 hours come out right; at 23:30 the wait is
    // 1800 seconds. Without an interval it tries again in an hour.
    double seconds = today ? today->end.secondsSince(now) : 3600;
    std::weak_ptr<HistoryPresentation*> alive = lifetime_.weak();
    // At least one second, so a timer that fires just before midnight does not set itself again
    // and again without a pause.
    midnightTask_ = services_.mainQueue.postAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(seconds, 1.0))),
        [alive] {
            auto self = alive.lock();
            if (!self) return;
            (*self)->midnightTask_.reset();
            (*self)->refreshForCalendarChange();
            (*self)->scheduleMidnight();
        });
}

// Goes through showLists() so that the whole history's lists are kept if they were the ones shown,
// and the page hears of the change.
void HistoryPresentation::clearLists() { showLists({}, {}, {}); }

// The place where complete lists are exchanged. It swaps all three, keeps or releases the old
// ones, and only then tells the page which lines changed.
void HistoryPresentation::showLists(std::vector<Section> newSections, std::vector<ListItem> items,
                                    std::vector<Uuid> newOrdered) {
    firstScreenRows_.reset();
    firstScreenProfile_.reset();
    // Worked out before the swap, while the old and new items are both still in their places.
    auto change = listChange(listItems.get(), items);
    // Swapped in, so the lists shown until now come back here: the whole history's are kept.
    sections.modify([&](auto& shown) { std::swap(shown, newSections); });
    // The set of shown ids belongs to the old list; isVisible() makes it again when asked.
    visible_.reset();
    ordered.modify([&](auto& shown) { std::swap(shown, newOrdered); });
    listItems.modify([&](auto& shown) { std::swap(shown, items); });
    // The parameters now hold the old lists. The whole history's are stored for showUnfiltered(),
    // so clearing a query needs no new build; a search's are not needed again.
    if (unfilteredShown_) {
        unfilteredSections_ = std::move(newSections);
        unfilteredListItems_ = std::move(items);
        unfilteredOrdered_ = std::move(newOrdered);
        unfilteredShown_ = false;
    } else if (items.size() > rowSlice) {
        releaseLater(std::move(newSections), std::move(items));
    }
    if (change) listItemsChanged.emit(*change);
}

void HistoryPresentation::publishMadeSections(Build& build) {
    // Only while what is shown is what this build published, and nothing is searched.
    if (!query_.empty() || listItems->size() != build.publishedItems || sections->size() != build.publishedSections) {
        // Once something else is listed, appending would mix two lists, so publishing ends for
        // this build and its sections show when it is finished.
        build.showsAsItGoes = false;
        return;
    }
    // Nothing new yet: the sections listed at creation may be ahead of those made so far.
    if (build.sections.size() <= build.publishedSections) return;
    // The rest shows with the whole list, which saves copying every item twice.
    if (build.publishedItems >= firstScreenItems) {
        build.showsAsItGoes = false;
        return;
    }
    // Sections are only ever added at the end, so the change removes nothing: with 30 items listed
    // and 75 made it is {30, 0, 45}.
    const ListChange change{build.publishedItems, 0, build.items.size() - build.publishedItems};
    // Copied, not moved, because the build still needs its sections and items for the complete
    // lists at the end.
    sections.modify([&](auto& shown) {
        shown.insert(shown.end(), build.sections.begin() + build.publishedSections, build.sections.end());
    });
    ordered.modify([&](auto& shown) {
        for (auto section = build.sections.begin() + build.publishedSections; section != build.sections.end(); ++section)
            for (const auto& row : section->rows) shown.push_back(row->visit.id);
    });
    visible_.reset();
    listItems.modify([&](auto& shown) {
        shown.insert(shown.end(), build.items.begin() + build.publishedItems, build.items.end());
    });
    build.publishedSections = build.sections.size();
    build.publishedItems = build.items.size();
    listItemsChanged.emit(change);
}

// Brings the whole history back by moving its stored lists into view. While it is shown, the
// stored ones are empty.
void HistoryPresentation::showUnfiltered() {
    if (unfilteredShown_) return;
    showLists(std::move(unfilteredSections_), std::move(unfilteredListItems_), std::move(unfilteredOrdered_));
    unfilteredSections_.clear();
    unfilteredListItems_.clear();
    unfilteredOrdered_.clear();
    // Set after showLists(), which reads the flag to decide what to do with the lists being
    // replaced; set earlier, a search's lists would be stored as the whole history.
    unfilteredShown_ = true;
}

// Stores the lists without showing them; the callers go on to applyQuery(), which decides whether
// they or a search's matches are shown.
void HistoryPresentation::setUnfiltered(std::vector<Section> newSections, std::vector<ListItem> items,
                                        std::vector<Uuid> newOrdered) {
    unfilteredSections_ = std::move(newSections);
    unfilteredListItems_ = std::move(items);
    unfilteredOrdered_ = std::move(newOrdered);
    // What is shown now is an older history's.
    unfilteredShown_ = false;
}

bool HistoryPresentation::isVisible(const Uuid& visitID) const {
    // The whole history lists every row: its map answers without a set of 100,000 ids made
    // in the slice of a click.
    if (unfilteredShown_) return rowsByID_ && rowsByID_->count(visitID) > 0;
    // Made from the listed ids at the first question and kept until the list changes.
    if (!visible_) visible_.emplace(ordered.get().begin(), ordered.get().end());
    return visible_->count(visitID) > 0;
}

// Takes over a new set of visits, or the same ones for a new calendar or day. A short history is
// ready when this returns; a long one is handed to the worker, and continueBuild() finishes it.
void HistoryPresentation::update(std::shared_ptr<const PackedVisits> visits, const std::optional<Uuid>& profileID,
                                 bool reuseRows) {
    bool sameProfile = profileID == profileID_;
    std::shared_ptr<const std::unordered_map<Uuid, RowPtr>> reuse;
    // Rows are taken over only within one profile, and only when the caller says their days still
    // hold.
    if (reuseRows && sameProfile) reuse = rowsByID_;
    // The first screen listed at creation stays, and its rows go on in the whole history.
    const bool keepsFirstScreen = firstScreenRows_ && firstScreenProfile_ == profileID;
    if (keepsFirstScreen && !reuse) reuse = firstScreenRows_;
    cancelTasks();
    ++searchRevision_;
    ++sourceRevision_;
    // The history shown until now may be long, and freeing it is long work too.
    const std::size_t shownLength = rows_.size();
    releaseIfLong(sourceVisits_ ? sourceVisits_->size() : 0, std::exchange(sourceVisits_, visits));
    if (!sameProfile) {
        releaseIfLong(shownLength, std::exchange(rowsByID_, nullptr));
        // Another profile's lists must go, but a first screen made for this very profile stays
        // until the build continues it.
        if (!keepsFirstScreen) clearLists();
    }
    profileID_ = profileID;
    HistoryCalendar calendar = services_.calendar();
    searchWorker_.invalidate(sourceRevision_, !sameProfile || !reuseRows || visits->empty());

    if (visits->size() <= synchronousLimit) {
        isPreparing.setIfChanged(false);
        std::vector<Visit> sorted = visits->unpacked();
        sortIntoHistoryOrder(sorted);
        auto& days = calendarDays(calendar);
        HistoryDayFinder finder(days);
        std::vector<RowPtr> rows;
        rows.reserve(sorted.size());
        for (const auto& visit : sorted) {
            RowPtr row = reusedRow(reuse.get(), visit);
            // The calendar is asked only for new rows; one taken over brings its day along.
            rows.push_back(row ? std::move(row) : std::make_shared<Row>(visit, finder.day(visit.date)));
        }
        releaseIfLong(shownLength, std::exchange(rows_, std::move(rows)));
        dayTitles_.clear();
        Date now = services_.clock.now();
        // Every row's day needs a title before makeSections() runs; one title serves all rows of a
        // day.
        for (const auto& row : rows_)
            if (!dayTitles_.count(row->day)) dayTitles_[row->day] = historyDayTitle(days, row->day, now);
        auto newSections = makeSections(rows_);
        auto items = makeListItems(newSections);
        releaseIfLong(shownLength, std::move(unfilteredSections_), std::move(unfilteredListItems_));
        setUnfiltered(std::move(newSections), std::move(items), visitIDsOf(rows_));
        auto byID = std::make_shared<std::unordered_map<Uuid, RowPtr>>();
        for (const auto& row : rows_) (*byID)[row->visit.id] = row;
        releaseIfLong(shownLength, std::exchange(rowsByID_, std::move(byID)));
        auto source = std::make_shared<HistorySearchSource>();
        source->visits = std::move(sorted);
        // Taken from the rows, so the search source has exactly one day per visit, in the same
        // order.
        for (const auto& row : rows_) source->days.push_back(row->day);
        source->dayTitles = dayTitles_;
        releaseIfLong(shownLength, std::exchange(searchSource_, std::move(source)));
        applyQuery();
        return;
    }

    isPreparing.setIfChanged(true);
    isSearching.setIfChanged(false);
    // The matches listed belong to the old history. Without a query the profile's old list stays
    // in view until the new one is ready.
    if (!query_.empty()) clearLists();
    auto cancelled = std::make_shared<CancellationToken>();
    preparationCancel_ = cancelled;
    std::weak_ptr<HistoryPresentation*> alive = lifetime_.weak();
    std::uint64_t revision = sourceRevision_;
    // The callback below runs on the worker's queue, so it must not touch the model; it takes the
    // main queue by reference and reaches the model only from the function posted there.
    MainQueue& mainQueue = services_.mainQueue;
    preparationWorker_.prepare(
        visits, calendar, services_.clock.now(), cancelled,
        [alive, cancelled, reuse, revision, &mainQueue](std::optional<HistoryPrepared> prepared) {
            if (!prepared) return;
            // Shared, so that passing the function through the queue does not copy a whole
            // history.
            auto result = std::make_shared<HistoryPrepared>(std::move(*prepared));
            mainQueue.post([alive, cancelled, reuse, revision, result] {
                auto self = alive.lock();
                // The model may be gone, or a newer change may have come between the worker's end
                // and this moment; either makes the result useless.
                if (!self || cancelled->isCancelled() || (*self)->sourceRevision_ != revision) return;
                auto build = std::make_unique<Build>();
                build->sourceRevision = revision;
                build->prepared = result;
                auto source = std::make_shared<HistorySearchSource>();
                // Visits and days move to the search source, which both the build and the search
                // worker read. The titles are copied, because the build needs them as well.
                source->visits = std::move(result->visits);
                source->days = std::move(result->days);
                source->dayTitles = result->dayTitles;
                build->source = source;
                // The worker makes the search texts while the rows are put in place, so a search
                // typed once the page is ready finds them made.
                (*self)->searchWorker_.prepare(std::move(source), revision, cancelled);
                build->reuse = reuse;
                auto& model = **self;
                // Sections follow as they are made after those already listed, the first screen's
                // (whose rows the build takes over, so its items stay as they are).
                build->showsAsItGoes = model.query_.empty() && (model.listItems->empty() || model.firstScreenRows_);
                if (build->showsAsItGoes) {
                    // Counting starts after the lines already listed, so the build does not
                    // publish the first screen's sections twice.
                    build->publishedSections = model.sections->size();
                    build->publishedItems = model.listItems->size();
                }
                (*self)->startBuild(std::move(build));
            });
        });
}

void HistoryPresentation::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    // The new query is already stored when listeners hear of it, while the lists are still those
    // of the old one.
    objectWillChange.emit();
    queryChanged.emit();
    applyQuery();
}

// Brings the lists in line with the current query: nothing while a preparation runs, the whole
// history without a query, else a search here or on the worker. Called after each change of query
// and each new history.
void HistoryPresentation::applyQuery() {
    if (searchCancel_) searchCancel_->cancel();
    searchCancel_.reset();
    // Only a search's build is dropped; a preparation's goes on and calls back here when it is
    // done.
    if (build_ && build_->forSearch) {
        if (buildTask_) services_.mainQueue.cancel(*buildTask_);
        buildTask_.reset();
        build_.reset();
    }
    ++searchRevision_;
    if (isPreparing.get()) {
        isSearching.setIfChanged(false);
        // Without a query the list may be showing the first sections of the preparation, which
        // should stay. With one it is emptied until the history can be searched.
        if (query_.empty() || ordered.get().empty()) return;
        clearLists();
        return;
    }
    if (query_.empty()) {
        isSearching.setIfChanged(false);
        showUnfiltered();
        return;
    }
    if (rows_.size() <= synchronousLimit) {
        isSearching.setIfChanged(false);
        // The embedding is loaded only if the query asks for it. The flag is set even when there
        // is none to load, so the attempt is made once per model.
        LocalPageSearch::Query search(query_, [this] {
            if (!embeddingLoaded_) {
                embeddingLoaded_ = true;
                if (services_.embedding) embedding_ = services_.embedding->load();
            }
            return embedding_;
        });
        // Read in the order of rows_, so the matches are in history order, as makeSections() needs
        // them.
        std::vector<RowPtr> kept;
        for (const auto& row : rows_)
            if (search.score(row->searchDocument())) kept.push_back(row);
        applySearchResults(kept);
        return;
    }
    isSearching.setIfChanged(true);
    auto cancelled = std::make_shared<CancellationToken>();
    searchCancel_ = cancelled;
    std::weak_ptr<HistoryPresentation*> alive = lifetime_.weak();
    // Both are needed: the first tells whether the matches' indices still fit rows_, the second
    // whether the query is still the same.
    std::uint64_t sourceRevision = sourceRevision_, searchRevision = searchRevision_;
    MainQueue& mainQueue = services_.mainQueue;
    searchWorker_.search(
        searchSource_, sourceRevision, query_, services_.calendar(), cancelled,
        [alive, cancelled, sourceRevision, searchRevision, &mainQueue](std::optional<HistorySearchResult> result) {
            if (!result) return;
            auto shared = std::make_shared<HistorySearchResult>(std::move(*result));
            mainQueue.post([alive, cancelled, sourceRevision, searchRevision, shared] {
                auto self = alive.lock();
                if (!self || cancelled->isCancelled()) return;
                auto& model = **self;
                if (model.sourceRevision_ != sourceRevision || model.searchRevision_ != searchRevision) return;
                // When every row matches, the stored lists of the whole history are the answer and
                // no build is needed.
                if (shared->matches.size() == model.rows_.size()) {
                    model.showUnfiltered();
                    model.isSearching.setIfChanged(false);
                    return;
                }
                auto build = std::make_unique<Build>();
                build->forSearch = true;
                build->sourceRevision = sourceRevision;
                build->searchRevision = searchRevision;
                // The worker has planned the sections over the matches, so the build only looks up
                // rows and makes no new ones.
                build->matches = std::move(shared->matches);
                build->plan = std::move(shared->sections);
                model.startBuild(std::move(build));
            });
        });
}

// Lists the matches of a short history in one go; those of a long one come through a build
// instead.
void HistoryPresentation::applySearchResults(const std::vector<RowPtr>& rows) {
    auto newSections = makeSections(rows);
    auto items = makeListItems(newSections);
    showLists(std::move(newSections), std::move(items), visitIDsOf(rows));
}

}  // namespace mirl
