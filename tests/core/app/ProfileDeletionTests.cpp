/*
 * Exercises profile deletion from the rules on who may be deleted to the last trace on disk. The
 * tests start an application over a temporary session, ask for a deletion and compare the model,
 * the session file, the journal of pending deletions and the fake stores. A profile leaves the
 * model and session first and its data goes afterwards, with the journal holding its id until that
 * is done, so a failure part way can be taken up again. Fakes for the chat archive and data stores
 * supply the failures, and the test queues control when retries happen.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/ai/ChatArchive.h"
#include "core/session/HistoryFiles.h"
#include "core/session/PendingProfileDeletions.h"
#include "core/passwords/PasswordVault.h"
#include "support/FakeWindowCoordinator.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// An archive whose writes fail until told otherwise.
class FailingChatArchive final : public ChatArchive {
public:
    using ChatArchive::ChatArchive;
    // The attempt is counted before the throw, so failed calls count too. Failure comes as an
    // exception out of the call itself, with `done` never called, and the deletion has to turn
    // that into its reported failure.
    void deleteChats(const Uuid& profileID, Done done) override {
        ++attempts;
        if (failing) throw std::runtime_error("the saved chats couldn’t be written");
        ChatArchive::deleteChats(profileID, std::move(done));
    }
    bool failing = true;
    int attempts = 0;
};

// `finished` tells a deletion that succeeded from one still running, since both leave `failure`
// empty.
struct Outcome {
    bool finished = false;
    std::optional<std::string> failure;
};

// Captures the outcome by reference, so it must still exist when the completion runs. A null
// exception pointer means success. A failure has to be rethrown to get at its message, as an
// exception_ptr cannot be read directly.
Completion record(Outcome& outcome) {
    return [&outcome](std::exception_ptr failure) {
        outcome.finished = true;
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
    };
}

struct Deletion : ::testing::Test {
    Launch launch;
    FailingChatArchive* archive = nullptr;
    std::unique_ptr<BrowserApplication> app;
    test::TestEnvironment& env = launch.env;

    // Three regular profiles, home, gone and work; the deleted one is `gone`.
    void SetUp() override {
        // Written before the start, because the application reads its session as it launches.
        launch.writeSession(snapshot(
            2, profile(id(1), "home") + "," + profile(id(2), "gone") + "," + profile(id(3), "work"), id(1)));
        BrowserApplication::Options options;
        auto made = std::make_unique<FailingChatArchive>(env.dataDirectory());
        made->failing = false;
        // Taken before ownership moves into the options. It is a borrowed pointer for flipping
        // `failing` and reading `attempts`, good only while the application keeps the archive.
        archive = made.get();
        options.chatArchive = std::move(made);
        app = launch.start(std::move(options));
        env.settle();
    }

    // settle() runs the work that is ready but does not move the clock to a delayed retry. Tests
    // that need such a wait call deleteProfile() themselves and advance the main queue.
    Outcome remove(const Uuid& profileID) {
        Outcome outcome;
        app->deleteProfile(profileID, record(outcome));
        env.settle();
        return outcome;
    }
    std::string journal() { return readFile(env.dataDirectory() / "pending-profile-deletions.json"); }
};

}  // namespace

// Each obstacle is set up alone and cleared before the next, so a refusal has a single cause. The
// private profile is in the list throughout and never counts as the other regular one.
TEST(ProfileDeletionRules, OnlyARegularProfileBesideAnotherRegularOneCanBeDeleted) {
    Launch launch;
    auto app = launch.start();
    auto personal = app->profiles.get()[0].id;
    auto school = app->profiles.get()[1].id;
    Profile secret;
    secret.privateMode = true;
    app->profiles.modify([&](auto& all) { all.push_back(secret); });
    EXPECT_TRUE(app->canDeleteProfile(personal));
    EXPECT_FALSE(app->canDeleteProfile(secret.id));
    EXPECT_FALSE(app->canDeleteProfile(Uuid::make()));
    app->busyProfileIDs = {personal};
    EXPECT_FALSE(app->canDeleteProfile(personal));
    app->busyProfileIDs = std::set<Uuid>{};
    app->pendingProfileDeletions() = {personal};
    EXPECT_FALSE(app->canDeleteProfile(personal));
    app->pendingProfileDeletions() = {};
    app->profiles.modify(
        [&](auto& all) { std::erase_if(all, [&](const Profile& p) { return p.id == school; }); });
    EXPECT_FALSE(app->canDeleteProfile(personal));  // the last regular one, beside a private one
}

TEST_F(Deletion, RemovesTheProfileAndEverythingItLeftBehind) {
    // Two logins under the deleted profile's service show that the removal does not stop at the
    // first; the one for another profile must survive.
    env.logins.stored.push_back({PasswordVault::service(uuid(2)), "a", std::nullopt, "", "1"});
    env.logins.stored.push_back({PasswordVault::service(uuid(2)), "b", std::nullopt, "", "2"});
    env.logins.stored.push_back({PasswordVault::service(uuid(1)), "a", std::nullopt, "", "kept"});
    makeDirectory(env.dataDirectory() / "Extensions" / id(2) / "abc", 0700);
    // Brings the profile's runtime into being, so that there is one to drop.
    app->runtime(uuid(2));
    // `both` also has a workspace for the third profile, so it survives with its selection moved
    // there. `only` has nothing left without the deleted profile and is dropped.
    SavedWindow both;
    both.selectedProfile = uuid(2);
    both.workspaces[uuid(2)] = {};
    both.workspaces[uuid(3)] = {};
    SavedWindow only;
    only.selectedProfile = uuid(2);
    only.workspaces[uuid(2)] = {};
    app->restoredWindows = {only, both};
    // Has to exist before the deletion starts in order to be told which profile to forget.
    test::FakeWindowCoordinator coordinator(*app);

    auto outcome = remove(uuid(2));
    ASSERT_TRUE(outcome.finished);
    // The streamed part is evaluated only if the expectation fails, which is exactly when the
    // optional holds a message.
    EXPECT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(app->profiles->size(), 2u);
    EXPECT_FALSE(app->profile(uuid(2)));
    EXPECT_EQ(app->runtimes().count(uuid(2)), 0u);
    ASSERT_EQ(app->restoredWindows.size(), 1u);
    EXPECT_EQ(app->restoredWindows[0].id, both.id);
    EXPECT_EQ(app->restoredWindows[0].selectedProfile, uuid(3));
    EXPECT_EQ(launch.sessionText().find(id(2)), std::string::npos);
    // The journal file stays behind as an empty array once the deletion is complete.
    EXPECT_EQ(journal(), "[]");
    EXPECT_EQ(permissionsOf(env.dataDirectory() / "pending-profile-deletions.json"),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(env.logins.stored.size(), 1u);
    EXPECT_EQ(env.logins.stored[0].data, "kept");
    EXPECT_FALSE(std::filesystem::exists(env.dataDirectory() / "Extensions" / id(2)));
    EXPECT_EQ(env.dataStores.removed, std::vector<Uuid>{uuid(2)});
    EXPECT_EQ(archive->attempts, 1);
    EXPECT_EQ(coordinator.forgottenProfiles, std::vector<Uuid>{uuid(2)});
}

// The profile's history files go with it, after the writes still on their way to them; the
// other profiles keep theirs.
TEST_F(Deletion, TheProfilesHistoryFilesGoWithIt) {
    app->scheduleSave();
    env.mainQueue.advance(300ms);
    env.settle();
    ASSERT_TRUE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), uuid(2))));
    ASSERT_TRUE(std::filesystem::exists(historyJournalFile(env.dataDirectory(), uuid(2))));
    // Changes the history so that the next save has something to write for this profile. The clock
    // is advanced but the queues are not settled, leaving that write on its way when the deletion
    // begins. If the files were removed ahead of it, the late write would bring them back.
    app->updateProfile(uuid(2), [](Profile& p) { p.history = VisitHistory({Visit{}}); });
    app->scheduleSave();
    env.mainQueue.advance(300ms);
    auto outcome = remove(uuid(2));
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_FALSE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), uuid(2))));
    EXPECT_FALSE(std::filesystem::exists(historyJournalFile(env.dataDirectory(), uuid(2))));
    EXPECT_TRUE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), uuid(1))));
    EXPECT_TRUE(std::filesystem::exists(wholeHistoryFile(env.dataDirectory(), uuid(3))));
}

// The refusal comes before anything is journaled, so not even the journal file appears.
TEST_F(Deletion, ABusyProfileIsRefusedWithItsReasonAndNothingChanges) {
    app->busyProfileIDs = {uuid(2)};
    auto outcome = remove(uuid(2));
    EXPECT_EQ(outcome.failure, "Wait for this profile’s data operation to finish before deleting it.");
    EXPECT_FALSE(std::filesystem::exists(env.dataDirectory() / "pending-profile-deletions.json"));
    EXPECT_TRUE(app->profile(uuid(2)));

    // With nothing busy, an id that belongs to no profile gets the general refusal instead.
    app->busyProfileIDs = std::set<Uuid>{};
    EXPECT_EQ(remove(Uuid::make()).failure, "Keep at least one regular profile in mirl.");
}

// Files A to E take one case each: A holds another profile too and is rewritten, B holds only the
// deleted one and is removed, C never had it and stays byte for byte, D is cut-off JSON and is
// left alone, and E is a symbolic link whose target must not be touched.
TEST_F(Deletion, TheSessionBackupsLoseTheProfile) {
    auto folder = env.dataDirectory();
    auto twoProfiles = snapshot(
        2, profile(id(2), "gone") + "," + profile(id(3), "work"), id(2), preferences(),
        window(id(90), id(2), "\"" + id(2) + "\"," + workspace("") + ",\"" + id(3) + "\"," + workspace("")));
    auto onlyDeleted = snapshot(1, profile(id(2), "gone"), id(2));
    auto withoutIt = snapshot(2, profile(id(3), "work"), id(3));
    auto undecodable = std::string("{\"profiles\":[") + profile(id(2), "gone");
    // Starts out readable by others, so the later permission check shows that rewriting narrows it
    // to the owner.
    writeFileAtomically(folder / "session-unreadable-A.json", twoProfiles, 0644);
    writeFileAtomically(folder / "session-v1-backup-B.json", onlyDeleted, 0600);
    writeFileAtomically(folder / "session-v1-backup-C.json", withoutIt, 0600);
    writeFileAtomically(folder / "session-unreadable-D.json", undecodable, 0600);
    writeFileAtomically(folder / "elsewhere.json", onlyDeleted, 0600);
    std::filesystem::create_symlink(folder / "elsewhere.json", folder / "session-v1-backup-E.json");

    ASSERT_FALSE(remove(uuid(2)).failure);

    auto rewritten = decodeSnapshot(readFile(folder / "session-unreadable-A.json"));
    ASSERT_EQ(rewritten.profiles.size(), 1u);
    EXPECT_EQ(rewritten.profiles[0].id, uuid(3));
    EXPECT_EQ(rewritten.selectedProfile, uuid(3));
    EXPECT_EQ(rewritten.windows->at(0).selectedProfile, uuid(3));
    EXPECT_EQ(rewritten.windows->at(0).workspaces.size(), 1u);
    EXPECT_EQ(permissionsOf(folder / "session-unreadable-A.json"),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(folder / "session-v1-backup-B.json"));
    EXPECT_EQ(readFile(folder / "session-v1-backup-C.json"), withoutIt);
    EXPECT_EQ(readFile(folder / "session-unreadable-D.json"), undecodable);
    EXPECT_EQ(readFile(folder / "elsewhere.json"), onlyDeleted);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "session-v1-backup-E.json"));
}

// Two failures mean three attempts: at once, after 100 ms, and 300 ms after that. Stopping 1 ms
// short of each wait pins both its length and that nothing runs early.
TEST_F(Deletion, TheDataStoreIsRemovedAgainAfterShortWaits) {
    env.dataStores.storeRemovalFailures = 2;
    Outcome outcome;
    app->deleteProfile(uuid(2), record(outcome));
    env.settle();
    EXPECT_FALSE(outcome.finished);
    env.mainQueue.advance(99ms);
    EXPECT_EQ(env.dataStores.storeRemovalAttempts, 1);
    env.mainQueue.advance(1ms);
    EXPECT_EQ(env.dataStores.storeRemovalAttempts, 2);
    env.mainQueue.advance(299ms);
    EXPECT_FALSE(outcome.finished);
    env.mainQueue.advance(1ms);
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(journal(), "[]");
}

// The fourth failed attempt is the last. The first two waits take 400 of the 1400 ms, which leaves
// 1000 ms for the third. The id then stays pending both in memory and on disk.
TEST_F(Deletion, AStoreThatCannotBeRemovedLeavesTheProfileJournaled) {
    env.dataStores.storeRemovalFailures = 4;
    Outcome outcome;
    app->deleteProfile(uuid(2), record(outcome));
    env.settle();
    env.mainQueue.advance(1400ms);
    EXPECT_EQ(env.dataStores.storeRemovalAttempts, 4);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.failure, "the store is in use");
    EXPECT_EQ(app->pendingProfileDeletions(), std::set<Uuid>{uuid(2)});
    EXPECT_EQ(readPendingProfileDeletions(env.dataDirectory() / "pending-profile-deletions.json"),
              std::set<Uuid>{uuid(2)});
}

TEST_F(Deletion, ADeletionThatFailsPartWayIsFinishedByARetryOrTheNextLaunch) {
    archive->failing = true;
    auto outcome = remove(uuid(2));
    EXPECT_EQ(outcome.failure, "the saved chats couldn’t be written");
    // The profile has left the model and the session; only its data is still to go.
    EXPECT_FALSE(app->profile(uuid(2)));
    EXPECT_EQ(launch.sessionText().find(id(2)), std::string::npos);
    EXPECT_EQ(app->pendingProfileDeletions(), std::set<Uuid>{uuid(2)});

    archive->failing = false;
    // The profile is no longer in the model, yet the request is accepted because its id is still
    // pending; an unknown id would be refused.
    auto retry = remove(uuid(2));
    EXPECT_FALSE(retry.failure) << *retry.failure;
    EXPECT_TRUE(app->pendingProfileDeletions().empty());
    EXPECT_EQ(journal(), "[]");
}

// One store failure keeps the first deletion waiting for its 100 ms retry. The second request is
// refused immediately, before any queue runs, and does not disturb the first.
TEST_F(Deletion, ASecondRequestWhileTheFirstRunsWaitsForIt) {
    env.dataStores.storeRemovalFailures = 1;
    Outcome first, second;
    app->deleteProfile(uuid(2), record(first));
    env.settle();
    app->deleteProfile(uuid(2), record(second));
    EXPECT_EQ(second.failure, "Wait for this profile’s data operation to finish before deleting it.");
    env.mainQueue.advance(100ms);
    EXPECT_TRUE(first.finished);
    EXPECT_FALSE(first.failure);
}
