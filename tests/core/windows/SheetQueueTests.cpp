#include <gtest/gtest.h>

#include <set>

#include "core/windows/WindowSheetQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;

namespace {

// A queue over windows that are on screen unless listed as hidden; every start, cancel and
// done callback is kept.
struct Sheets {
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    std::set<Uuid> hidden;
    WindowSheetQueue queue{mainQueue, [this](const Uuid& id) { return !hidden.count(id); }};
    std::vector<std::string> log;
    std::map<std::string, WindowSheetQueue::Done> done;

    void add(const Uuid& window, const std::string& name) {
        queue.enqueue(
            window,
            [this, name](WindowSheetQueue::Done finished) {
                log.push_back("start " + name);
                done[name] = std::move(finished);
            },
            [this, name] { log.push_back("cancel " + name); });
    }
};

}  // namespace

TEST(WindowSheetQueue, ShowsOneSheetPerWindowInOrderAndTheNextOnALaterTurn) {
    Sheets sheets;
    Uuid a = Uuid::make(), b = Uuid::make();
    sheets.add(a, "a1");
    sheets.add(a, "a2");
    sheets.add(b, "b1");
    // Windows are independent; a second sheet of one window waits.
    EXPECT_EQ(sheets.log, (std::vector<std::string>{"start a1", "start b1"}));
    EXPECT_TRUE(sheets.queue.isPresenting(a));
    EXPECT_EQ(sheets.queue.count(a), 2u);

    sheets.done["a1"]();
    EXPECT_EQ(sheets.log.size(), 2u) << "the next sheet started inside the done callback";
    EXPECT_FALSE(sheets.queue.isPresenting(a));
    // A second call of the same done callback changes nothing.
    sheets.done["a1"]();
    sheets.mainQueue.runUntilIdle();
    EXPECT_EQ(sheets.log, (std::vector<std::string>{"start a1", "start b1", "start a2"}));
    EXPECT_EQ(sheets.queue.count(a), 1u);
}

TEST(WindowSheetQueue, ALateDoneCallOfAnEndedSheetNeverEndsTheOneOnScreen) {
    Sheets sheets;
    Uuid a = Uuid::make();
    sheets.add(a, "first");
    sheets.add(a, "second");
    sheets.add(a, "third");
    sheets.done["first"]();
    sheets.mainQueue.runUntilIdle();
    ASSERT_EQ(sheets.log.back(), "start second");
    // The first sheet's owner calls its done callback again, after the second started.
    sheets.done["first"]();
    sheets.mainQueue.runUntilIdle();
    EXPECT_TRUE(sheets.queue.isPresenting(a));
    EXPECT_EQ(sheets.queue.count(a), 2u);
    EXPECT_EQ(sheets.log.back(), "start second");
    sheets.done["second"]();
    sheets.mainQueue.runUntilIdle();
    EXPECT_EQ(sheets.log.back(), "start third");
}

TEST(WindowSheetQueue, SheetsOfAWindowOffScreenAreCancelledAtOnceInOrder) {
    Sheets sheets;
    Uuid a = Uuid::make();
    sheets.hidden.insert(a);
    sheets.add(a, "one");
    sheets.add(a, "two");
    EXPECT_EQ(sheets.log, (std::vector<std::string>{"cancel one", "cancel two"}));
    EXPECT_EQ(sheets.queue.count(a), 0u);

    // A window that goes off screen while a sheet shows: the queued ones are cancelled when
    // the next would start.
    Uuid b = Uuid::make();
    sheets.log.clear();
    sheets.add(b, "shown");
    sheets.add(b, "queued 1");
    sheets.add(b, "queued 2");
    sheets.hidden.insert(b);
    sheets.done["shown"]();
    sheets.mainQueue.runUntilIdle();
    EXPECT_EQ(sheets.log, (std::vector<std::string>{"start shown", "cancel queued 1", "cancel queued 2"}));
}

TEST(WindowSheetQueue, ClosingAWindowCancelsItsQueuedSheetsButNotTheOneOnScreen) {
    Sheets sheets;
    Uuid a = Uuid::make();
    sheets.add(a, "shown");
    sheets.add(a, "queued 1");
    sheets.add(a, "queued 2");
    sheets.queue.release(a);
    EXPECT_EQ(sheets.log, (std::vector<std::string>{"start shown", "cancel queued 1", "cancel queued 2"}));
    EXPECT_FALSE(sheets.queue.isPresenting(a));
    // The sheet on screen ends later: nothing more happens for the closed window.
    sheets.done["shown"]();
    sheets.mainQueue.runUntilIdle();
    EXPECT_EQ(sheets.log.size(), 3u);
}

TEST(WindowSheetQueue, ADoneCallbackOutlivingTheQueueDoesNothing) {
    WindowSheetQueue::Done done;
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    {
        WindowSheetQueue queue(mainQueue, [](const Uuid&) { return true; });
        queue.enqueue(Uuid::make(), [&](WindowSheetQueue::Done d) { done = std::move(d); }, [] {});
    }
    done();
    mainQueue.runUntilIdle();
}
