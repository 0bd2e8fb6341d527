#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "SessionFixtures.h"
#include "core/model/VisitRecording.h"
#include "core/session/HistoryFiles.h"
#include "core/session/SessionLoad.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// The child: saves again and again, both ways the application saves, and reports each save
// through the pipe. It never returns.
[[noreturn]] void keepSaving(test::TestEnvironment& env, const std::filesystem::path& home, int report) {
    BrowserApplication::Options options;
    options.directory = home;
    BrowserApplication app(env.environment(), std::move(options));
    auto id = app.profiles.get()[0].id;
    // A large document makes the kill land inside a write more often than between two.
    std::vector<Visit> history(100);
    for (auto& visit : history) visit.address = "https://example.com/a/long/enough/address/of/a/page";
    for (int round = 0;; ++round) {
        app.updateProfile(id, [&](Profile& p) {
            p.name = "round " + std::to_string(round);
            p.history = history;
        });
        if (round % 2) {
            app.saveSessionNow();
        } else {
            env.mainQueue.advance(300ms);
            env.background.runAll();
        }
        char done = 1;
        if (::write(report, &done, 1) != 1) ::_exit(1);
    }
}

// The child: records visits one after the other, saving after each (debounced or at once),
// with a journal small enough to be written whole now and then, and reports each saved visit.
// Between a whole file and its fresh journal it reports -1 and waits for a byte on `hold`, so
// the kill can land exactly there. It never returns.
[[noreturn]] void keepVisiting(test::TestEnvironment& env, const std::filesystem::path& home, int report, int hold) {
    BrowserApplication::Options options;
    options.directory = home;
    BrowserApplication app(env.environment(), std::move(options));
    app.historyFiles().setJournalBound(4000);
    app.historyFiles().setBetweenWholeAndJournal([report, hold](const Uuid&) {
        int between = -1;
        char go;
        if (::write(report, &between, sizeof between) != sizeof between || ::read(hold, &go, 1) != 1) ::_exit(1);
    });
    auto id = app.profiles.get()[0].id;
    for (int n = 0;; ++n) {
        app.updateProfile(id, [&](Profile& p) {
            addVisit(p, *makeVisit("visit " + std::to_string(n), "https://example.com/" + std::to_string(n),
                                   Date(800'000'000.0 + n)));
            if (n % 5 == 4) p.history.editVisit(1).title = "retitled " + std::to_string(n - 1);
        });
        if (n % 3 == 0) {
            app.saveSessionNow();
            env.background.runAll();
        } else {
            env.mainQueue.advance(300ms);
            env.background.runAll();
        }
        if (::write(report, &n, sizeof n) != sizeof n) ::_exit(1);
    }
}

}  // namespace

// A kill right after visits keeps every visit whose save ended, whatever write it hit: the
// history file's journal, the file written whole or the session.
TEST(SessionCrash, AKillRightAfterVisitsKeepsThem) {
    test::TempDir home;
    std::mt19937 random(20261231);
    int lastSaved = -1;
    int killsAtTheSeam = 0;
    for (int run = 0; run < 120; ++run) {
        test::TestEnvironment childEnvironment;
        int pipe[2], hold[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::pipe(hold), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            ::close(hold[1]);
            keepVisiting(childEnvironment, home.path(), pipe[1], hold[0]);
        }
        ::close(pipe[1]);
        ::close(hold[0]);
        // Every third run is killed between a whole file and its journal, the others after a
        // few visits, somewhere in the writes of the next.
        const bool atTheSeam = run % 3 == 0;
        int visits = 1 + static_cast<int>(random() % 4);
        int saved = -1;
        for (int reports = 0;;) {
            int message = 0;
            ASSERT_EQ(::read(pipe[0], &message, sizeof message), sizeof message) << "run " << run;
            if (message < 0) {
                if (atTheSeam) {
                    ++killsAtTheSeam;
                    break;
                }
                char go = 1;
                ASSERT_EQ(::write(hold[1], &go, 1), 1);
                continue;
            }
            saved = message;
            if (++reports == visits && !atTheSeam) break;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipe[0]);
        ::close(hold[1]);

        auto loaded = readSession(home.path(), false);
        ASSERT_FALSE(loaded.error) << "run " << run << ": " << *loaded.error;
        const auto& history = loaded.profiles.at(0).history;
        // This run's visits count from 0 on top of those the runs before kept.
        ASSERT_GE(history.size(), static_cast<std::size_t>(lastSaved + 1 + saved + 1)) << "run " << run;
        EXPECT_EQ(history.front().title.rfind("visit ", 0) == 0 || history.front().title.rfind("retitled", 0) == 0,
                  true);
        lastSaved = static_cast<int>(history.size()) - 1;
    }
    EXPECT_EQ(killsAtTheSeam, 40);
}

TEST(SessionCrash, AKillAtAnyMomentLeavesASessionThatLoads) {
    test::TempDir home;
    std::mt19937 random(20260307);
    for (int run = 0; run < 200; ++run) {
        // Made before the fork so that its folder goes with this side's copy: the killed child
        // never removes anything.
        test::TestEnvironment childEnvironment;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            keepSaving(childEnvironment, home.path(), pipe[1]);
        }
        ::close(pipe[1]);
        // Let it finish a few saves, then kill it somewhere inside the next one.
        int saves = 1 + static_cast<int>(random() % 3);
        char byte;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(::read(pipe[0], &byte, 1), 1) << "run " << run;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipe[0]);

        auto snapshot = decodeSnapshot(readFile(home / "session.json"));
        EXPECT_EQ(snapshot.profiles.at(0).name.rfind("round ", 0), 0u) << "run " << run;
        // The visits are in the session or, once moved, in the profile's history file.
        auto loaded = readSession(home.path(), false);
        EXPECT_FALSE(loaded.error) << *loaded.error;
        EXPECT_EQ(loaded.profiles.at(0).history.size(), 100u) << "run " << run;
    }
    test::TestEnvironment env;
    BrowserApplication::Options options;
    options.directory = home.path();
    BrowserApplication app(env.environment(), std::move(options));
    EXPECT_FALSE(app.error.get());
    EXPECT_EQ(app.profiles.get()[0].name.rfind("round ", 0), 0u);
}
