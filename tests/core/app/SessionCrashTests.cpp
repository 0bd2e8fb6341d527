#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "SessionFixtures.h"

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

}  // namespace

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
        EXPECT_EQ(snapshot.profiles.at(0).history.size(), 100u) << "run " << run;
    }
    test::TestEnvironment env;
    BrowserApplication::Options options;
    options.directory = home.path();
    BrowserApplication app(env.environment(), std::move(options));
    EXPECT_FALSE(app.error.get());
    EXPECT_EQ(app.profiles.get()[0].name.rfind("round ", 0), 0u);
}
