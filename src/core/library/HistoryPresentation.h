#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/library/HistoryCalendar.h"
#include "core/library/HistoryPreparation.h"
#include "core/library/HistorySearch.h"
#include "core/library/PackedVisits.h"
#include "core/model/Profile.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class BackgroundQueue;
class Clock;

// Emitted on the main thread when the system's time zone changed (after
// HistoryCalendar::reloadSystemZone()); every history page then cuts its days again.
sigc::signal<void()>& historyCalendarChanged();

// The model behind one history page: it follows the history of the profile a window shows,
// keeps it as rows cut into days and browsing sessions, and publishes the flat list the page
// shows, filtered by the search text. Histories up to 512 visits are prepared and searched at
// once; longer ones by a preparation worker and a search worker of the model's own, whose
// results are applied only while the two revisions they were started with are current, and
// whose rows are put in place in slices so the main thread never stalls. Main thread only.
// Where the comparison of a long history with the one shown stands, and its copy once they differ.
struct HistorySnapshot {
    Uuid profileID;
    std::size_t next = 0;
    bool differs = false;
    PackedVisits visits;
};

class HistoryPresentation {
public:
    static constexpr std::size_t synchronousLimit = 512;
    // The most rows a main-thread slice makes.
    static constexpr std::size_t rowSlice = 1024;
    // The most visits a main-thread slice compares or copies.
    static constexpr std::size_t snapshotSlice = 2048;
    // How long a main-thread slice of a long history's work may last on the clock: on a slow or
    // busy machine a slice stops before its count, so the page keeps answering.
    static constexpr std::chrono::milliseconds sliceAllowance{4};
    // What a first screen lists at most: a long history shows that much as soon as it is made.
    static constexpr std::size_t firstScreenItems = 200;
    // A page opening on a long history lists its newest days at once, before the preparation is
    // back: whole days, up to this many visits and days, until a screen's worth of visits.
    static constexpr std::size_t firstScreenVisitLimit = 4096;
    static constexpr int firstScreenDays = 4;
    static constexpr std::size_t firstScreenVisits = 128;

    // One visit on the page, reused while its visit stays the same. Its address, host, title
    // and search document are made when first read.
    class Row {
    public:
        Row(Visit visit, Date day) : visit(std::move(visit)), day(day) {}
        const Visit visit;
        const Date day;

        const std::optional<Url>& url() const;
        // The host as written (letter case and "www." kept); empty without one.
        const std::string& host() const;
        // The visit's title without a leading "https://" or "http://", else the address
        // without query and fragment.
        const std::string& title() const;
        const LocalPageSearch::Document& searchDocument() const;

    private:
        mutable std::optional<std::optional<Url>> url_;
        mutable std::optional<std::string> host_;
        mutable std::optional<std::string> title_;
        mutable std::unique_ptr<LocalPageSearch::Document> document_;
    };
    using RowPtr = std::shared_ptr<const Row>;

    // One address of a session: its newest row, and the ids of the session's older visits of it.
    struct Summary {
        RowPtr row;
        std::vector<Uuid> repeats;

        std::size_t count() const { return repeats.size() + 1; }
        bool holds(const Uuid& visitID) const;
        // The row's visit first, then the repeats.
        std::vector<Uuid> visitIDs() const;
        bool operator==(const Summary& other) const { return row == other.row && repeats == other.repeats; }
    };

    struct Session {
        Uuid id;
        Date start;
        Date end;
        std::string text;
        std::vector<Summary> summaries;
        bool operator==(const Session&) const = default;
    };

    struct Section {
        Date day;
        std::string title;
        std::vector<RowPtr> rows;
        std::vector<Session> sessions;
        bool operator==(const Section&) const = default;
    };

    // One line of the page: a day header, a session header or a visit.
    struct ListItem {
        enum class Kind { day, session, visit };
        Kind kind = Kind::day;
        // The day's title or the session's time text.
        std::string text;
        Date day;
        Uuid sessionID;
        Summary summary;

        // "day-" and the day in seconds since 1970, "session-" and the session's id, "visit-"
        // and the visit's id.
        std::string id() const;
        bool operator==(const ListItem&) const = default;
    };

    // A change of the list as a list view applies it: at `position`, `removed` items gave way
    // to `added` ones.
    struct ListChange {
        std::size_t position = 0;
        std::size_t removed = 0;
        std::size_t added = 0;
        bool operator==(const ListChange&) const = default;
    };
    static std::optional<ListChange> listChange(const std::vector<ListItem>& before, const std::vector<ListItem>& after);

    struct Services {
        MainQueue& mainQueue;
        BackgroundQueue& background;
        Clock& clock;
        std::shared_ptr<WordEmbeddingSource> embedding = std::make_shared<NoWordEmbedding>();
        // The calendar days are cut in; the process's own by default.
        std::function<HistoryCalendar()> calendar = HistoryCalendar::current;
    };

    // Follows the history of the profile `selectedProfileID` names among `profiles`; the first
    // history shows at once.
    HistoryPresentation(Published<std::vector<Profile>>& profiles, Published<Uuid>& selectedProfileID,
                        Services services);
    ~HistoryPresentation();
    HistoryPresentation(const HistoryPresentation&) = delete;
    HistoryPresentation& operator=(const HistoryPresentation&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::vector<ListItem>> listItems{objectWillChange, {}};
    Published<std::vector<Section>> sections{objectWillChange, {}};
    Published<std::vector<Uuid>> ordered{objectWillChange, {}};
    Published<bool> isSearching{objectWillChange, false};
    Published<bool> isPreparing{objectWillChange, false};
    // Fires after `listItems` changed, with the range that changed.
    sigc::signal<void(ListChange)> listItemsChanged;
    // Fires after the search text changed.
    sigc::signal<void()> queryChanged;

    const std::string& query() const { return query_; }
    // A different text runs the search at once; the empty text shows the whole history.
    void setQuery(std::string query);
    const std::optional<Uuid>& profileID() const { return profileID_; }
    // Whether the visit is listed now.
    bool isVisible(const Uuid& visitID) const;
    bool isBusy() const { return isPreparing.get() || isSearching.get(); }

    // Cuts everything again for a new day, time zone or locale.
    void refreshForCalendarChange();

    // The rows' sections in the model's day titles; the list of sections.
    std::vector<Section> makeSections(const std::vector<RowPtr>& rows);
    static std::vector<ListItem> makeListItems(const std::vector<Section>& sections);

private:
    struct Build;

    void sourceChanged(bool atCreation = false);
    void showFirstScreen(const std::vector<Visit>& history, const Uuid& profileID);
    const std::vector<Visit>& selectedHistory() const;
    void continueSnapshot();
    void reserveSnapshot(std::size_t visits);
    void update(std::shared_ptr<const PackedVisits> visits, const std::optional<Uuid>& profileID,
                bool reuseRows);
    void applyQuery();
    void applySearchResults(const std::vector<RowPtr>& rows);
    void showLists(std::vector<Section> sections, std::vector<ListItem> items, std::vector<Uuid> ordered);
    void showUnfiltered();
    void publishMadeSections(Build& build);
    // Frees the values on a worker: a long history's lists and rows take longer to free than a
    // main-thread slice may last. Nothing else touches them once they go.
    template <class... Values>
    void releaseLater(Values&&... values) {
        auto held = std::make_shared<std::tuple<std::decay_t<Values>...>>(std::forward<Values>(values)...);
        services_.background.run([held = std::move(held)]() mutable { held.reset(); });
    }
    // The same for the values of a history of `length` visits; a short one's go at once.
    template <class... Values>
    void releaseIfLong(std::size_t length, Values&&... values) {
        if (length > rowSlice) releaseLater(std::forward<Values>(values)...);
    }
    // Sets the whole history's new lists; they show at the next `showUnfiltered`.
    void setUnfiltered(std::vector<Section> sections, std::vector<ListItem> items, std::vector<Uuid> ordered);
    void clearLists();
    void startBuild(std::unique_ptr<Build> build);
    void continueBuild(std::uint64_t sourceRevision, std::uint64_t searchRevision);
    void cancelTasks();
    void scheduleMidnight();
    CalendarDays& calendarDays(const HistoryCalendar& calendar);

    Published<std::vector<Profile>>& profiles_;
    Published<Uuid>& selectedProfileID_;
    Services services_;
    std::string query_;
    std::optional<Uuid> profileID_;
    mutable std::optional<std::unordered_set<Uuid>> visible_;
    std::vector<RowPtr> rows_;
    // Shared with a preparation that may take rows over, so a change copies no map.
    std::shared_ptr<const std::unordered_map<Uuid, RowPtr>> rowsByID_;
    std::map<Date, std::string> dayTitles_;
    // The whole history's lists. While they are the ones shown they live in the published
    // values, and these are empty: 100,000 visits make lists too long to copy in a main-thread
    // slice, so they move between the two places instead.
    std::vector<Section> unfilteredSections_;
    std::vector<ListItem> unfilteredListItems_;
    std::vector<Uuid> unfilteredOrdered_;
    bool unfilteredShown_ = false;
    std::shared_ptr<const PackedVisits> sourceVisits_;
    // The visits of `rows_` in history order with their days, as the search worker reads them.
    std::shared_ptr<const HistorySearchSource> searchSource_;
    std::uint64_t sourceRevision_ = 0;
    std::uint64_t searchRevision_ = 0;
    HistoryPreparationWorker preparationWorker_;
    HistorySearchWorker searchWorker_;
    std::shared_ptr<CancellationToken> preparationCancel_;
    std::shared_ptr<CancellationToken> searchCancel_;
    std::unique_ptr<Build> build_;
    std::optional<MainQueue::TaskID> buildTask_;
    // A long history is compared with the one shown, and copied when it differs, a slice at a
    // time: both take longer than a main-thread slice may last.
    std::optional<HistorySnapshot> snapshot_;
    std::optional<MainQueue::TaskID> snapshotTask_;
    std::optional<MainQueue::TaskID> midnightTask_;
    // The rows of the first screen listed at creation, while it is what is listed, for the
    // preparation of that profile's history to take over.
    std::shared_ptr<const std::unordered_map<Uuid, RowPtr>> firstScreenRows_;
    std::optional<Uuid> firstScreenProfile_;
    std::unique_ptr<LocalPageSearch::Query> lastQuery_;
    std::shared_ptr<const WordEmbedding> embedding_;
    bool embeddingLoaded_ = false;
    std::unique_ptr<CalendarDays> days_;
    std::vector<sigc::connection> connections_;
    Lifetime<HistoryPresentation> lifetime_{this};
};

}  // namespace mirl
