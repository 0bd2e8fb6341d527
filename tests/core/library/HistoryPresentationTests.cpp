#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/library/HistoryPresentation.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "HistoryFixtures.h"

using namespace mirl;
using namespace mirl::test;

namespace {

using Kind = HistoryPresentation::ListItem::Kind;

// A clock on a slow machine: each reading finds a millisecond gone.
class SlowMachineClock final : public Clock {
public:
    explicit SlowMachineClock(Date now) : now_(now) {}
    Date now() const override { return now_; }
    std::chrono::nanoseconds monotonic() const override { return elapsed_ += std::chrono::milliseconds(1); }

private:
    Date now_;
    mutable std::chrono::nanoseconds elapsed_{0};
};

class HistoryPresentationTest : public ::testing::Test {
protected:
    HistoryPresentationTest() : clock(utc(2024, 3, 11, 14)), mainQueue(clock) {
        Profile first, second;
        first.name = "first";
        second.name = "second";
        profiles.set({first, second});
        selected.set(first.id);
    }

    std::unique_ptr<HistoryPresentation> makeModel(Clock* modelClock = nullptr) {
        auto model = std::make_unique<HistoryPresentation>(
            profiles, selected,
            HistoryPresentation::Services{mainQueue, background, modelClock ? *modelClock : clock,
                                          std::make_shared<NoWordEmbedding>(),
                                          [] { return HistoryCalendar{"America/New_York", "en_US"}; }});
        model->listItemsChanged.connect([this](HistoryPresentation::ListChange change) { changes.push_back(change); });
        return model;
    }

    void setHistory(std::size_t profile, std::vector<Visit> visits) {
        profiles.modify([&](auto& list) { list[profile].history = std::move(visits); });
    }

    // `count` visits a minute apart going back from 13:00 UTC on 11 March, to `count` addresses
    // of `hosts` hosts.
    static std::vector<Visit> visits(std::size_t count, const std::string& host = "example") {
        std::vector<Visit> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(visitAt(utc(2024, 3, 11, 13).addingSeconds(-60.0 * static_cast<double>(i)),
                                  "https://" + host + ".test/" + std::to_string(i), host + " page " + std::to_string(i)));
        return out;
    }

    // Runs the background work and the main-thread work it hands back until both are idle.
    std::size_t settle() {
        std::size_t mainTasks = 0;
        for (;;) {
            std::size_t ran = background.runAll();
            std::size_t main = mainQueue.runUntilIdle();
            mainTasks += main;
            if (ran == 0 && main == 0) return mainTasks;
        }
    }

    // Runs the work one main-thread task at a time until something is listed.
    bool runUntilListed(const HistoryPresentation& model) {
        while (model.listItems->empty()) {
            background.runAll();
            if (!mainQueue.runOne() && background.pendingCount() == 0) return false;
        }
        return true;
    }

    static std::vector<std::string> ids(const std::vector<HistoryPresentation::ListItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.id());
        return out;
    }

    static void expectVisibleIsOrdered(const HistoryPresentation& model) {
        for (const auto& id : model.ordered.get()) EXPECT_TRUE(model.isVisible(id));
        EXPECT_FALSE(model.isVisible(Uuid::make()));
    }

    std::size_t visitItems(const HistoryPresentation& model) {
        return std::count_if(model.listItems->begin(), model.listItems->end(),
                             [](const auto& item) { return item.kind == Kind::visit; });
    }

    ManualClock clock;
    ManualMainQueue mainQueue;
    ManualBackgroundQueue background;
    Published<std::vector<Profile>> profiles;
    Published<Uuid> selected;
    std::vector<HistoryPresentation::ListChange> changes;
};

TEST_F(HistoryPresentationTest, ShowsShortHistoriesAtOnce) {
    setHistory(0, visits(512));
    std::vector<bool> preparing;
    auto model = makeModel();
    model->isPreparing.changed().connect([&] { preparing.push_back(model->isPreparing.get()); });
    EXPECT_FALSE(model->isPreparing.get());
    EXPECT_EQ(model->ordered->size(), 512u);
    EXPECT_EQ(visitItems(*model), 512u);
    EXPECT_EQ(model->ordered->front(), profiles->at(0).history.front().id);
    expectVisibleIsOrdered(*model);
    EXPECT_TRUE(preparing.empty());
}

TEST_F(HistoryPresentationTest, PreparesLongHistoriesInTheBackgroundInSlices) {
    setHistory(0, visits(3000));
    auto model = makeModel();
    EXPECT_TRUE(model->isPreparing.get());
    // Only its newest day is listed at once.
    EXPECT_EQ(model->sections->size(), 1u);
    // The rows go into place over several turns of the main thread.
    EXPECT_GE(settle(), 3u);
    EXPECT_FALSE(model->isPreparing.get());
    EXPECT_EQ(model->ordered->size(), 3000u);
    EXPECT_EQ(visitItems(*model), 3000u);
    expectVisibleIsOrdered(*model);
    // 3000 minutes back from 13:00 UTC on 11 March reach into 9 March in New York.
    ASSERT_FALSE(model->sections->empty());
    EXPECT_EQ(model->sections->front().title, "today — monday, march 11");
    EXPECT_EQ(model->sections->at(1).title, "yesterday — sunday, march 10");
    EXPECT_EQ(model->sections->back().title, "saturday, march 9");

    setHistory(0, visits(513));
    EXPECT_TRUE(model->isPreparing.get());
    // With no search text the old list stays while the new one is made.
    EXPECT_EQ(model->ordered->size(), 3000u);
    settle();
    EXPECT_FALSE(model->isPreparing.get());
    EXPECT_EQ(model->ordered->size(), 513u);
}

TEST_F(HistoryPresentationTest, ALongHistoryShowsItsFirstScreenBeforeTheRest) {
    setHistory(0, visits(5000));
    auto model = makeModel();
    // What a list view shows: the items listed at creation, then each announced change.
    std::vector<std::string> mirror = ids(model->listItems.get());
    model->listItemsChanged.connect([&](HistoryPresentation::ListChange change) {
        auto now = ids(model->listItems.get());
        mirror.erase(mirror.begin() + static_cast<std::ptrdiff_t>(change.position),
                     mirror.begin() + static_cast<std::ptrdiff_t>(change.position + change.removed));
        mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(change.position),
                      now.begin() + static_cast<std::ptrdiff_t>(change.position),
                      now.begin() + static_cast<std::ptrdiff_t>(change.position + change.added));
    });
    // The first slice lists the first sections, while the rest is still being made.
    ASSERT_TRUE(runUntilListed(*model));
    EXPECT_TRUE(model->isPreparing.get());
    const auto first = ids(model->listItems.get());
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), 5000u);
    EXPECT_EQ(model->ordered->size(), static_cast<std::size_t>(visitItems(*model)));
    expectVisibleIsOrdered(*model);
    settle();
    EXPECT_FALSE(model->isPreparing.get());
    const auto whole = ids(model->listItems.get());
    EXPECT_EQ(model->ordered->size(), 5000u);
    ASSERT_GE(whole.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
    // The announced ranges add up to the list as it stands.
    EXPECT_EQ(mirror, whole);
}

TEST_F(HistoryPresentationTest, ALongHistoryListsItsNewestDaysAtCreation) {
    // 3000 minutes back from 9:00 in New York on 11 March: 541 of them today.
    setHistory(0, visits(3000));
    auto model = makeModel();
    EXPECT_TRUE(model->isPreparing.get());
    ASSERT_EQ(model->sections->size(), 1u);
    EXPECT_EQ(model->sections->front().title, "today — monday, march 11");
    EXPECT_EQ(model->ordered->size(), 541u);
    EXPECT_EQ(model->ordered->front(), profiles->at(0).history.front().id);
    expectVisibleIsOrdered(*model);
    const auto first = model->listItems.get();
    settle();
    EXPECT_FALSE(model->isPreparing.get());
    EXPECT_EQ(model->ordered->size(), 3000u);
    // The whole history goes on from the first screen, with its very rows.
    ASSERT_GT(model->listItems->size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), model->listItems->begin()));
    EXPECT_EQ(changes.back(), (HistoryPresentation::ListChange{first.size(), 0, model->listItems->size() - first.size()}));

    struct Case {
        const char* what;
        double spacing;
        std::size_t count;
        std::size_t addresses;
        std::size_t days;
    };
    const Case cases[] = {
        // Up to four days until a screen's worth of visits.
        {"a visit every six hours", 6 * 3600, 600, 600, 4},
        {"a visit every two hours", 2 * 3600, 600, 600, 4},
        {"sixty visits a day", 24 * 60, 2000, 2000, 3},
        // A day of more visits than the first slice of rows, to a few addresses: a short list
        // that the rest follows only once the preparation's first day is made.
        {"a visit every twenty seconds to ten addresses", 20, 3000, 10, 1},
        // A day too long for one slice waits for the preparation.
        {"a visit every two seconds", 2, 6000, 6000, 0},
    };
    for (const auto& c : cases) {
        std::vector<Visit> history;
        for (std::size_t i = 0; i < c.count; ++i)
            history.push_back(visitAt(utc(2024, 3, 11, 13).addingSeconds(-c.spacing * static_cast<double>(i)),
                                      "https://spaced.test/" + std::to_string(i % c.addresses),
                                      "spaced " + std::to_string(i % c.addresses)));
        std::shuffle(history.begin(), history.end(), std::mt19937(5));
        setHistory(0, history);
        auto spaced = makeModel();
        EXPECT_EQ(spaced->sections->size(), c.days) << c.what;
        expectVisibleIsOrdered(*spaced);
        const auto shown = ids(spaced->listItems.get());
        settle();
        const auto whole = ids(spaced->listItems.get());
        EXPECT_EQ(spaced->ordered->size(), c.count) << c.what;
        ASSERT_GE(whole.size(), shown.size()) << c.what;
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), whole.begin())) << c.what;
    }
}

TEST_F(HistoryPresentationTest, TypingWhileALongHistoryAppearsShowsOnlyTheSearch) {
    auto history = visits(4000, "alpha");
    auto more = visits(30, "beta");
    history.insert(history.end(), more.begin(), more.end());
    setHistory(0, history);
    auto model = makeModel();
    ASSERT_TRUE(runUntilListed(*model));
    ASSERT_TRUE(model->isPreparing.get());
    model->setQuery("beta");
    EXPECT_TRUE(model->listItems->empty());
    settle();
    EXPECT_EQ(model->ordered->size(), 30u);
    model->setQuery("");
    EXPECT_EQ(model->ordered->size(), 4030u);
}

TEST_F(HistoryPresentationTest, ALongHistoryIsComparedAndCopiedOverSeveralSlices) {
    auto history = visits(6000);
    setHistory(0, history);
    auto model = makeModel();
    settle();
    std::vector<bool> preparing;
    model->isPreparing.changed().connect([&] { preparing.push_back(model->isPreparing.get()); });

    // A change elsewhere in the profile leaves the history as it is: nothing is prepared again.
    profiles.modify([](auto& list) { list[0].name = "renamed"; });
    EXPECT_GE(settle(), 2u);
    EXPECT_TRUE(preparing.empty());

    // A visit retitled deep in the history, the length unchanged, is found and shown.
    history[5000].title = "retitled";
    setHistory(0, history);
    EXPECT_FALSE(model->isPreparing.get());
    settle();
    EXPECT_EQ(preparing, (std::vector<bool>{true, false}));
    const auto& rows = model->sections->back().rows;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row->title() == "retitled"; }));
    EXPECT_EQ(model->ordered->size(), 6000u);
}

TEST_F(HistoryPresentationTest, SlicesEndEarlierWhenTheMachineIsSlow) {
    auto history = visits(6000);
    setHistory(0, history);
    auto still = makeModel();
    const std::size_t stillSlices = settle();
    SlowMachineClock slowClock(clock.now());
    auto slow = makeModel(&slowClock);
    const std::size_t slowSlices = settle();
    // The slices stop at their time, well before their count, and make the same list.
    EXPECT_GT(slowSlices, 3 * stillSlices);
    EXPECT_EQ(ids(slow->listItems.get()), ids(still->listItems.get()));
    EXPECT_EQ(slow->ordered.get(), still->ordered.get());

    // So does the comparison with a changed history, and its copy.
    history[5000].title = "retitled";
    setHistory(0, history);
    settle();
    EXPECT_EQ(ids(slow->listItems.get()), ids(still->listItems.get()));
    const auto& rows = slow->sections->back().rows;
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row->title() == "retitled"; }));
}

TEST_F(HistoryPresentationTest, ReusesRowsOfUnchangedVisits) {
    auto history = visits(20);
    setHistory(0, history);
    auto model = makeModel();
    auto before = model->sections->front().rows;
    history[3].title = "retitled";
    setHistory(0, history);
    auto after = model->sections->front().rows;
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[3], after[3]);
    EXPECT_EQ(after[3]->title(), "retitled");
}

TEST_F(HistoryPresentationTest, ListItemIDsAreStableAndDistinct) {
    Date t = utc(2024, 3, 11, 13);
    std::vector<Visit> history = {visitAt(t, "https://a.test/"), visitAt(t.addingSeconds(-30), "https://a.test/"),
                                  visitAt(t.addingSeconds(-3600), "https://b.test/")};
    setHistory(0, history);
    auto model = makeModel();
    auto first = ids(model->listItems.get());
    // The day (midnight in New York is 04:00 UTC), the two sessions with their visits.
    std::vector<std::string> expected = {
        "day-1710129600.0",
        "session-" + history[0].id.toString(), "visit-" + history[0].id.toString(),
        "session-" + history[2].id.toString(), "visit-" + history[2].id.toString()};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(model->listItems->at(2).summary.count(), 2u);
    EXPECT_TRUE(model->listItems->at(2).summary.holds(history[1].id));
    EXPECT_EQ(model->listItems->at(0).text, "today — monday, march 11");
    EXPECT_EQ(ids(HistoryPresentation::makeListItems(model->sections.get())), first);
    std::set<std::string> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), first.size());
}

TEST_F(HistoryPresentationTest, SearchesShortHistoriesAtOnce) {
    auto history = visits(10, "alpha");
    auto more = visits(10, "beta");
    history.insert(history.end(), more.begin(), more.end());
    setHistory(0, history);
    auto model = makeModel();
    auto whole = model->listItems.get();
    model->setQuery("beta");
    EXPECT_FALSE(model->isSearching.get());
    EXPECT_EQ(model->ordered->size(), 10u);
    expectVisibleIsOrdered(*model);
    model->setQuery("zzz");
    EXPECT_TRUE(model->ordered->empty());
    EXPECT_TRUE(model->listItems->empty());
    // A search that matches everything rebuilds the same list.
    model->setQuery("test");
    EXPECT_EQ(ids(model->listItems.get()), ids(whole));
    model->setQuery("");
    EXPECT_EQ(model->listItems.get(), whole);
    // Setting the same text again changes nothing.
    std::size_t changeCount = changes.size();
    model->setQuery("");
    EXPECT_EQ(changes.size(), changeCount);
}

TEST_F(HistoryPresentationTest, SearchesLongHistoriesInTheBackground) {
    auto history = visits(600, "alpha");
    auto more = visits(100, "beta");
    history.insert(history.end(), more.begin(), more.end());
    setHistory(0, history);
    auto model = makeModel();
    settle();
    auto whole = model->listItems.get();

    model->setQuery("beta");
    EXPECT_TRUE(model->isSearching.get());
    settle();
    EXPECT_FALSE(model->isSearching.get());
    EXPECT_EQ(model->ordered->size(), 100u);
    expectVisibleIsOrdered(*model);

    // Everything matching puts the whole list back as it was stored.
    model->setQuery("test");
    settle();
    EXPECT_EQ(model->listItems.get(), whole);
}

TEST_F(HistoryPresentationTest, MakesTheSearchTextsWhileTheRowsGoIntoPlace) {
    auto history = visits(4000, "alpha");
    auto more = visits(30, "beta");
    history.insert(history.end(), more.begin(), more.end());
    setHistory(0, history);
    auto model = makeModel();
    // The history's copy, a slice at a time, then its preparation on the worker.
    while (mainQueue.runOne()) {
    }
    ASSERT_GT(background.runAll(), 0u);
    // The preparation comes back and its first rows go into place: the search worker has its
    // texts to make already, before the last rows are in place.
    ASSERT_TRUE(mainQueue.runOne());
    EXPECT_TRUE(model->isPreparing.get());
    EXPECT_EQ(background.pendingCount(), 1u);
    background.runAll();
    settle();
    EXPECT_FALSE(model->isPreparing.get());
    // A search right away answers from them.
    model->setQuery("beta");
    EXPECT_TRUE(model->isSearching.get());
    settle();
    EXPECT_FALSE(model->isSearching.get());
    EXPECT_EQ(model->ordered->size(), 30u);
    expectVisibleIsOrdered(*model);
}

TEST_F(HistoryPresentationTest, NeverShowsAStaleSearch) {
    auto history = visits(600, "alpha");
    for (const auto& more : {visits(100, "beta"), visits(50, "gamma")}) history.insert(history.end(), more.begin(), more.end());
    setHistory(0, history);
    auto model = makeModel();
    settle();
    auto whole = model->ordered.get();

    // Two keystrokes before any result: only the second is shown.
    model->setQuery("beta");
    model->setQuery("gamma");
    settle();
    EXPECT_EQ(model->ordered->size(), 50u);

    // A result that arrives after the next keystroke is dropped.
    model->setQuery("beta");
    background.runAll();  // its result waits on the main queue
    model->setQuery("alpha");
    mainQueue.runUntilIdle();
    EXPECT_EQ(model->ordered->size(), 50u);
    EXPECT_TRUE(model->isSearching.get());
    settle();
    EXPECT_EQ(model->ordered->size(), 600u);
    EXPECT_FALSE(model->isSearching.get());

    // A result that arrives after the history changed is dropped; the new history is searched.
    model->setQuery("beta");
    background.runAll();
    auto shorter = visits(550, "beta");
    setHistory(0, shorter);
    settle();
    EXPECT_EQ(model->ordered->size(), 550u);
    for (const auto& id : model->ordered.get())
        EXPECT_TRUE(std::any_of(shorter.begin(), shorter.end(), [&](const Visit& v) { return v.id == id; }));
}

TEST_F(HistoryPresentationTest, TypingWhilePreparingWaitsForThePreparation) {
    setHistory(0, visits(100));
    auto model = makeModel();
    setHistory(0, visits(700));
    EXPECT_TRUE(model->isPreparing.get());
    EXPECT_EQ(model->ordered->size(), 100u);
    model->setQuery("page 69");
    EXPECT_TRUE(model->ordered->empty());
    EXPECT_FALSE(model->isSearching.get());
    background.runAll();
    EXPECT_TRUE(model->ordered->empty());
    settle();
    EXPECT_FALSE(model->isPreparing.get());
    // Titles with "page 69", and those whose text holds both words: 169, 269, ... 669.
    EXPECT_EQ(model->ordered->size(), 17u);
}

TEST_F(HistoryPresentationTest, SwitchingProfilesEmptiesTheListAtOnce) {
    setHistory(0, visits(30));
    setHistory(1, visits(600, "other"));
    auto model = makeModel();
    EXPECT_EQ(model->ordered->size(), 30u);
    selected.set(profiles->at(1).id);
    EXPECT_TRUE(model->listItems->empty());
    EXPECT_TRUE(model->ordered->empty());
    EXPECT_EQ(model->profileID(), profiles->at(1).id);
    settle();
    EXPECT_EQ(model->ordered->size(), 600u);
    // A profile id that names no profile shows an empty history.
    selected.set(Uuid::make());
    settle();
    EXPECT_TRUE(model->listItems->empty());
}

TEST_F(HistoryPresentationTest, MovesTodayAndYesterdayAtMidnight) {
    std::vector<Visit> history = {visitAt(utc(2024, 3, 11, 13)), visitAt(utc(2024, 3, 10, 13))};
    setHistory(0, history);
    auto model = makeModel();
    EXPECT_EQ(model->sections->at(0).title, "today — monday, march 11");
    EXPECT_EQ(model->sections->at(1).title, "yesterday — sunday, march 10");
    // Midnight in New York is 04:00 UTC on 12 March, 14 hours after the clock's start.
    mainQueue.advance(std::chrono::hours(13));
    EXPECT_EQ(model->sections->at(0).title, "today — monday, march 11");
    mainQueue.advance(std::chrono::hours(1));
    EXPECT_EQ(model->sections->at(0).title, "yesterday — monday, march 11");
    EXPECT_EQ(model->sections->at(1).title, "sunday, march 10");
    // The next midnight is watched too.
    mainQueue.advance(std::chrono::hours(24));
    EXPECT_EQ(model->sections->at(0).title, "monday, march 11");
}

TEST_F(HistoryPresentationTest, RefreshesWhenTheTimeZoneChanges) {
    setHistory(0, {visitAt(utc(2024, 3, 11, 13))});
    auto model = makeModel();
    auto row = model->sections->at(0).rows.at(0);
    historyCalendarChanged().emit();
    // Every row is made again.
    EXPECT_NE(model->sections->at(0).rows.at(0), row);
}

TEST_F(HistoryPresentationTest, ReportsTheRangesThatChanged) {
    Date t = utc(2024, 3, 11, 13);
    std::vector<Visit> history = {visitAt(t, "https://a.test/"), visitAt(t.addingSeconds(-60), "https://b.test/"),
                                  visitAt(t.addingSeconds(-120), "https://c.test/")};
    setHistory(0, history);
    auto model = makeModel();
    changes.clear();
    // Deleting the middle visit removes its item alone.
    setHistory(0, {history[0], history[2]});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (HistoryPresentation::ListChange{3, 1, 0}));

    using Change = HistoryPresentation::ListChange;
    std::vector<HistoryPresentation::ListItem> a(3), b(3);
    a[0].text = "x";
    b[0].text = "x";
    a[2].text = "old";
    b[2].text = "new";
    EXPECT_EQ(HistoryPresentation::listChange(a, b), (Change{2, 1, 1}));
    EXPECT_FALSE(HistoryPresentation::listChange(a, a));
    EXPECT_EQ(HistoryPresentation::listChange({}, a), (Change{0, 0, 3}));
}

TEST_F(HistoryPresentationTest, RowsShowTitlesWithoutSchemesAndHostsAsWritten) {
    Date t = utc(2024, 3, 11, 13);
    std::vector<Visit> history = {visitAt(t, "https://www.Example.test/a?q=1#f", ""),
                                  visitAt(t.addingSeconds(-1), "https://b.test/", "HTTPS://b.test/page"),
                                  visitAt(t.addingSeconds(-2), "not an address", "")};
    setHistory(0, history);
    auto model = makeModel();
    const auto& rows = model->sections->at(0).rows;
    EXPECT_EQ(rows[0]->title(), "Example.test/a");
    EXPECT_EQ(rows[0]->host(), "www.Example.test");
    EXPECT_EQ(rows[1]->title(), "b.test/page");
    EXPECT_EQ(rows[2]->host(), "");
}

}  // namespace
