/*
 * Runs the alarms extensions set against a clock and a main queue that move only when a test moves
 * them, so due times can be checked to the millisecond. Calls go in as an API name with a JSON
 * array of arguments. Whatever fires comes back as JSON text in a list, and nothing reaches that
 * list until the alarms are started and the queue runs. The two pure functions, for reading
 * details and finding the next time, are checked first through tables. The later tests add a file
 * on disk, to follow alarms across restarts, unreadable contents and failed writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionAlarms.h"
#include "core/extensions/ExtensionCalls.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

JsonValue json(const char* text) { return parseJson(text); }

// The clock's start in milliseconds since 1970, as extensions count.
double startTime(const ManualClock& clock) { return clock.now().unixSeconds() * 1000; }

// The members are built in the order they are declared, whatever the initialiser list says. The
// alarms come last because they take the clock and the queue by then ready, and their callback
// writes into the list of fired events.
struct Alarms {
    // Without a file the alarms live in memory only. A shared clock lets several of these stand
    // for one browser restarted, with time running on between them; otherwise each has its own.
    explicit Alarms(std::optional<fs::path> file = std::nullopt, ManualClock* shared = nullptr)
        : clock(shared ? *shared : own),
          queue(clock),
          alarms(std::move(file), clock, queue, [this](const auto& a) { fired.push_back(writeJson(a)); }) {}

    JsonValue perform(const char* api, const char* args) { return alarms.perform(api, json(args)); }

    ManualClock own;
    ManualClock& clock;
    ManualMainQueue queue;
    std::vector<std::string> fired;
    ExtensionAlarms alarms;
};

TEST(ExtensionAlarm, IsMadeFromItsDetails) {
    const double now = 1'000'000;
    struct Case {
        const char* details;
        const char* expected;
    };
    // Times are in milliseconds and delays in minutes, so a delay of 2 gives 1,000,000 + 120,000 =
    // 1,120,000. With a period alone the first time is one period from now, while a delay of 0
    // beside a period means now. A time already past, such as 5, is kept as given. The period of
    // 0.01 is raised to 0.5, which also moves the first time to 1,030,000.
    const Case cases[] = {
        {R"({"when": 1234567})", R"({"name":"a","scheduledTime":1234567})"},
        {R"({"when": 5})", R"({"name":"a","scheduledTime":5})"},
        {R"({"delayInMinutes": 2})", R"({"name":"a","scheduledTime":1120000})"},
        {R"({"periodInMinutes": 1})", R"({"name":"a","scheduledTime":1060000,"periodInMinutes":1})"},
        {R"({"delayInMinutes": 0, "periodInMinutes": 3})",
         R"({"name":"a","scheduledTime":1000000,"periodInMinutes":3})"},
        {R"({"when": 2000000, "periodInMinutes": 1})",
         R"({"name":"a","scheduledTime":2000000,"periodInMinutes":1})"},
        // A shorter period would wake the extension many times a second.
        {R"({"periodInMinutes": 0.01})", R"({"name":"a","scheduledTime":1030000,"periodInMinutes":0.5})"},
        {R"({"when": 1, "delayInMinutes": 1})", "Cannot set both when and delayInMinutes."},
        {"{}", "Must set at least one of when, delayInMinutes, or periodInMinutes."},
        {"null", "Must set at least one of when, delayInMinutes, or periodInMinutes."},
        {R"({"delayInMinutes": -1})", "The alarm’s delay and period must be positive."},
        {R"({"periodInMinutes": 0})", "The alarm’s delay and period must be positive."},
        {R"({"when": "soon"})", "Invalid value for “when”."},
        {R"({"delayInMinutes": true})", "Invalid value for “delayInMinutes”."},
        {"[1]", "Invalid alarm details."},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            // The alarm or the error's text lands in the same string, so one table covers both
            // outcomes. An exception of another type isn't caught here and fails the test.
            got = writeJson(alarmJson(alarmFromDetails("a", json(c.details), now)));
        } catch (const ExtensionCallError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.expected) << c.details;
    }
}

TEST(ExtensionAlarm, RepeatsInStepWithItsFirstSchedule) {
    struct Case {
        double scheduled;
        double now;
        double expected;
    };
    // The next time is the first step of the period strictly after now: exactly at 60,000 it is
    // already 120,000. At 605,000 nine whole periods have passed since 60,000, so the tenth,
    // 660,000, is next.
    const Case cases[] = {
        {60'000, 60'000, 120'000},
        {60'000, 60'001, 120'000},
        {60'000, 119'999, 120'000},
        // Periods missed while the browser was away are skipped, not fired one by one.
        {60'000, 600'000, 660'000},
        {60'000, 605'000, 660'000},
        // Due later than now: the period after its own time.
        {60'000, 0, 120'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextAlarmTime(ExtensionAlarm{"a", c.scheduled, 1.0}, c.now), c.expected)
            << c.scheduled << " at " << c.now;
}

TEST(ExtensionAlarms, FireOnTheClockOnceStarted) {
    Alarms a;
    const double start = startTime(a.clock);
    a.perform("alarms.create", R"(["once", {"delayInMinutes": 1}])");
    a.perform("alarms.create", R"([null, {"periodInMinutes": 2}])");
    // Nothing fires before the extension can hear it.
    a.queue.advance(3min);
    EXPECT_TRUE(a.fired.empty());
    // Three minutes have gone by, so both alarms are overdue, the one-off by two minutes and the
    // repeating one by one.
    a.alarms.start();
    a.queue.runUntilIdle();
    ASSERT_EQ(a.fired.size(), 2u);
    // The unnamed alarm comes first though it was due a minute later, so overdue alarms don't fire
    // in order of their times. Each event carries the time the alarm was set for, not the time it
    // was told.
    EXPECT_EQ(a.fired[0],
              R"({"name":"","scheduledTime":)" + formatDouble(start + 120'000) + R"(,"periodInMinutes":2})");
    EXPECT_EQ(a.fired[1], R"({"name":"once","scheduledTime":)" + formatDouble(start + 60'000) + "}");
    // The one-off is gone; the repeating one is due in step with its first time.
    EXPECT_EQ(
        writeJson(a.perform("alarms.getAll", "[]")),
        R"([{"name":"","scheduledTime":)" + formatDouble(start + 240'000) + R"(,"periodInMinutes":2}])");
    a.fired.clear();
    // The clock stands at minute 3 and the next time is minute 4, so 59 seconds stop one second
    // short.
    a.queue.advance(59s);
    EXPECT_TRUE(a.fired.empty());
    a.queue.advance(1s);
    EXPECT_EQ(a.fired.size(), 1u);
    // This reaches minute 6, one more period on. The list wasn't emptied in between, so it now
    // holds two events.
    a.queue.advance(2min);
    EXPECT_EQ(a.fired.size(), 2u);
}

TEST(ExtensionAlarms, AnswerGetClearAndReplaceByName) {
    Alarms a;
    a.alarms.start();
    const double start = startTime(a.clock);
    // An unknown name is answered with null, not refused with an error.
    EXPECT_TRUE(a.perform("alarms.get", R"(["x"])").isNull());
    EXPECT_EQ(writeJson(a.perform("alarms.getAll", "[]")), "[]");
    a.perform("alarms.create", R"(["x", {"delayInMinutes": 5}])");
    // The same name replaces the alarm and its timer.
    a.perform("alarms.create", R"(["x", {"delayInMinutes": 1}])");
    a.perform("alarms.create", R"(["y", {"delayInMinutes": 1}])");
    EXPECT_EQ(writeJson(a.perform("alarms.get", R"(["x"])")),
              R"({"name":"x","scheduledTime":)" + formatDouble(start + 60'000) + "}");
    // The answer tells whether there was an alarm to clear, so the second call for the same name
    // gives false.
    EXPECT_EQ(a.perform("alarms.clear", R"(["y"])"), JsonValue(true));
    EXPECT_EQ(a.perform("alarms.clear", R"(["y"])"), JsonValue(false));
    // Ten minutes would be enough for the replaced five-minute alarm too. A single event shows
    // that its timer went with it, and that clearing stopped the other alarm.
    a.queue.advance(10min);
    ASSERT_EQ(a.fired.size(), 1u);
    EXPECT_NE(a.fired[0].find(R"("name":"x")"), std::string::npos);

    a.perform("alarms.create", R"(["p", {"periodInMinutes": 1}])");
    // This alarm is long overdue when made, yet it waits for the queue to run, so the clearing
    // that follows still stops it.
    a.perform("alarms.create", R"(["q", {"when": 0}])");
    EXPECT_EQ(a.perform("alarms.clearAll", "[]"), JsonValue(true));
    a.queue.advance(10min);
    EXPECT_EQ(a.fired.size(), 1u);
    // Clearing must take the timers away as well, not leave them to wake up for nothing.
    EXPECT_EQ(a.queue.pendingCount(), 0u);

    EXPECT_EQ(failureText([&] { a.perform("alarms.get", "[3]"); }), "Wrong arguments for alarms.get.");
    EXPECT_EQ(failureText([&] { a.perform("alarms.create", R"(["z", {}])"); }),
              "Must set at least one of when, delayInMinutes, or periodInMinutes.");
    // A refused creation leaves no alarm behind under its name.
    EXPECT_TRUE(a.perform("alarms.get", R"(["z"])").isNull());
}

// An alarm years ahead waits as long as it must, though the queue's timers reach only so far.
TEST(ExtensionAlarms, FarAlarmsWaitTheirTime) {
    Alarms a;
    a.alarms.start();
    const double start = startTime(a.clock);
    // The time is computed from the clock, so the arguments are built as values instead of parsed
    // from text. Three days are 259,200,000 milliseconds.
    a.alarms.perform("alarms.create",
                     JsonValue::array({"far", JsonValue::object({{"when", start + 3 * 24 * 3'600'000.0}})}));
    a.alarms.perform("alarms.create", json(R"(["forever", {"when": 100000000000000}])"));
    // One hour short of the 72. Timers that end earlier on the way must not fire the alarm.
    a.queue.advance(std::chrono::hours(71));
    EXPECT_TRUE(a.fired.empty());
    a.queue.advance(std::chrono::hours(1));
    EXPECT_EQ(a.fired, std::vector<std::string>{R"({"name":"far","scheduledTime":)" +
                                                formatDouble(start + 3 * 24 * 3'600'000.0) + "}"});
    EXPECT_EQ(a.alarms.alarms().size(), 1u);
    // The alarm thousands of years ahead still holds exactly one timer.
    EXPECT_EQ(a.queue.pendingCount(), 1u);
}

TEST(ExtensionAlarms, HoldAtMostTheirLimit) {
    Alarms a;
    // The alarms are never started here, so none can fire and make room while the limit is being
    // reached.
    for (std::size_t i = 0; i < mostAlarms; ++i)
        a.alarms.perform("alarms.create",
                         JsonValue::array({std::to_string(i), json(R"({"delayInMinutes": 1})")}));
    EXPECT_EQ(failureText([&] { a.perform("alarms.create", R"(["more", {"delayInMinutes": 1}])"); }),
              "An extension can have at most 500 alarms.");
    // Replacing one of them is no new alarm.
    a.perform("alarms.create", R"(["7", {"delayInMinutes": 2}])");
    EXPECT_EQ(a.alarms.alarms().size(), mostAlarms);
}

TEST(ExtensionAlarms, OutliveARestartAndFireWhatWasMissedOnce) {
    TempDir folder;
    auto file = folder / "alarms.json";
    ManualClock clock;
    const double start = startTime(clock);
    {
        // The inner scope destroys these alarms before the next ones are made, so only the file
        // carries anything over.
        Alarms before(file, &clock);
        before.alarms.start();
        before.perform("alarms.create", R"(["missed", {"delayInMinutes": 1}])");
        before.perform("alarms.create", R"(["every", {"periodInMinutes": 1}])");
        before.perform("alarms.create", R"(["later", {"delayInMinutes": 60}])");
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The mask drops the file type bits. Only the file's owner may read or write it.
        EXPECT_EQ(info.st_mode & 0777, 0600);
    }
    // The browser was away for ten minutes.
    clock.advance(10min);
    Alarms after(file, &clock);
    // The file is read on construction, before the start, and overdue alarms are still among those
    // loaded.
    EXPECT_EQ(after.alarms.alarms().size(), 3u);
    after.alarms.start();
    after.queue.runUntilIdle();
    // Each missed alarm fires once, the repeating one for all the periods it missed.
    ASSERT_EQ(after.fired.size(), 2u);
    EXPECT_EQ(after.fired[0], R"({"name":"every","scheduledTime":)" + formatDouble(start + 60'000) +
                                  R"(,"periodInMinutes":1})");
    EXPECT_EQ(after.fired[1], R"({"name":"missed","scheduledTime":)" + formatDouble(start + 60'000) + "}");
    // At minute 10 the repeating alarm moves to 660,000, the next step counted from 60,000. The
    // missed one-off is gone and the later one keeps its time.
    EXPECT_EQ(writeJson(after.perform("alarms.getAll", "[]")),
              R"([{"name":"every","scheduledTime":)" + formatDouble(start + 660'000) +
                  R"(,"periodInMinutes":1},{"name":"later","scheduledTime":)" +
                  formatDouble(start + 3'600'000) + "}]");
    // What fired is kept as fired: another restart fires nothing more.
    Alarms again(file, &clock);
    // The previous alarms are still alive, so this passes only if they wrote the file when firing
    // and not on destruction.
    again.alarms.start();
    again.queue.runUntilIdle();
    EXPECT_TRUE(again.fired.empty());
}

TEST(ExtensionAlarms, SetAnUnreadableFileAsideAndStartEmpty) {
    TempDir folder;
    auto file = folder / "alarms.json";
    // In turn: no JSON, an object where a list belongs, an entry without a time, and one with a
    // negative period. A single bad entry makes the whole file unreadable.
    const char* unreadable[] = {"not json", R"({"a": 1})", R"([{"name": "a"}])",
                                R"([{"name": "a", "scheduledTime": 1, "periodInMinutes": -1}])"};
    for (const char* text : unreadable) {
        writeTestFile(file, text);
        Alarms a(file);
        EXPECT_TRUE(a.alarms.alarms().empty()) << text;
        EXPECT_FALSE(fs::exists(file)) << text;
        // The new alarms are kept as usual.
        a.perform("alarms.create", R"(["b", {"delayInMinutes": 1}])");
        EXPECT_EQ(Alarms(file).alarms.alarms().size(), 1u) << text;
        fs::remove(file);
    }
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        aside += entry.path().filename().string().starts_with("alarms-unreadable-");
    // Each file set aside needs a name of its own, or a later one would replace an earlier one and
    // the count would fall short of four.
    EXPECT_EQ(aside, std::size(unreadable));
}

TEST(ExtensionAlarms, ChangeNothingWhenTheyCantBeKept) {
    TempDir folder;
    // The folder doesn't exist, so writing the file fails.
    auto file = folder / "missing-folder" / "alarms.json";
    Alarms a(file);
    a.alarms.start();
    EXPECT_NE(failureText([&] {
                  a.perform("alarms.create", R"(["x", {"delayInMinutes": 1}])");
              }).find("The alarms couldn’t be kept"),
              std::string::npos);
    // The failed creation is undone as a whole: neither the alarm nor a timer for it stays.
    EXPECT_TRUE(a.alarms.alarms().empty());
    EXPECT_EQ(a.queue.pendingCount(), 0u);
}

TEST(ExtensionAlarmCalls, AreReadWithTheirArguments) {
    EXPECT_EQ(decodeExtensionCall(R"({"api": "alarms.create", "args": ["a", {"when": 1}]})").api,
              "alarms.create");
    EXPECT_EQ(decodeExtensionCall(R"({"api": "alarms.getAll", "args": []})").api, "alarms.getAll");
    // Argument counts are checked while the call is decoded, before any alarms are involved.
    EXPECT_EQ(failureText([] { decodeExtensionCall(R"({"api": "alarms.clear", "args": []})"); }),
              "Wrong arguments for alarms.clear.");
}

}  // namespace
}  // namespace mirl
