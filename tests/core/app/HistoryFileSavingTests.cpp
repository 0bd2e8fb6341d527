/*
 * Drives a whole application against a temporary data directory and checks how each profile's
 * visits travel between the session, the whole history file and its journal. The helpers build
 * session text with visits in it, read the history files back without an application, and run one
 * delayed save. Each test launches, changes profiles through the application, saves, and then
 * compares what is on disk or what a second launch loads. Saves and loads finish on queues, so a
 * test has to settle the environment before it looks at files or at loaded state.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/model/VisitRecording.h"
#include "core/session/HistoryFiles.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// Visits come out newest first, because the date falls by one for each n: with word "old", n = 0
// gives "old 0" at 800000000 and n = 29 gives "old 29" at 799999971. The title has a space before
// the number and the address has none, so a search for a title does not match an address. A count
// of zero gives empty text, which still makes a valid empty list.
std::string visitsText(int count, const std::string& word) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        if (n) text += ",";
        text += R"({"id":")" + id(5000 + n) + R"(","title":")" + word + " " + std::to_string(n) +
                R"(","address":"https://example.com/)" + word + std::to_string(n) + R"(","date":)" +
                std::to_string(800'000'000 - n) + R"(,"count":1})";
    }
    return text;
}

// Relies on the profile fixture writing an empty history list in exactly this spelling, which is
// the 12 characters replaced here. If the fixture spelled it otherwise, find would give npos and
// replace would throw std::out_of_range instead of quietly leaving the visits out.
std::string profileWithVisits(int n, const std::string& name, int visits, const std::string& word) {
    auto text = profile(id(n), name);
    text.replace(text.find(R"("history":[])"), 12, R"("history":[)" + visitsText(visits, word) + "]");
    return text;
}

// Reads the files directly, so a test sees what was written and not what the application holds in
// memory. The checks inside are non-fatal: after a failed read the caller still gets whatever was
// filled in, and its own comparison runs too.
std::vector<Visit> fileVisits(const std::filesystem::path& folder, const Uuid& profileID) {
    VisitHistory history;
    std::optional<std::string> problem;
    EXPECT_TRUE(readHistoryFiles(folder, profileID, "", history, problem));
    EXPECT_FALSE(problem);
    return history.visits();
}

// The save is delayed, so scheduling alone writes nothing yet: the test's main queue has to move
// on by 300 ms for it to fall due, and settling then lets the work it started finish before files
// are read.
void debouncedSave(BrowserApplication& app, test::TestEnvironment& env) {
    app.scheduleSave();
    env.mainQueue.advance(300ms);
    env.settle();
}

}  // namespace

// Every existing user's visits are in the session: the first save moves them into the profile's
// history file, and the session keeps its "history" key as an empty list once the file holds
// them. The next launch reads them from the file.
TEST(ProfileHistoryFiles, TheFirstSaveMovesTheSessionsVisitsIntoTheHistoryFile) {
    Launch launch;
    auto& env = launch.env;
    launch.writeSession(snapshot(2, profileWithVisits(1, "home", 30, "old") + "," + profile(id(2), "work"), id(1)));
    {
        // The inner scope destroys this application before the second launch on the same
        // directory, so the later checks can only see what reached the disk.
        auto app = launch.start();
        env.settle();
        ASSERT_EQ(app->profiles.get()[0].history.size(), 30u);
        debouncedSave(*app, env);
        EXPECT_EQ(fileVisits(env.dataDirectory(), uuid(1)).size(), 30u);
        EXPECT_EQ(permissionsOf(wholeHistoryFile(env.dataDirectory(), uuid(1))), std::filesystem::perms::owner_read |
                                                                                    std::filesystem::perms::owner_write);
        // The session text is read after a second save because its list is emptied once the
        // history file holds the visits, and it is the first save that puts them there.
        debouncedSave(*app, env);
        auto session = launch.sessionText();
        EXPECT_NE(session.find(R"("history":[])"), std::string::npos);
        // This one search covers eleven of the thirty titles, since "old 1" is also the start of
        // "old 10" to "old 19".
        EXPECT_EQ(session.find("old 1"), std::string::npos) << "the visits left the session";
        EXPECT_EQ(decodeSnapshot(session).profiles.size(), 2u) << "it decodes as before";
        // The date is later than the 800000000 of the newest old visit, so this one must load at
        // the front, making 30 + 1 = 31 visits with "old 29" still last.
        app->updateProfile(uuid(1), [](Profile& p) {
            addVisit(p, *makeVisit("new", "https://example.com/new", Date(900'000'000.0)));
        });
        debouncedSave(*app, env);
        app->saveAllInBackground();
        env.settle();
    }
    auto app = launch.start();
    env.settle();
    EXPECT_FALSE(app->error.get());
    const auto& history = app->profiles.get()[0].history;
    ASSERT_EQ(history.size(), 31u);
    EXPECT_EQ(history.front().title, "new");
    EXPECT_EQ(history.back().title, "old 29");
}

// The history file, when there is one, is what the launch believes: the session's visits are
// an older program's leftovers.
TEST(ProfileHistoryFiles, TheLoadPrefersTheHistoryFile) {
    Launch launch;
    auto& env = launch.env;
    // Five visits in the session against two in the file make the outcome readable from the count:
    // 2 means the file won, 5 would mean the session did and 7 a merge of both.
    launch.writeSession(snapshot(2, profileWithVisits(1, "home", 5, "session"), id(1)));
    // The whole file and the start of the journal are written with the same generation, so the two
    // belong together when the launch reads them.
    auto generation = Uuid::make();
    std::vector<Visit> filed(2);
    filed[0].title = "filed 0";
    filed[0].address = "https://example.com/f0";
    filed[1].title = "filed 1";
    filed[1].address = "https://example.com/f1";
    writeFileAtomically(wholeHistoryFile(env.dataDirectory(), uuid(1)), encodeWholeHistory(generation, filed), 0600);
    writeFileAtomically(historyJournalFile(env.dataDirectory(), uuid(1)), encodeJournalStart(generation), 0600);
    auto app = launch.start();
    env.settle();
    const auto& history = app->profiles.get()[0].history;
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.front().title, "filed 0");
}

// A damaged history file is copied aside and told; the rest of the session loads, and the
// profile keeps what the session held.
TEST(ProfileHistoryFiles, ADamagedHistoryFileIsSetAsideAndTheSessionLoads) {
    Launch launch;
    auto& env = launch.env;
    // The damaged file belongs to the first profile, while the second has visits in the session
    // and no file, so its three visits show that one bad file does not stop the others from
    // loading.
    launch.writeSession(snapshot(2, profile(id(1), "home") + "," + profileWithVisits(2, "work", 3, "w"), id(1)));
    // The text stops inside a string, so it cannot be parsed as JSON.
    writeFileAtomically(wholeHistoryFile(env.dataDirectory(), uuid(1)), "{\"generation\":\"", 0600);
    auto app = launch.start();
    env.settle();
    ASSERT_TRUE(app->error.get());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the copy's name is left open.
    EXPECT_EQ(app->error.get()->rfind("The history of “home” couldn’t be read. A backup was retained: history-unreadable-", 0),
              0u)
        << *app->error.get();
    ASSERT_EQ(app->profiles.get().size(), 2u);
    EXPECT_EQ(app->profiles.get()[1].history.size(), 3u);
    auto copies = filesStartingWith(env.dataDirectory(), "history-unreadable-");
    ASSERT_EQ(copies.size(), 1u);
    // The copy must hold the damaged bytes unchanged, not a repaired or empty version.
    EXPECT_EQ(readFile(copies[0]), "{\"generation\":\"");
}

// A private profile lives in memory only: no history file is ever written for it.
TEST(ProfileHistoryFiles, APrivateProfileWritesNothing) {
    Launch launch;
    auto& env = launch.env;
    auto app = launch.start();
    env.settle();
    Profile hidden;
    hidden.name = "private";
    hidden.privateMode = true;
    app->profiles.modify([&](auto& all) { all.push_back(hidden); });
    app->updateProfile(hidden.id, [](Profile& p) {
        addVisit(p, *makeVisit("secret", "https://example.com/secret", Date(900'000'000.0)));
    });
    debouncedSave(*app, env);
    // Saves a second time by the immediate path, so the delayed save and this one are both shown
    // to skip the private profile.
    app->saveAllNow();
    env.settle();
    EXPECT_FALSE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), hidden.id)));
    EXPECT_FALSE(std::filesystem::exists(historyJournalFile(env.dataDirectory(), hidden.id)));
    EXPECT_EQ(readFile(env.dataDirectory() / "session.json").find("secret"), std::string::npos);
    // The regular profile's file is the control: it proves that saves did run, without which the
    // missing files above would mean nothing.
    EXPECT_TRUE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), app->profiles.get()[0].id)));
}

// Visits, titles, removals and a clearing all reach the file through its journal, and a long
// run of them writes it whole now and then; each launch reads what the last save knew.
TEST(ProfileHistoryFiles, EveryChangeOfTheHistoryReachesTheFile) {
    Launch launch;
    auto& env = launch.env;
    auto app = launch.start();
    env.settle();
    // A low bound makes the 24 saves of this test cross it, so the rewriting of the whole file is
    // exercised along with the appending to the journal.
    app->historyFiles().setJournalBound(2000);
    auto id = app->profiles.get()[0].id;
    // The order matters: the title edit needs a visit at index 0, and the replacement comes after
    // the clearing. Since the loop adds "more" visits after each change, index 0 need not be "b"
    // when the edit runs.
    const std::vector<std::function<void(Profile&)>> changes = {
        [](Profile& p) { addVisit(p, *makeVisit("a", "https://example.com/a", Date(900'000'000.0))); },
        [](Profile& p) { addVisit(p, *makeVisit("b", "https://example.com/b", Date(900'000'001.0))); },
        [](Profile& p) { p.history.editVisit(0).title = "b, titled"; },
        [](Profile& p) { p.history.eraseIf([](const Visit& v) { return v.title == "a"; }); },
        [](Profile& p) { p.history.clear(); },
        [](Profile& p) { p.history = VisitHistory({*makeVisit("c", "https://example.com/c", Date(1.0))}); },
    };
    for (int round = 0; round < 4; ++round) {
        for (const auto& change : changes) {
            app->updateProfile(id, change);
            for (int n = 0; n < 3; ++n)
                app->updateProfile(id, [&](Profile& p) {
                    // The same address and the same three dates come back after each change, so
                    // the file also has to follow repeated visits that are no newer than those
                    // already held.
                    addVisit(p, *makeVisit("more", "https://example.com/more", Date(900'000'100.0 + n)));
                });
            debouncedSave(*app, env);
            // Compares whole lists, so order and contents must agree after each single save, not
            // just at the end of a round.
            EXPECT_EQ(fileVisits(env.dataDirectory(), id), app->profile(id)->history.visits()) << round;
        }
    }
}
