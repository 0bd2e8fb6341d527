#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "SessionFixtures.h"
#include "core/app/ErrorPrinting.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/session/SessionWriter.h"
#include "core/windows/BrowserWindowState.h"
#include "support/ThreadPoolQueue.h"
#include "support/Unprivileged.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

struct Saving : ::testing::Test {
    Launch launch;
    std::unique_ptr<BrowserApplication> app = launch.start();
    test::TestEnvironment& env = launch.env;

    Uuid firstProfile() { return app->profiles.get()[0].id; }
    void rename(const std::string& name) {
        app->updateProfile(firstProfile(), [&](Profile& p) { p.name = name; });
    }
    BrowserSnapshot onDisk() { return decodeSnapshot(launch.sessionText()); }
    // Runs the debounced save through its background write and back.
    void finishSaves() {
        env.mainQueue.advance(300ms);
        env.background.runAll();
        env.mainQueue.runUntilIdle();
    }
};

}  // namespace

TEST_F(Saving, AnImmediateSaveCancelsTheWaitingOne) {
    rename("debounced");
    EXPECT_TRUE(app->savePending());
    rename("quit");
    app->saveAllNow();
    EXPECT_FALSE(app->savePending());
    finishSaves();
    EXPECT_EQ(env.background.pendingCount(), 0u);
    EXPECT_EQ(onDisk().profiles[0].name, "quit");
}

TEST_F(Saving, ASaveRequestedWhileAWriteRunsWritesAgainAfterIt) {
    rename("first");
    env.mainQueue.advance(300ms);  // the first write waits on the background queue
    rename("second");
    EXPECT_TRUE(app->savePending());
    env.background.runAll();
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(onDisk().profiles[0].name, "first");
    finishSaves();
    EXPECT_EQ(onDisk().profiles[0].name, "second");
}

TEST_F(Saving, BeforeAnyWindowTheWindowsReadAtLaunchAreWrittenBack) {
    SavedWindow saved;
    saved.selectedProfile = app->profiles.get()[1].id;
    app->restoredWindows = {saved};
    app->saveAllNow();
    auto snapshot = onDisk();
    EXPECT_EQ(snapshot.version, 2);
    ASSERT_TRUE(snapshot.windows);
    ASSERT_EQ(snapshot.windows->size(), 1u);
    EXPECT_EQ((*snapshot.windows)[0].id, saved.id);
    EXPECT_EQ(snapshot.selectedProfile, saved.selectedProfile);
}

TEST_F(Saving, AfterTheLastWindowClosesOnlyTheStartUpSaveKeepsTheWindowsReadAtLaunch) {
    SavedWindow saved;
    saved.selectedProfile = firstProfile();
    app->restoredWindows = {saved};
    auto window = app->openWindow(std::nullopt, std::nullopt, false);
    app->windows.modify([](auto& all) { all.clear(); });

    rename("closed");
    finishSaves();
    EXPECT_TRUE(onDisk().windows->empty());

    app->saveSessionNow();
    ASSERT_EQ(onDisk().windows->size(), 1u);
    EXPECT_EQ((*onDisk().windows)[0].id, saved.id);
}

TEST_F(Saving, TheSessionIsPrivateToItsOwnerWhateverTheOldFileAllowed) {
    app->saveSessionNow();
    ::chmod((env.dataDirectory() / "session.json").c_str(), 0644);
    rename("again");
    finishSaves();
    EXPECT_EQ(permissionsOf(env.dataDirectory() / "session.json"),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Saving, WithOnlyPrivateProfilesNothingIsWritten) {
    app->profiles.modify([](auto& all) {
        for (auto& p : all) p.privateMode = true;
    });
    app->scheduleSave();
    finishSaves();
    app->saveAllNow();
    EXPECT_FALSE(std::filesystem::exists(env.dataDirectory() / "session.json"));
    for (auto save : {&BrowserApplication::saveSessionNow, &BrowserApplication::writeSessionWithoutSync,
                      &BrowserApplication::saveSessionThenSync}) {
        try {
            (app.get()->*save)();
            ADD_FAILURE() << "a save with nothing to write went through";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "The file couldn’t be saved.");
        }
    }
}

// The quit save leaves the encoding and the writing to the writer's thread, and the end of the
// program waits for it: nothing is on disk when the save returns, everything is when the wait does.
TEST_F(Saving, TheQuitSaveWritesOffTheMainThreadAndTheEndWaitsForIt) {
    app->saveAllNow();
    auto& monitor = app->makeResourceMonitor();
    monitor.records = {BrowsingTimeRecord{"2026-03-07", firstProfile(), "example.com", 12.5}};
    rename("quit");
    app->saveAllInBackground();
    EXPECT_FALSE(app->savePending());
    EXPECT_NE(onDisk().profiles[0].name, "quit");
    EXPECT_FALSE(std::filesystem::exists(env.dataDirectory() / "browsing-time.json"));

    std::thread writer([&] { env.background.runAll(); });
    app->waitForSaves();
    writer.join();
    EXPECT_EQ(onDisk().profiles[0].name, "quit");
    EXPECT_NE(readFile(env.dataDirectory() / "browsing-time.json").find("example.com"), std::string::npos);
    EXPECT_FALSE(app->error.get());

    // A failure of the last write is reported by the wait, since the main loop has ended.
    std::filesystem::remove_all(env.dataDirectory());
    app->saveAllInBackground();
    std::thread failing([&] { env.background.runAll(); });
    app->waitForSaves();
    failing.join();
    ASSERT_TRUE(app->error.get());
    EXPECT_EQ(app->error.get()->rfind("The session couldn’t be saved: ", 0), 0u);
}

// Saves asked for one after another (a debounced one, a window's close, the quit) reach the
// file in that order on a pool of real threads: a write overtaken before it began is dropped,
// each write made is newer than the one before it, and the quit's is the one left.
TEST(SavingOnThreads, SavesReachTheFileInTheOrderTheyWereAskedFor) {
    Launch launch;
    // Ends before the environment its jobs report to.
    test::ThreadPoolQueue pool;
    auto& env = launch.env;
    auto app = launch.startOn(pool);
    std::mutex lock;
    std::vector<std::int64_t> written;
    app->sessionWriter().afterRevisionCheck = [&](std::int64_t revision) {
        std::lock_guard guard(lock);
        written.push_back(revision);
    };
    auto id = app->profiles.get()[0].id;
    auto rename = [&](const std::string& name) {
        app->updateProfile(id, [&](Profile& p) { p.name = name; });
    };

    for (int round = 0; round < 20; ++round) {
        rename("debounced " + std::to_string(round));
        env.mainQueue.advance(300ms);
        rename("closed " + std::to_string(round));
        app->saveAllInBackground();
    }
    rename("quit");
    app->saveAllInBackground();
    app->waitForSaves();

    EXPECT_EQ(decodeSnapshot(launch.sessionText()).profiles[0].name, "quit");
    std::lock_guard guard(lock);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), app->sessionWriter().currentRevision());
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end());
    EXPECT_FALSE(app->error.get());
}

// Browsing time deleted by the user, or counted by the monitor's tick, is written on the session
// writer's thread, in the order of the saves; a quit right after, which waits for the writes and
// not for the main loop, leaves the newest records on disk.
TEST(SavingOnThreads, BrowsingTimeIsWrittenOffTheMainThreadAndAQuitRightAfterADeletionKeepsIt) {
    Launch launch;
    // Ends before the environment its jobs report to.
    test::ThreadPoolQueue pool;
    auto& env = launch.env;
    auto app = launch.startOn(pool);
    auto& monitor = app->makeResourceMonitor();
    monitor.records = {BrowsingTimeRecord{"2026-03-07", app->profiles.get()[0].id, "example.com", 12.5}};
    app->saveAllInBackground();
    app->deleteBrowsingTime();
    // The program quits: the main loop runs no more, and the end waits for the writes.
    app->waitForSaves();
    EXPECT_EQ(readFile(env.dataDirectory() / "browsing-time.json"), "[]");
}

TEST_F(Saving, BrowsingTimeOfADeletionIsWrittenInABackgroundJob) {
    auto file = env.dataDirectory() / "browsing-time.json";
    auto& monitor = app->makeResourceMonitor();
    monitor.records = {BrowsingTimeRecord{"2026-03-07", firstProfile(), "example.com", 12.5}};
    app->saveAllNow();
    ASSERT_NE(readFile(file).find("example.com"), std::string::npos);
    app->deleteBrowsingTime();
    EXPECT_NE(readFile(file).find("example.com"), std::string::npos);
    env.background.runAll();
    EXPECT_EQ(readFile(file), "[]");
}

TEST_F(Saving, AFailedSaveIsReportedOnlyInTheApplicationWhenNoWindowIsOpen) {
    std::filesystem::remove_all(env.dataDirectory());
    app->saveAllNow();
    ASSERT_TRUE(app->error.get());
    EXPECT_EQ(app->error.get()->rfind("The session couldn’t be saved: ", 0), 0u);
}

TEST_F(Saving, BrowsingTimeIsWrittenOnlyByTheFullSaveAndOnlyWithAMonitor) {
    auto file = env.dataDirectory() / "browsing-time.json";
    app->saveAllNow();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(env.dataDirectory() / "session.json"));

    auto& monitor = app->makeResourceMonitor();
    monitor.records = {BrowsingTimeRecord{"2026-03-07", firstProfile(), "example.com", 12.5}};
    app->saveAllNow();
    EXPECT_EQ(readFile(file), R"([{"day":"2026-03-07","profileID":")" + firstProfile().toString() +
                                  R"(","host":"example.com","seconds":12.5}])");
    EXPECT_EQ(permissionsOf(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Damaged records are kept aside before the quit save writes the file afresh, and the user is told
// on standard error; records that can't even be read are never written over.
TEST_F(Saving, DamagedBrowsingTimeIsSetAsideAndSaidOnStandardError) {
    auto file = env.dataDirectory() / "browsing-time.json";
    const std::string damaged = R"([{"day":"2026-03-07","profileID":")" + firstProfile().toString() +
                                R"(","host":"example.com","seconds":12.5},{"day":"2026-03-)";
    writeFileAtomically(file, damaged, 0600);
    std::ostringstream out;
    auto printing = printErrors(*app, out);

    auto& monitor = app->makeResourceMonitor();
    EXPECT_TRUE(monitor.records.get().empty());
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(env.dataDirectory()))
        if (entry.path().filename().string().starts_with("browsing-time-unreadable-")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), damaged);
    EXPECT_EQ(permissionsOf(kept[0]), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(out.str().rfind("mirl: The browsing-time records couldn’t be read. A backup was retained: " +
                                  kept[0].filename().string() + ". ",
                              0),
              0u)
        << out.str();
    app->saveAllNow();
    EXPECT_EQ(readFile(file), "[]");

    // A file that can't be read at all stays as it is.
    Launch second;
    makeDirectory(second.env.dataDirectory(), 0700);
    auto unreadable = second.env.dataDirectory() / "browsing-time.json";
    writeFileAtomically(unreadable, damaged, 0000);
    test::runUnprivileged(second.env.home.path(), [&] {
        auto other = second.start();
        std::ostringstream otherOut;
        auto otherPrinting = printErrors(*other, otherOut);
        other->makeResourceMonitor();
        EXPECT_EQ(otherOut.str(), "mirl: The browsing-time records couldn’t be read or copied aside, so they were "
                                  "left unchanged and won’t be saved: couldn’t read “" +
                                      unreadable.string() + "”: Permission denied\n");
        other->saveAllNow();
        otherPrinting.disconnect();
    });
    EXPECT_EQ(readFile(unreadable), damaged);
    printing.disconnect();
}

// A session the user linked elsewhere is saved there: the link stays, and its target is current.
TEST_F(Saving, ALinkedSessionIsSavedThroughTheLink) {
    test::TempDir elsewhere;
    auto target = elsewhere / "my-session.json";
    auto file = env.dataDirectory() / "session.json";
    app->saveAllNow();
    std::filesystem::rename(file, target);
    std::filesystem::create_symlink(target, file);
    rename("through the link");
    app->saveAllNow();
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(decodeSnapshot(readFile(target)).profiles[0].name, "through the link");
    EXPECT_EQ(permissionsOf(target), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Saving, AWindowStateTakesOverFromTheWindowsReadAtLaunch) {
    SavedWindow saved;
    saved.selectedProfile = firstProfile();
    app->restoredWindows = {saved};
    auto window = app->openWindow(app->profiles.get()[1].id, std::nullopt, false);
    EXPECT_TRUE(app->didCreateWindow);
    auto snapshot = app->makeSnapshot();
    ASSERT_EQ(snapshot->windows->size(), 1u);
    EXPECT_EQ((*snapshot->windows)[0].id, window->id);
    EXPECT_EQ(snapshot->selectedProfile, app->profiles.get()[1].id);
}

// Each side file that can't be read is set aside and told on standard error in the same words,
// naming the copy and then why the file couldn't be read, once the application has started.
TEST(SideFiles, EveryDamagedSideFileIsSetAsideAndSaidTheSameWay) {
    struct Case {
        const char* file;
        const char* prefix;
        const char* text;
    };
    const Case cases[] = {
        {"start-timers.json", "start-timers-unreadable-", "The start page timers couldn’t be read."},
        {"downloads.json", "downloads-unreadable-", "The downloads list couldn’t be read."},
    };
    for (const auto& c : cases) {
        Launch launch;
        makeDirectory(launch.env.dataDirectory(), 0700);
        writeFileAtomically(launch.env.dataDirectory() / c.file, "[{\"damaged", 0600);
        auto app = launch.start();
        std::ostringstream out;
        auto printing = printErrors(*app, out);
        for (int i = 0; i < 3; ++i) {
            launch.env.background.runAll();
            launch.env.mainQueue.runUntilIdle();
        }
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(launch.env.dataDirectory()))
            if (entry.path().filename().string().starts_with(c.prefix))
                kept.push_back(entry.path().filename());
        ASSERT_EQ(kept.size(), 1u) << c.file;
        const std::string told = std::string("mirl: ") + c.text + " A backup was retained: " + kept[0] + ". ";
        auto at = out.str().find(told);
        ASSERT_NE(at, std::string::npos) << c.file << ": " << out.str();
        // The reason follows on the same line.
        EXPECT_NE(out.str()[at + told.size()], '\n') << c.file << ": " << out.str();
    }
}
