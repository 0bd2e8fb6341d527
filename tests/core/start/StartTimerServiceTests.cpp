/*
 * Steps the start timer service by hand through loading, ticking, saving and finishing, using a
 * temporary folder, a clock that moves only when told and queues the test runs itself. A typical
 * test builds a service, changes a record through `update`, then moves `queue` so that the outcome
 * of the write and the finish actions come back. The file on disk and the list of finished ids are
 * what the tests look at afterwards. Two plain tests check the countdown and stopwatch values
 * alone, with dates passed in and no service.
 */
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/start/StartTimerService.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// Upper case, as the service writes ids, so tests can search the file's text for it directly.
const char* profileText = "1D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B11";
const Uuid profile = *Uuid::fromString(profileText);
const Uuid other = *Uuid::fromString("2D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B12");

class StartTimerServiceTest : public ::testing::Test {
protected:
    // The writes run as soon as they are given; their outcome comes back through `queue`.
    StartTimerServiceTest() { background.runsAtOnce = true; }
    // Reads whatever the file holds at that moment, so a test that needs saved records calls
    // `write` first. Both ids are in the set of known profiles; a record under another id is
    // dropped at load. With `automatic` false no ticker runs, and a due countdown waits for the
    // next update.
    std::unique_ptr<StartTimerService> make(bool automatic = true) {
        return std::make_unique<StartTimerService>(
            file(), std::set<Uuid>{profile, other}, automatic,
            [this](const Uuid& id) {
                finishes.push_back(id);
                // The file is written before any finish action runs.
                fileWhenFinished = readFile(file());
            },
            queue, background, clock);
    }
    std::filesystem::path file() const { return dir / "start-timers.json"; }
    void write(const std::string& text) { writeFileAtomically(file(), text, 0600); }
    std::string read() const { return readFile(file()); }

    test::TempDir dir;
    test::ManualClock clock;
    // Takes `clock` in its initialiser, so it has to be declared after it: members are built in
    // the order of their declaration.
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    std::vector<Uuid> finishes;
    // Overwritten by each finish action, so after two of them it holds what the last one saw.
    std::string fileWhenFinished;
};

TEST_F(StartTimerServiceTest, AnUnusedProfileReadsAsTheDefaultsAndIsNotWritten) {
    auto service = make();
    EXPECT_EQ(service->record(profile), StartTimerRecord{});
    EXPECT_EQ(service->record(profile).countdown.duration, 1500);
    // Building the service writes the file even when there was none, hence the empty list. Asking
    // for a record hands out the defaults without adding an entry.
    EXPECT_EQ(read(), "[]");
    EXPECT_FALSE(service->tickerRunning());
}

TEST_F(StartTimerServiceTest, LoadingFinishesWhatRanOutAndKeepsWhatRuns) {
    Date now = clock.now();
    // Deadlines in the file are seconds since the reference date: one passed ten seconds ago, the
    // other is five seconds away.
    std::string past = formatDouble(now.secondsSinceReferenceDate - 10);
    std::string ahead = formatDouble(now.secondsSinceReferenceDate + 5);
    // Lower-case ids are read; upper-case ones are written.
    write(std::string("[\"") + "1d0f5e5a-3b0c-4c52-9e55-6a2d8e9a0b11" +
          R"(",{"countdown":{"duration":600,"remaining":600,"deadline":)" + past +
          R"(,"finished":false},"stopwatch":{"accumulated":3,"started":)" + past + R"(}},")" +
          "2D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B12" +
          R"(",{"countdown":{"duration":600,"remaining":600,"deadline":)" + ahead +
          R"(,"finished":false},"stopwatch":{"accumulated":0}}])");
    auto service = make();
    auto ranOut = service->record(profile);
    EXPECT_TRUE(ranOut.countdown.finished);
    EXPECT_EQ(ranOut.countdown.remaining, 0);
    EXPECT_FALSE(ranOut.countdown.deadline);
    // The stopwatch counted on while the program was closed.
    EXPECT_EQ(ranOut.stopwatch.elapsedAt(now), 13);
    // Running out while the program was closed marks the countdown as finished but runs no finish
    // action; the list further down still holds only the other profile.
    EXPECT_TRUE(finishes.empty());
    // The correction made at load is saved too, and a countdown without a deadline leaves that key
    // out.
    EXPECT_NE(read().find(std::string("\"") + profileText +
                          "\",{\"countdown\":{\"duration\":600,\"remaining\":0,"
                          "\"finished\":true}"),
              std::string::npos)
        << read();
    EXPECT_TRUE(service->tickerRunning());
    // Exactly at the deadline counts as due, and with no countdown left to watch the ticker stops.
    queue.advance(5s);
    EXPECT_EQ(finishes, std::vector<Uuid>{other});
    EXPECT_FALSE(service->tickerRunning());
}

TEST_F(StartTimerServiceTest, NumbersAreBroughtIntoRangeAtLoad) {
    struct Case {
        const char* countdown;
        double duration, remaining;
    };
    // The duration is held between 1 and 86400 seconds and the remaining time between 0 and that
    // duration: 3000 left of 1500 becomes 1500. Fractions such as 1487.25 are kept, and an unknown
    // key is ignored.
    const Case cases[] = {
        {R"({"duration":0,"remaining":0,"finished":false})", 1, 0},
        {R"({"duration":200000,"remaining":5,"finished":false})", 86400, 5},
        {R"({"duration":1500,"remaining":-5,"finished":false})", 1500, 0},
        {R"({"duration":1500,"remaining":3000,"finished":false})", 1500, 1500},
        {R"({"duration":1487.25,"remaining":3,"finished":false,"extra":1})", 1487.25, 3},
    };
    for (const auto& c : cases) {
        // The stopwatch has limits as well: -2 seconds becomes 0, and a null start reads as not
        // running.
        write(std::string("[\"") + profileText + "\",{\"countdown\":" + c.countdown +
              R"(,"stopwatch":{"accumulated":-2,"started":null}}])");
        // The service lives only until the end of this statement; `auto` makes a copy of the
        // record that outlasts it.
        auto record = make()->record(profile);
        EXPECT_EQ(record.countdown.duration, c.duration) << c.countdown;
        EXPECT_EQ(record.countdown.remaining, c.remaining) << c.countdown;
        EXPECT_EQ(record.stopwatch.accumulated, 0) << c.countdown;
        EXPECT_FALSE(record.stopwatch.started);
    }
}

TEST_F(StartTimerServiceTest, AnUnreadableFileIsSetAsideAndReplaced) {
    // In turn: a countdown without `finished`, an id that is no UUID, an id with no record after
    // it, an object where the list should be, and JSON that breaks off. One bad entry is enough to
    // reject the whole file.
    const char* bad[] = {
        R"(["1D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B11",{"countdown":{"duration":1,"remaining":1},"stopwatch":{"accumulated":0}}])",
        R"(["not a uuid",{"countdown":{"duration":1,"remaining":1,"finished":false},"stopwatch":{"accumulated":0}}])",
        R"(["1D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B11"])",
        R"({"countdown":{}})",
        R"([1,2)",
    };
    for (const char* text : bad) {
        // Removes the file set aside in the round before, so that the count of one below belongs
        // to this text. The folder goes with it and has to be made again.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        write(text);
        auto service = make();
        EXPECT_TRUE(service->records->empty()) << text;
        EXPECT_EQ(read(), "[]");
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("start-timers-unreadable-", 0) == 0)
                aside.push_back(entry.path());
        // Stops the test here if nothing was set aside, since `front` on an empty vector is
        // undefined.
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(readFile(aside.front()), text);
        EXPECT_EQ(aside.front().extension(), ".json");
        ASSERT_TRUE(service->loadProblem()) << text;
        // The message names the file set aside, so the user can find the old data.
        EXPECT_NE(service->loadProblem()->find(aside.front().filename().string()), std::string::npos);
    }
}

TEST_F(StartTimerServiceTest, OtherProfilesRecordsAreDropped) {
    // The record itself is well formed; only its id, which is not in the set given by `make`, gets
    // it dropped, and the file is rewritten without it.
    write(
        R"(["9D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B19",{"countdown":{"duration":1,"remaining":1,"finished":false},"stopwatch":{"accumulated":0}}])");
    auto service = make();
    EXPECT_TRUE(service->records->empty());
    EXPECT_EQ(read(), "[]");
}

TEST(StartCountdown, Operations) {
    Date t{1000};
    StartCountdown running;
    running.start(t);
    auto before = running;
    // Starting a countdown that already runs changes nothing: the deadline stays at 2500 and does
    // not move to 2510.
    running.start(t.addingSeconds(10));
    EXPECT_EQ(running, before);

    StartCountdown finished;
    finished.finish();
    // From the finished state a start begins a whole new run of the default 1500 seconds, although
    // nothing remained.
    finished.start(t);
    EXPECT_EQ(finished.deadline, t.addingSeconds(1500));
    EXPECT_FALSE(finished.finished);

    StartCountdown paused;
    paused.remaining = 600;
    paused.start(t);
    EXPECT_EQ(paused.deadline, t.addingSeconds(600));

    StartCountdown late;
    late.start(t);
    // The deadline was at 1500 seconds, so a pause two seconds later finds it passed and finishes
    // the countdown instead of keeping -2 seconds.
    late.pause(t.addingSeconds(1502));
    EXPECT_EQ(late.remaining, 0);
    EXPECT_TRUE(late.finished);
    EXPECT_FALSE(late.deadline);

    struct Case {
        double minutes, seconds;
    };
    // Minutes go in and seconds come out, held between 1 and 86400: 2000 minutes would be 120000
    // seconds and becomes 86400. Setting a duration also stops a running countdown and fills the
    // remaining time up again.
    for (const auto& c : {Case{0, 1}, Case{1440, 86400}, Case{2000, 86400}, Case{25, 1500}}) {
        StartCountdown countdown;
        countdown.start(t);
        countdown.setDuration(c.minutes);
        EXPECT_EQ(countdown.duration, c.seconds) << c.minutes;
        EXPECT_EQ(countdown.remaining, c.seconds);
        EXPECT_FALSE(countdown.running());
    }
    // A clock set back counts nothing negative.
    StartCountdown ahead;
    ahead.start(t);
    // 500 seconds past the deadline reads as 0, not -500.
    EXPECT_EQ(ahead.remainingAt(t.addingSeconds(2000)), 0);
}

TEST(StartStopwatch, ToggleAndClockSetBack) {
    StartStopwatch stopwatch;
    stopwatch.toggle(Date{100});
    EXPECT_EQ(stopwatch.elapsedAt(Date{90}), 0);
    // Stopping at 90 what was started at 100 adds 0 rather than -10, so a clock set back takes
    // nothing from the total.
    stopwatch.toggle(Date{90});
    EXPECT_EQ(stopwatch.accumulated, 0);
    stopwatch.toggle(Date{100});
    stopwatch.toggle(Date{130});
    EXPECT_EQ(stopwatch.accumulated, 30);
    stopwatch.reset();
    EXPECT_EQ(stopwatch, StartStopwatch{});
}

TEST_F(StartTimerServiceTest, TwoCountdownsDueInOneStepSaveOnceThenFinishBoth) {
    auto service = make();
    for (const auto& id : {profile, other})
        service->update(id, false, [](StartTimerRecord& r, Date t) {
            // One minute, so both countdowns fall due in the same step 60 seconds on.
            r.countdown.setDuration(1);
            r.countdown.start(t);
        });
    EXPECT_TRUE(service->tickerRunning());
    queue.advance(59s);
    EXPECT_TRUE(finishes.empty());
    queue.advance(1s);
    EXPECT_EQ(finishes.size(), 2u);
    // The text read at the last finish action has no deadline left for either profile, so both
    // results were on disk by then.
    EXPECT_EQ(fileWhenFinished.find("deadline"), std::string::npos);
    EXPECT_FALSE(service->tickerRunning());
}

TEST_F(StartTimerServiceTest, AnActionOnADueCountdownFinishesItOnceAfterItsSave) {
    auto service = make(false);
    service->update(profile, false, [](StartTimerRecord& r, Date t) { r.countdown.start(t); });
    EXPECT_FALSE(service->tickerRunning());
    // Moves the time 100 seconds past the deadline without running anything on `queue`, so the
    // countdown is due but not yet handled.
    clock.advance(1600s);
    // The primary button: starts what doesn't run, pauses what does.
    service->update(profile, false, [](StartTimerRecord& r, Date t) {
        // `update` has finished the due countdown before it calls this, so the button finds it
        // stopped and starts a new run instead of pausing the old one.
        if (r.countdown.running())
            r.countdown.pause(t);
        else
            r.countdown.start(t);
    });
    EXPECT_TRUE(finishes.empty());  // the action waits for the write
    queue.runUntilIdle();
    EXPECT_EQ(finishes, std::vector<Uuid>{profile});
    // The new run's deadline is already in the file when the finish action for the old run is
    // called: one write carries both.
    EXPECT_NE(fileWhenFinished.find("deadline"), std::string::npos);
    EXPECT_EQ(service->record(profile).countdown.deadline, clock.now().addingSeconds(1500));
}

TEST_F(StartTimerServiceTest, PausingTheLastRunningCountdownStopsTheTicker) {
    auto service = make();
    service->update(profile, false, [](StartTimerRecord& r, Date t) { r.countdown.start(t); });
    EXPECT_TRUE(service->tickerRunning());
    service->update(profile, false, [](StartTimerRecord& r, Date t) { r.countdown.pause(t); });
    EXPECT_FALSE(service->tickerRunning());
    queue.runUntilIdle();  // the outcomes of the writes
    // Nothing waits on the queue any more, so stopping the ticker left no later tick behind.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(StartTimerServiceTest, PrivateProfilesFinishButAreNeverWritten) {
    auto service = make();
    Uuid secret = Uuid::make();
    // The second argument marks the profile as private: its record lives in memory and its
    // countdown ticks like the others, but the file stays an empty list.
    service->update(secret, true, [](StartTimerRecord& r, Date t) {
        r.countdown.setDuration(1);
        r.countdown.start(t);
    });
    EXPECT_EQ(read(), "[]");
    queue.advance(60s);
    EXPECT_EQ(finishes, std::vector<Uuid>{secret});
    EXPECT_EQ(read(), "[]");
    service->forgetProfile(secret);
    EXPECT_EQ(service->records->count(secret), 0u);
}

TEST_F(StartTimerServiceTest, AFailedSaveSaysSoUntilTheNextSucceeds) {
    // A plain file stands where the parent folder should be, so the write made while the service
    // is built must fail.
    auto blocked = dir / "blocked";
    writeFileAtomically(blocked, "a file where the folder should be");
    StartTimerService service(blocked / "start-timers.json", {profile}, true, nullptr, queue, background,
                              clock);
    // The outcome of a write arrives through the main queue, so `saveError` is only up to date
    // after the queue has run.
    queue.runUntilIdle();
    EXPECT_EQ(service.saveError.get(), std::string(StartTimerService::saveErrorText));
    std::filesystem::remove(blocked);
    // With the blocking file gone, the save makes the missing folder itself, and its success
    // clears the error.
    service.save();
    queue.runUntilIdle();
    EXPECT_FALSE(service.saveError.get());
}

TEST_F(StartTimerServiceTest, TheFileUsesUpperCaseIdsAndDatesFrom2001) {
    auto service = make();
    service->update(profile, false, [](StartTimerRecord& r, Date t) { r.stopwatch.toggle(t); });
    // Compares the whole text, which fixes the order of the keys and shows that a countdown at
    // rest has no deadline key.
    EXPECT_EQ(
        read(),
        std::string("[\"") + profileText +
            R"(",{"countdown":{"duration":1500,"remaining":1500,"finished":false},"stopwatch":{"accumulated":0,"started":)" +
            formatDouble(clock.now().secondsSinceReferenceDate) + "}}]");
    // Only the owner may read or write the file. The service itself set this mode, as the `write`
    // helper is not used here.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
}

// A change is written in a background job, not by the call that made it; on real threads a quit
// right after it, which waits for the jobs given and not for the main loop, leaves it on disk.
TEST_F(StartTimerServiceTest, AChangeIsWrittenOffTheMainThreadAndAQuitRightAfterItKeepsIt) {
    background.runsAtOnce = false;
    auto service = make();
    // Clears the write made while the service was built, so that the one pending job counted below
    // is the change itself.
    background.runAll();
    service->update(profile, false, [](StartTimerRecord& r, Date t) { r.stopwatch.toggle(t); });
    EXPECT_EQ(read(), "[]");
    EXPECT_EQ(background.pendingCount(), 1u);
    background.runAll();
    EXPECT_NE(read().find(profileText), std::string::npos);
    service.reset();

    // What is read at the end can then only come from the service on real threads.
    std::filesystem::remove(file());
    {
        // Declared before the service, so it is destroyed after it: the service's last job is
        // already handed over when the pool waits for its work.
        test::ThreadPoolQueue pool;
        StartTimerService onThreads(file(), {profile, other}, true, nullptr, queue, pool, clock);
        onThreads.update(other, false, [](StartTimerRecord& r, Date t) { r.countdown.start(t); });
        // The program quits: the service goes, then the end of the background queue waits.
    }
    auto kept = decodeStartTimers(read());
    ASSERT_EQ(kept.count(other), 1u);
    EXPECT_TRUE(kept.at(other).countdown.running());
}

}  // namespace
}  // namespace mirl
