/*
 * Runs a BrowserApplication over a test environment and checks what it keeps, writes and hands
 * out. A save passes through two queues: a change waits on the main queue until the delay is over,
 * then its write waits on the background queue, and a failure is reported back on the main queue.
 * The tests step these queues by hand, so the order of advance, runAll and runUntilIdle decides
 * which state they see. Other tests follow profiles into snapshots and into the runtimes made for
 * them.
 */
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "support/TestEnvironment.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    test::TestEnvironment env;
    // Declared after env: members are built in order and destroyed in reverse, so the environment
    // exists before the application and outlives it.
    BrowserApplication app{env.environment()};
};

// Runs the waiting background jobs one by one and takes each as a write, so other background work
// must be settled beforehand. The last argument receives the file's contents after the final job
// and stays as it was if the file doesn't exist.
int writesOf(const std::filesystem::path& file, test::TestEnvironment& env, std::string& last) {
    int writes = 0;
    while (env.background.runNext()) {
        ++writes;
    }
    if (std::filesystem::exists(file)) last = readFile(file);
    return writes;
}

}  // namespace

TEST(BrowserApplicationSpine, ANewInstallationHasTwoProfilesAndAPrivateDataFolder) {
    Fixture f;
    ASSERT_EQ(f.app.profiles->size(), 2u);
    EXPECT_EQ(f.app.profiles.get()[0].name, "personal");
    EXPECT_EQ(f.app.profiles.get()[1].name, "school");
    // The mask keeps the read, write and execute bits of owner, group and others, so this asks for
    // exactly 0700 and ignores setgid or sticky bits.
    EXPECT_EQ(std::filesystem::status(f.env.dataDirectory()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(BrowserApplicationSpine, ChangesWithinTheDelayMakeOneWriteOfTheLastState) {
    Fixture f;
    f.env.settle();  // the start's own writes
    auto id = f.app.profiles.get()[0].id;
    // Ten changes 20 ms apart span 200 ms, during which no write may be queued. The 300 ms that
    // follow outlast the delay, so a single write results and it holds "name 9".
    for (int i = 0; i < 10; ++i) {
        f.app.updateProfile(id, [&](Profile& p) { p.name = "name " + std::to_string(i); });
        f.env.mainQueue.advance(20ms);
    }
    EXPECT_EQ(f.env.background.pendingCount(), 0u);  // still waiting
    f.env.mainQueue.advance(300ms);
    std::string contents;
    EXPECT_EQ(writesOf(f.app.sessionFile(), f.env, contents), 1);
    EXPECT_NE(contents.find("\"name 9\""), std::string::npos);
    auto snapshot = decodeDocument<BrowserSnapshot>(contents);
    EXPECT_EQ(snapshot.profiles[0].name, "name 9");
}

TEST(BrowserApplicationSpine, AnOvertakenBackgroundWriteIsSkippedAndNotReported) {
    Fixture f;
    auto id = f.app.profiles.get()[0].id;
    f.app.updateProfile(id, [](Profile& p) { p.name = "debounced"; });
    f.env.mainQueue.advance(300ms);  // the background write now waits
    // This save goes past the write that is already waiting. When the older one runs at last, it
    // must neither put "debounced" back into the file nor leave an error.
    f.app.updateProfile(id, [](Profile& p) { p.name = "immediate"; });
    f.app.saveSessionNow();
    f.env.background.runAll();
    f.env.mainQueue.runUntilIdle();
    EXPECT_NE(readFile(f.app.sessionFile()).find("\"immediate\""), std::string::npos);
    EXPECT_FALSE(f.app.error.get());
}

TEST(BrowserApplicationSpine, PrivateProfilesAreNeverWritten) {
    Fixture f;
    Profile secret;
    secret.name = "secret";
    secret.privateMode = true;
    f.app.profiles.modify([&](auto& all) { all.push_back(secret); });
    auto snapshot = f.app.makeSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->profiles.size(), 2u);
    // Only the private profile is left now. With nothing to save, makeSnapshot gives no value
    // instead of a snapshot with an empty profile list.
    f.app.profiles.modify([&](auto& all) { std::erase_if(all, [](const Profile& p) { return !p.privateMode; }); });
    EXPECT_FALSE(f.app.makeSnapshot());
}

TEST(BrowserApplicationSpine, AFailedWriteIsReportedInTheApplicationAndTheFirstWindow) {
    Fixture f;
    auto window = f.app.openWindow(std::nullopt, std::nullopt, false);
    f.env.settle();  // the start's own writes, which would make the folder again
    std::filesystem::remove_all(f.env.dataDirectory());  // the folder is gone: the write fails
    f.app.scheduleSave();
    f.env.mainQueue.advance(300ms);
    f.env.background.runAll();
    f.env.mainQueue.runUntilIdle();
    ASSERT_TRUE(f.app.error.get());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the reason after the colon may vary.
    EXPECT_EQ(f.app.error.get()->rfind("The session couldn’t be saved: ", 0), 0u);
    EXPECT_EQ(window->error.get(), f.app.error.get());
}

TEST(BrowserApplicationSpine, RuntimesAreMadeOnceAndUnknownIdsGetNone) {
    Fixture f;
    auto id = f.app.profiles.get()[0].id;
    auto* first = f.app.runtime(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.app.runtime(id), first);
    EXPECT_EQ(f.app.runtime(Uuid::make()), nullptr);
    EXPECT_TRUE(first->dataStore()->isPersistent());
    EXPECT_EQ(first->dataStore()->identifier(), id);
}

TEST(BrowserApplicationSpine, ACookieBlockingProfileBlocksBeforeTheRuntimeIsHandedOut) {
    Fixture f;
    auto id = f.app.profiles.get()[1].id;
    // Set before the first runtime call for this profile, so the data store has to block from the
    // moment it can be reached.
    f.app.updateProfile(id, [](Profile& p) { p.blocksCookies = true; });
    EXPECT_TRUE(f.app.runtime(id)->dataStore()->blocksCookies());
    EXPECT_FALSE(f.app.runtime(f.app.profiles.get()[0].id)->dataStore()->blocksCookies());
}

TEST(BrowserApplicationSpine, ARunningProfileTakesACookieBlockingChangeAtOnce) {
    Fixture f;
    auto id = f.app.profiles.get()[1].id;
    auto other = f.app.profiles.get()[0].id;
    auto& store = *f.app.runtime(id)->dataStore();
    auto& otherStore = *f.app.runtime(other)->dataStore();
    struct Step {
        std::optional<bool> blocks;
        bool expected;
    };
    // No value must lift an earlier block just as false does, so each of the two follows a true.
    // The stores are fetched once, before the steps, which shows that the running store itself is
    // changed.
    const Step steps[] = {{true, true}, {std::nullopt, false}, {true, true}, {false, false}};
    for (const auto& step : steps) {
        f.app.updateProfile(id, [&](Profile& p) { p.blocksCookies = step.blocks; });
        EXPECT_EQ(store.blocksCookies(), step.expected);
        EXPECT_FALSE(otherStore.blocksCookies());
    }
}
