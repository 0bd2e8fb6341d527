/*
 * Starts the application on session and journal files written by hand, then compares what it holds
 * in memory with what is left on disk. A test builds a Launch, puts its files in the data folder
 * and only then calls start(), because by default the load happens while the application is being
 * constructed. When background reading is asked for, the result arrives once the test runs the
 * queues. Trouble during the load shows up as text in the application's error value, usually with
 * the profiles "personal" and "school" standing in. The Launch owns the environment the
 * application works in, so it is declared first and outlives it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SessionFixtures.h"
#include "core/base/Json.h"
#include "core/session/PendingProfileDeletions.h"
#include "core/session/SessionLoad.h"
#include "support/Unprivileged.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// Ends where the file name of the retained copy begins, so tests either append that name or
// compare just this much. The apostrophe is the curly one, and a plain one would not match.
const std::string unreadablePrefix = "The session couldn’t be restored. A backup was retained: ";

// Keeps the order of the profiles, so comparing the result with a list checks their order and
// number as well as their names.
std::vector<std::string> names(const std::vector<Profile>& profiles) {
    std::vector<std::string> out;
    for (const auto& p : profiles) out.push_back(p.name);
    return out;
}

// An absent text never matches, not even an empty prefix. Calling rfind with position 0 tests only
// the start of the text and doesn't search further in.
bool startsWith(const std::optional<std::string>& text, const std::string& prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

}  // namespace

TEST(SessionLoad, AFirstRunMakesThePrivateFolderAndTwoProfilesAndShowsTheOnboarding) {
    Launch launch;
    auto app = launch.start();
    // Compares all the mode bits, so the folder must be exactly 0700: a bit for group or others
    // fails the test just as a missing owner bit does.
    EXPECT_EQ(permissionsOf(launch.env.dataDirectory()), std::filesystem::perms::owner_all);
    EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"personal", "school"}));
    EXPECT_EQ(app->profiles.get()[0].emoji, "\U0001F331");
    EXPECT_EQ(app->profiles.get()[1].emoji, "\U0001F4DD");
    EXPECT_EQ(app->profiles.get()[1].tint, 1);
    EXPECT_TRUE(app->restoredWindows.empty());
    EXPECT_FALSE(app->error.get());
    EXPECT_TRUE(app->onboardingVisible.get());
    EXPECT_FALSE(
        std::filesystem::exists(launch.env.dataDirectory() / "session.json"));  // nothing written yet
}

// Starts with an empty home, as a first run does, but names the folder in the options. The
// onboarding stays hidden although there is no session, and the named folder is still created with
// mode 0700.
TEST(SessionLoad, AGivenFolderNeverShowsTheOnboarding) {
    Launch launch;
    BrowserApplication::Options options;
    options.directory = launch.env.home / "demo";
    auto app = launch.start(std::move(options));
    EXPECT_FALSE(app->onboardingVisible.get());
    EXPECT_EQ(app->directory(), launch.env.home / "demo");
    EXPECT_EQ(permissionsOf(launch.env.home / "demo"), std::filesystem::perms::owner_all);
}

// In a version 1 file the tabs and the selected tab sit inside each profile and there is no list
// of windows. The load has to build one window with a workspace per profile from them, and keep a
// copy of the original, since the next save replaces the file in the newer form.
TEST(SessionLoad, AVersion1SessionIsBackedUpAndBecomesOneWindow) {
    Launch launch;
    std::string tabsA = tab(id(11), "https://a1.example/") + "," + tab(id(12), "https://a2.example/") + "," +
                        tab(id(13), "https://a3.example/");
    std::string tabsB = tab(id(21), "https://b1.example/") + "," + tab(id(22), "https://b2.example/") + "," +
                        tab(id(23), "https://b3.example/");
    std::string text = snapshot(1,
                                profile(id(1), "home", tabsA, R"(,"selectedTab":")" + id(12) + "\"") + "," +
                                    profile(id(2), "work", tabsB, R"(,"selectedTab":")" + id(23) + "\""),
                                id(2), preferences("", 206));
    launch.writeSession(text);
    auto app = launch.start();

    auto backups = filesStartingWith(launch.env.dataDirectory(), "session-v1-backup-");
    ASSERT_EQ(backups.size(), 1u);
    auto name = backups[0].filename().string();
    // "session-v1-backup-" is 18 characters long and a UUID's text 36, so the UUID takes up
    // positions 18 to 53 and the extension starts at 54.
    EXPECT_TRUE(Uuid::fromString(name.substr(18, 36)));
    EXPECT_EQ(name.substr(54), ".json");
    EXPECT_EQ(readFile(backups[0]), text);
    EXPECT_EQ(launch.sessionText(), text);  // still version 1 until the first save

    ASSERT_EQ(app->restoredWindows.size(), 1u);
    const auto& window = app->restoredWindows[0];
    EXPECT_TRUE(window.sidebarVisible);
    EXPECT_FALSE(window.frame);
    // Comes from the file's top-level selectedProfile, which names the second profile here, so a
    // load that simply took the first one would fail.
    EXPECT_EQ(window.selectedProfile, uuid(2));
    ASSERT_EQ(window.workspaces.size(), 2u);
    const auto& home = window.workspaces.at(uuid(1));
    ASSERT_EQ(home.tabs.size(), 3u);
    EXPECT_EQ(home.tabs[2].address, "https://a3.example/");
    // Each workspace takes over the selected tab of its own profile: the second of three here and
    // the third in the other, so neither a first-tab nor a last-tab default would satisfy both.
    EXPECT_EQ(home.selectedTab, uuid(12));
    EXPECT_FALSE(home.sidebarOrder);
    EXPECT_FALSE(home.groups);
    EXPECT_EQ(window.workspaces.at(uuid(2)).selectedTab, uuid(23));
    // The tabs have moved into the window's workspaces, and the profiles must not hold a second
    // copy of them.
    for (const auto& p : app->profiles.get()) {
        EXPECT_TRUE(p.tabs.empty());
        EXPECT_FALSE(p.selectedTab);
    }
    // The file says 206, which is raised to 220 for version 1 only; the version 2 test below keeps
    // the same 206.
    EXPECT_EQ(app->preferences().sidebarWidth, 220);
    EXPECT_FALSE(app->error.get());
    EXPECT_FALSE(app->onboardingVisible.get());
}

// The program reads its session off the main thread: nothing of it exists, and nothing is
// written over it, until the main queue brings it back.
TEST(SessionLoad, ASessionReadInTheBackgroundArrivesThroughTheMainQueue) {
    // The width of 250 and the window id 90 are values the defaults would not produce, so seeing
    // them later proves that they came from the file.
    Launch launch;
    std::string windows =
        window(id(90), id(1), "\"" + id(1) + "\"," + workspace(tab(id(11), "https://x.example/"), id(11)));
    std::string text = snapshot(2, profile(id(1), "home"), id(1), preferences("", 250), windows);
    launch.writeSession(text);
    BrowserApplication::Options options;
    options.readsSessionInBackground = true;
    options.waitsForTerms = false;
    auto app = launch.start(std::move(options));

    std::vector<std::string> seen;
    // Registered before the load is over, so the callback has to wait. It records the profile
    // names at the moment it runs, which shows that the profiles are already in place by then.
    app->whenSessionLoaded([&] { seen = names(app->profiles.get()); });
    EXPECT_FALSE(app->sessionLoaded());
    EXPECT_TRUE(app->profiles.get().empty());
    // With no session loaded there is nothing to make a snapshot from, so the result is empty
    // rather than a snapshot of default profiles that could replace the file.
    EXPECT_FALSE(app->makeSnapshot());
    // Tries the immediate, the background and the delayed save in turn. Advancing the main queue
    // by a second gives the delayed one time to come due, and the comparison of the file's text
    // further down shows that none of them wrote.
    app->saveAllNow();
    app->saveAllInBackground();
    app->scheduleSave();
    launch.env.mainQueue.advance(1s);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(app->ready.get());

    // Runs the outstanding work, so the background read finishes and its result is handed over on
    // the main queue.
    launch.env.settle();
    EXPECT_TRUE(app->sessionLoaded());
    EXPECT_EQ(seen, std::vector<std::string>{"home"});
    EXPECT_EQ(app->preferences().sidebarWidth, 250);
    ASSERT_EQ(app->restoredWindows.size(), 1u);
    EXPECT_EQ(app->restoredWindows[0].id, uuid(90));
    EXPECT_TRUE(app->ready.get());
    EXPECT_FALSE(app->error.get());
    EXPECT_EQ(launch.sessionText(), text);

    bool later = false;
    // Once the session is loaded the callback runs inside this very call, without the queue being
    // run again.
    app->whenSessionLoaded([&] { later = true; });
    EXPECT_TRUE(later);
}

TEST(SessionLoad, AVersion2SessionRestoresItsWindowsAndIgnoresTheProfilesTabs) {
    Launch launch;
    std::string windows =
        window(id(90), id(1), "\"" + id(1) + "\"," + workspace(tab(id(11), "https://x.example/"), id(11)));
    // The profile carries a tab of its own, which version 2 no longer uses. It must neither appear
    // in the window nor stay in the profile.
    launch.writeSession(snapshot(2, profile(id(1), "home", tab(id(50), "https://stale.example/")), id(1),
                                 preferences("", 206), windows));
    auto app = launch.start();
    ASSERT_EQ(app->restoredWindows.size(), 1u);
    EXPECT_EQ(app->restoredWindows[0].id, uuid(90));
    EXPECT_EQ(app->restoredWindows[0].workspaces.at(uuid(1)).tabs[0].address, "https://x.example/");
    EXPECT_TRUE(app->profiles.get()[0].tabs.empty());
    EXPECT_EQ(app->preferences().sidebarWidth, 206);  // only version-1 files move 206 to 220
    EXPECT_TRUE(filesStartingWith(launch.env.dataDirectory(), "session-v1-backup-").empty());
    EXPECT_FALSE(app->error.get());
}

TEST(SessionLoad, AnUnreadableSessionIsCopiedAsideAndReported) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text fails at a different point: the version number, the list of profiles, the JSON
    // syntax, a key, a value's type or an id. For "wrong type", {"version": is 11 characters long,
    // so position 11 holds the digit 2, which is replaced by the string "2".
    const Case cases[] = {
        {"version 3", snapshot(3, profile(id(1), "home"), id(1))},
        {"no profiles", snapshot(2, "", id(1))},
        {"empty file", ""},
        {"not JSON", "{\"version\":2,"},
        {"missing key", R"({"version":2,"profiles":[)" + profile(id(1), "home") + R"(],"preferences":)" +
                            preferences() + "}"},
        {"wrong type", snapshot(2, profile(id(1), "home"), id(1), preferences()).replace(11, 1, "\"2\"")},
        {"bad UUID", snapshot(2, profile("not-a-uuid", "home"), id(1))},
    };
    // Read in the constructor, and on the background queue as the program does.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "read in the background" : "read in the constructor");
        for (const auto& c : cases) {
            Launch launch;
            launch.writeSession(c.text);
            // The copy is private to its owner even when the session was not.
            ::chmod((launch.env.dataDirectory() / "session.json").c_str(), 0644);
            BrowserApplication::Options options;
            options.readsSessionInBackground = background;
            auto app = launch.start(std::move(options));
            // With background reading the copy and the message exist only after the queues have
            // run. The constructor case goes through the same call, so both are checked in the
            // same state.
            launch.env.settle();
            auto copies = filesStartingWith(launch.env.dataDirectory(), "session-unreadable-");
            ASSERT_EQ(copies.size(), 1u) << c.what;
            EXPECT_EQ(readFile(copies[0]), c.text) << c.what;
            EXPECT_EQ(permissionsOf(copies[0]),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            // The message names the copy.
            EXPECT_TRUE(startsWith(app->error.get(), unreadablePrefix + copies[0].filename().string() + ". "))
                << c.what << ": " << app->error->value_or("");
            EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"personal", "school"})) << c.what;
            // The profiles are the same as on a first run, but a session file was there, so the
            // onboarding must not appear.
            EXPECT_FALSE(app->onboardingVisible.get()) << c.what;
            EXPECT_EQ(launch.sessionText(), c.text) << c.what;  // nothing is overwritten before a save
        }
    }
}

TEST(SessionLoad, ASessionThatCanBeNeitherReadNorCopiedIsNeverWrittenOver) {
    Launch launch;
    std::string text = snapshot(2, profile(id(1), "home"), id(1));
    launch.writeSession(text);
    // A profile deletion left unfinished makes the start-up save before anything else.
    launch.writeJournal("[\"" + id(2) + "\"]");
    auto file = launch.env.dataDirectory() / "session.json";
    // Mode 0 denies reading to the owner too, so the load can neither decode the file nor copy its
    // contents.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Taken before the launch for comparison at the end. Replacing the file by renaming another
    // over it would change the inode, and writing into it would change the modification time, so
    // together they reveal either kind of save.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    // Root ignores permission bits and could read the file in spite of mode 0, so the body has to
    // run without those privileges. An ASSERT that fails in here leaves only the lambda, and the
    // lines after it still run.
    test::runUnprivileged(launch.env.home.path(), [&] {
        const std::string kept =
            "The saved session couldn’t be read or copied aside, so it was left unchanged and this "
            "session won’t be saved: " +
            file.string() + ": Permission denied";
        auto app = launch.start();
        EXPECT_EQ(app->error.get(), kept);
        EXPECT_TRUE(filesStartingWith(launch.env.dataDirectory(), "session-unreadable-").empty());

        // The start-up save is refused, so no profile data goes while the file may still name it.
        launch.env.mainQueue.runUntilIdle();
        // The refused save leaves the deletion unfinished: the profile stays in the pending set
        // and no data store is removed. The original reason is kept at the end of the new message.
        EXPECT_EQ(app->error.get(), "Profile data cleanup is pending: " + kept);
        EXPECT_EQ(app->pendingProfileDeletions(), std::set<Uuid>{uuid(2)});
        EXPECT_TRUE(launch.env.dataStores.removed.empty());
        EXPECT_TRUE(app->ready.get());

        // An ordinary change schedules a delayed save. The 300 ms let the delay run out, the
        // background queue then attempts the write, and the main queue brings the failure back
        // into the error value.
        app->updateProfile(app->profiles.get()[0].id, [](Profile& p) { p.name = "changed"; });
        launch.env.mainQueue.advance(300ms);
        launch.env.background.runAll();
        launch.env.mainQueue.runUntilIdle();
        EXPECT_EQ(app->error.get(), "The session couldn’t be saved: " + kept);
        // The two direct ways of saving report the refusal by throwing, while saveAllNow below
        // must return normally, as an exception from it would end the test.
        EXPECT_THROW(app->saveSessionNow(), FileError);
        EXPECT_THROW(app->writeSessionWithoutSync(), FileError);
        app->saveAllNow();
        // Destroys the application before the file is looked at again, so anything it does on its
        // way out is covered by the comparison too.
        app.reset();

        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0u);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    });
    // The mode has to be restored first, or the test itself could not read the text back.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(launch.sessionText(), text);
}

// The opposite of the test above: the load fails here too, but there is no session file that a
// save could destroy, so saving must not be blocked for the rest of the run.
TEST(SessionLoad, ASessionThatIsNotThereHasNothingToKeep) {
    // A data folder that can't be made has no session in it: the run goes on and saves.
    Launch launch;
    writeFileAtomically(launch.env.home / "data", "a file where the folder should be", 0600);
    auto app = launch.start();
    EXPECT_TRUE(startsWith(app->error.get(), unreadablePrefix));
    // Clears the obstacle while the application is still running. The save that follows must then
    // succeed without a new launch.
    std::filesystem::remove(launch.env.home / "data");
    makeDirectory(launch.env.dataDirectory());
    app->saveAllNow();
    // An absent error counts as an empty text, so this passes both when no message is left and
    // when the one from the load still stands; only a failed save is ruled out.
    EXPECT_EQ(app->error.get().value_or("").find("couldn’t be saved"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(launch.env.dataDirectory() / "session.json"));
}

TEST(SessionLoad, TemporariesOfAnInterruptedSaveGoAtTheNextLaunch) {
    Launch launch;
    std::string text = snapshot(2, profile(id(1), "home"), id(1));
    launch.writeSession(text);
    auto leftover = launch.env.dataDirectory() / ".session.json.k3J9sQ";
    // Holds just the first 20 characters of the session, as a write that was cut short would. The
    // complete session.json beside it must still be the one that is loaded.
    writeFileAtomically(leftover, text.substr(0, 20), 0600);
    // Dated two hours back, so that it looks like a leftover of an earlier run and not like a save
    // still in progress.
    std::filesystem::last_write_time(leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    auto app = launch.start();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(app->profiles.get()[0].name, "home");
}

// Nesting tens of thousands deep once crashed every launch; now the file is refused like any
// other that can't be read, naming where it nests too deeply, and set aside.
TEST(SessionLoad, ASessionNestedTooDeeplyIsSetAsideAndReported) {
    // The brackets balance, so the text is valid JSON and its depth is the only thing wrong with
    // it.
    std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
    std::string valid = snapshot(2, profile(id(1), "home"), id(1));
    struct Case {
        const char* what;
        std::string text;
        const char* member;
    };
    // The member is the beginning of the path the message must give, with the opening quotation
    // mark but no closing one, because the path goes on for many more levels. In the first case
    // substr(1) drops the brace of the valid session, so the deep value comes ahead of its real
    // version. The second hides the depth in a member the profile doesn't know, which shows that
    // skipped values are limited as well.
    const Case cases[] = {
        {"first member", R"({"version":)" + deep + "," + valid.substr(1), "“version[0][0]"},
        {"unknown member of a profile", snapshot(2, profile(id(1), "home", "", R"(,"mood":)" + deep), id(1)),
         "“profiles[0].mood[0][0]"},
    };
    for (const auto& c : cases) {
        Launch launch;
        launch.writeSession(c.text);
        auto app = launch.start();
        auto copies = filesStartingWith(launch.env.dataDirectory(), "session-unreadable-");
        ASSERT_EQ(copies.size(), 1u) << c.what;
        EXPECT_EQ(readFile(copies[0]), c.text) << c.what;
        ASSERT_TRUE(startsWith(app->error.get(), unreadablePrefix)) << c.what;
        EXPECT_NE(app->error->value_or("").find(c.member), std::string::npos) << c.what;
        EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"personal", "school"})) << c.what;
    }
}

TEST(SessionLoad, AnUnsupportedVersionSaysTheFileIsNotInTheCorrectFormat) {
    Launch launch;
    launch.writeSession(snapshot(3, profile(id(1), "home"), id(1)));
    auto app = launch.start();
    auto copies = filesStartingWith(launch.env.dataDirectory(), "session-unreadable-");
    ASSERT_EQ(copies.size(), 1u);
    // Compares the whole message, where the tests above check only its beginning or a part of it,
    // so the wording of the reason is fixed here.
    EXPECT_EQ(app->error.get(), unreadablePrefix + copies[0].filename().string() +
                                    ". The file couldn’t be opened because it isn’t in the correct format.");
}

// A list with no profiles at all is an error, but one left empty because its profiles were private
// is not: the defaults appear without a message.
TEST(SessionLoad, OnlyPrivateProfilesIsNoErrorAndGivesTheDefaultProfiles) {
    Launch launch;
    std::string secret = profile(id(1), "secret");
    // "privateMode":false is 19 characters long, so exactly the key and its value are swapped and
    // the rest of the profile stays as it was.
    secret.replace(secret.find("\"privateMode\":false"), 19, "\"privateMode\":true");
    launch.writeSession(snapshot(2, secret, id(1)));
    auto app = launch.start();
    EXPECT_FALSE(app->error.get());
    EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"personal", "school"}));
}

TEST(SessionLoad, ABadJournalIsSetAsideWithoutCostingTheSession) {
    Launch launch;
    // The list breaks off after its first id. That id could still be made out, but the pending set
    // must come out empty: a damaged journal is not used in part.
    std::string journal = "[\"" + id(7) + "\",";
    launch.writeJournal(journal);
    launch.writeSession(snapshot(2, profile(id(1), "home") + "," + profile(id(2), "work"), id(1)));
    auto app = launch.start();
    EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"home", "work"}));
    EXPECT_TRUE(app->pendingProfileDeletions().empty());
    auto copies = filesStartingWith(launch.env.dataDirectory(), "pending-profile-deletions-unreadable-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), journal);
    EXPECT_TRUE(startsWith(app->error.get(),
                           "The list of profiles to delete couldn’t be read. A backup was retained: " +
                               copies[0].filename().string() + ". "))
        << app->error.get().value_or("");
    // The two files fail separately: setting the journal aside must not cause a copy of the
    // readable session.
    EXPECT_TRUE(filesStartingWith(launch.env.dataDirectory(), "session-unreadable-").empty());
}

TEST(SessionLoad, ADataFolderThatCannotBeMadeIsReportedAndTheDefaultsStandIn) {
    Launch launch;
    // An ordinary file at the folder's path makes creating the folder fail, whatever rights the
    // test runs with.
    writeFileAtomically(launch.env.home / "data", "a file where the folder should be", 0600);
    auto app = launch.start();
    EXPECT_TRUE(startsWith(app->error.get(), unreadablePrefix));
    EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"personal", "school"}));
}

TEST(SessionLoad, ProfilesPendingDeletionAndTheirWorkspacesAreDropped) {
    Launch launch;
    launch.writeJournal("[\"" + id(2) + "\"]");
    // This window has a workspace for the deleted profile alone, so nothing is left of it and it
    // must go entirely.
    std::string onlyDeleted = window(id(90), id(2), "\"" + id(2) + "\"," + workspace(""));
    // This one loses the middle of three workspaces along with its selected profile. The file
    // lists 3 before 1, so ending up on profile 1 shows that the replacement is chosen by the text
    // of the id and not by the order in the file.
    std::string selectsDeleted = window(id(91), id(2),
                                        "\"" + id(3) + "\"," + workspace("") + ",\"" + id(2) + "\"," +
                                            workspace("") + ",\"" + id(1) + "\"," + workspace(""));
    launch.writeSession(
        snapshot(2, profile(id(1), "home") + "," + profile(id(2), "gone") + "," + profile(id(3), "work"),
                 id(1), preferences(), onlyDeleted + "," + selectsDeleted));
    auto app = launch.start();
    EXPECT_EQ(names(app->profiles.get()), (std::vector<std::string>{"home", "work"}));
    EXPECT_EQ(app->pendingProfileDeletions(), std::set<Uuid>{uuid(2)});
    ASSERT_EQ(app->restoredWindows.size(), 1u);
    EXPECT_EQ(app->restoredWindows[0].id, uuid(91));
    EXPECT_EQ(app->restoredWindows[0].workspaces.size(), 2u);
    EXPECT_EQ(app->restoredWindows[0].selectedProfile, uuid(1));  // the remaining id whose text sorts first
}

TEST(SessionLoad, AWindowWithoutWorkspacesIsDroppedWhateverTheJournalSays) {
    // An empty list, no journal and a list naming a profile the session doesn't have. None of them
    // touches profile 1, so window 90 is dropped purely for having no workspaces.
    const char* journals[] = {"[]", nullptr, "[\"00000000-0000-0000-0000-000000000009\"]"};
    for (const char* journal : journals) {
        Launch launch;
        if (journal) launch.writeJournal(journal);
        launch.writeSession(snapshot(2, profile(id(1), "home"), id(1), preferences(),
                                     window(id(90), id(1), "") + "," +
                                         window(id(91), id(1), "\"" + id(1) + "\"," + workspace(""))));
        auto app = launch.start();
        ASSERT_EQ(app->restoredWindows.size(), 1u) << (journal ? journal : "no journal");
        EXPECT_EQ(app->restoredWindows[0].id, uuid(91));
    }
}

TEST(SessionLoad, PinnedTabsOfWindowsBecomePinShortcutsOnce) {
    Launch launch;
    std::string pinned =
        tab(id(11), "https://now.example/", true, R"(,"pinnedAddress":"https://home.example/")");
    std::string plain = tab(id(12), "https://other.example/");
    launch.writeSession(
        snapshot(2, profile(id(1), "home"), id(1), preferences(),
                 window(id(90), id(1), "\"" + id(1) + "\"," + workspace(pinned + "," + plain))));
    auto app = launch.start();
    const auto& shortcuts = app->profiles.get()[0].pinShortcuts;
    ASSERT_TRUE(shortcuts);
    ASSERT_EQ(shortcuts->size(), 1u);
    EXPECT_EQ((*shortcuts)[0].id, uuid(11));
    EXPECT_EQ((*shortcuts)[0].address, "https://home.example/");
    EXPECT_EQ((*shortcuts)[0].pinnedAddress, "https://home.example/");
    EXPECT_FALSE((*shortcuts)[0].pinnedShortcutID);
    const auto& tabs = app->restoredWindows[0].workspaces.at(uuid(1)).tabs;
    // The shortcut takes the id of the tab it was made from, and the tab then refers to it by that
    // id. The unpinned tab beside it gets no such link.
    EXPECT_EQ(tabs[0].pinnedShortcutID, uuid(11));
    EXPECT_FALSE(tabs[1].pinnedShortcutID);

    // Saves the converted session and loads it again. The pinned tab is still in the window, so a
    // conversion that didn't recognise its earlier work would add a second shortcut.
    app->saveSessionNow();
    // The first application must be gone before a second one opens the same folder, and the main
    // queue is then emptied of work it may have left behind.
    app.reset();
    launch.env.mainQueue.runUntilIdle();
    auto again = launch.start();
    EXPECT_EQ(again->profiles.get()[0].pinShortcuts->size(), 1u);
}

TEST(SessionLoad, ThePinGridKeepsFifteenPinsAndTheRowDoesNotCount) {
    Launch launch;
    std::string pins;
    // Pins 0 and 1 are already in the row, which leaves 20 for the grid. Pins 2 to 16 fill its
    // fifteen places, and the last five, 17 to 21, are moved to the row.
    for (int i = 0; i < 22; ++i) {
        std::string extra = (i == 0 || i == 1) ? R"(,"pinPresentation":"row")" : "";
        pins += (i ? "," : "") + tab(id(100 + i), "https://p.example/", true, extra);
    }
    launch.writeSession(snapshot(2, profile(id(1), "home", "", ",\"pinShortcuts\":[" + pins + "]"), id(1)));
    auto app = launch.start();
    const auto& shortcuts = *app->profiles.get()[0].pinShortcuts;
    int grid = 0;
    for (std::size_t i = 2; i < shortcuts.size(); ++i) {
        if (i < 17) {
            EXPECT_FALSE(shortcuts[i].pinPresentation) << i;
            ++grid;
        } else {
            EXPECT_EQ(shortcuts[i].pinPresentation, "row") << i;
        }
    }
    // Also catches a list that came back too short, in which case the loop would have compared
    // fewer pins without failing.
    EXPECT_EQ(grid, 15);
}

TEST(SessionLoad, RetiredValuesAreBroughtUpToDate) {
    struct Case {
        std::string preferences;
        std::function<void(const BrowserPreferences&)> check;
    };
    // The first two rows show the limits of the sidebar width: 100 is raised to 192 and 500
    // lowered to 360. The alternate search rows cover two outcomes: a retired provider with a
    // successor is replaced and stays enabled, while one that can't be used is switched off. With
    // the AI features off, chatgpt is disabled but bing is not.
    const Case cases[] = {
        {preferences("", 100), [](const auto& p) { EXPECT_EQ(p.sidebarWidth, 192); }},
        {preferences("", 500), [](const auto& p) { EXPECT_EQ(p.sidebarWidth, 360); }},
        {preferences(R"(,"sidebarOnlyChrome":false,"insetCollapsedPage":true)"),
         [](const auto& p) { EXPECT_EQ(p.insetCollapsedPage, false); }},
        {preferences(R"(,"sidebarOnlyChrome":true,"insetCollapsedPage":true)"),
         [](const auto& p) { EXPECT_EQ(p.insetCollapsedPage, true); }},
        // The on-device model is not available here, so both corrections apply in turn.
        {preferences(R"(,"aiProvider":"privateCloud")"),
         [](const auto& p) { EXPECT_EQ(p.aiProvider, AIProvider::chatgpt); }},
        {preferences(R"(,"searchEngine":"googleAIOverview")"),
         [](const auto& p) { EXPECT_EQ(p.searchEngine, SearchEngine::google); }},
        {preferences(
             R"(,"alternateSearch":{"enabled":true,"provider":"googleAIOverview","shortcut":"⌘↵","customTemplate":""})"),
         [](const auto& p) {
             EXPECT_EQ(p.alternateSearch->provider, SearchRedirect::Provider::google);
             EXPECT_TRUE(p.alternateSearch->enabled);
         }},
        {preferences(
             R"(,"alternateSearch":{"enabled":true,"provider":"appleIntelligence","shortcut":"⌘↵","customTemplate":""})"),
         [](const auto& p) { EXPECT_FALSE(p.alternateSearch->enabled); }},
        {preferences(
             R"(,"aiFeaturesEnabled":false,"alternateSearch":{"enabled":true,"provider":"chatgpt","shortcut":"⌘↵","customTemplate":""})"),
         [](const auto& p) { EXPECT_FALSE(p.alternateSearch->enabled); }},
        {preferences(
             R"(,"aiFeaturesEnabled":false,"alternateSearch":{"enabled":true,"provider":"bing","shortcut":"⌘↵","customTemplate":""})"),
         [](const auto& p) { EXPECT_TRUE(p.alternateSearch->enabled); }},
    };
    for (const auto& c : cases) {
        Launch launch;
        launch.writeSession(snapshot(2, profile(id(1), "home"), id(1), c.preferences));
        auto app = launch.start();
        // The error is dereferenced only when the assertion fails, which is just when there is
        // one. Stopping here also keeps the check from running on default preferences.
        ASSERT_FALSE(app->error.get()) << *app->error.get() << "\n" << c.preferences;
        c.check(app->preferences());
    }
}

TEST(SessionLoad, ALimeBackgroundBecomesTheProfileColour) {
    Launch launch;
    Personalization look;
    look.background = "lime";
    // The encoder fills in the other members, so the background is the only value in need of
    // correction.
    std::string text = encodeDocument(look);
    launch.writeSession(snapshot(2, profile(id(1), "home", "", ",\"personalization\":" + text), id(1)));
    auto app = launch.start();
    EXPECT_EQ(app->profiles.get()[0].personalization->background, "profile");
}

// A file without the flag counts as completed, so someone who already has a session doesn't see
// the onboarding.
TEST(SessionLoad, TheOnboardingFollowsTheCompletedFlagOnlyWhenItIsFalse) {
    struct Case {
        const char* extra;
        bool visible;
    };
    const Case cases[] = {
        {R"(,"onboardingCompleted":false)", true}, {R"(,"onboardingCompleted":true)", false}, {"", false}};
    for (const auto& c : cases) {
        Launch launch;
        launch.writeSession(snapshot(2, profile(id(1), "home"), id(1), preferences(c.extra)));
        EXPECT_EQ(launch.start()->onboardingVisible.get(), c.visible) << c.extra;
    }
}

TEST(SessionLoad, ProfilesSharingAnIdInAVersion1FileKeepTheirOwnTabs) {
    Launch launch;
    launch.writeSession(snapshot(1,
                                 profile(id(1), "home", tab(id(11), "https://a.example/")) + "," +
                                     profile(id(1), "copy", tab(id(12), "https://b.example/")),
                                 id(1)));
    auto app = launch.start();
    ASSERT_EQ(app->profiles->size(), 2u);
    auto copyID = app->profiles.get()[1].id;
    // Workspaces are looked up by profile id, so two profiles with one id would share a single
    // entry and one set of tabs would be lost. The first keeps its id and the second gets a new
    // one, under which its tabs are filed.
    EXPECT_NE(copyID, uuid(1));
    const auto& workspaces = app->restoredWindows.at(0).workspaces;
    EXPECT_EQ(workspaces.at(uuid(1)).tabs.at(0).address, "https://a.example/");
    EXPECT_EQ(workspaces.at(copyID).tabs.at(0).address, "https://b.example/");
}

// A history longer than the history keeps (an older program's, or one edited by hand) is cut to
// its newest 50,000 visits at load: the rest is never read, and the first save writes the cut
// list. A damaged visit past the cut is never read either.
TEST(SessionLoad, AHistoryLongerThanTheLimitIsCutToItsNewestVisits) {
    Launch launch;
    // Three more than are kept. Dates fall by one from visit to visit, so visit 0 is the newest,
    // and visits 50000 to 50002 are the ones to be cut.
    const int visits = 50'003;
    std::string history;
    history.reserve(static_cast<std::size_t>(visits) * 140);
    for (int n = 0; n < visits; ++n) {
        if (n) history += ",";
        history += R"({"id":")" + id(n + 1) + R"(","title":"visit )" + std::to_string(n) +
                   R"(","address":"https://example.com/)" + std::to_string(n) + R"(","date":)" +
                   std::to_string(800'000'000 - n) + R"(,"count":1})";
    }
    // Would make the load fail if it were decoded, so a launch without an error shows that reading
    // stops at the limit.
    history += R"(,{"id":"not a visit"})";
    // The visits use the numbers 1 to 50003 for their ids, so 900000 gives the profile one that
    // none of them has.
    std::string home = profile(id(900'000), "home");
    // "history":[] is 12 characters long, so the empty list is replaced together with its key.
    home.replace(home.find(R"("history":[])"), 12, R"("history":[)" + history + "]");
    launch.writeSession(snapshot(2, home, id(900'000)));

    auto app = launch.start();
    EXPECT_FALSE(app->error.get()) << *app->error.get();
    const auto& kept = app->profiles.get()[0].history;
    ASSERT_EQ(kept.size(), historyLimit);
    EXPECT_EQ(kept.front().title, "visit 0");
    EXPECT_EQ(kept.back().title, "visit 49999");
    // The load cuts the list only in memory. Saving and then running the queues puts it on disk,
    // where the count is taken again from what the next launch would read.
    app->saveAllNow();
    launch.env.settle();
    EXPECT_EQ(launch.savedVisitAddresses(uuid(900'000)).size(), historyLimit);
}
