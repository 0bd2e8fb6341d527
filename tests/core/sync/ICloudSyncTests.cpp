/*
 * Runs ICloudSync as a whole against a server in memory, with a clock and a main queue that the
 * test moves by hand. A Computer bundles one machine's browser state, journal folder and sync
 * object, and open() ties them together through callbacks. A test opens it, turns sync on, changes
 * the state and reports the change, then runs the queue or advances the clock. After that it looks
 * at the status line, the journal and the server's records. Two Computers on one server play two
 * machines.
 */
#include <gtest/gtest.h>

#include "FakeCloudDatabase.h"
#include "SyncTestRecords.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/SyncSealing.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

using namespace synctest;
using Code = CloudDatabaseError::Code;

// The computers share this key, so each can open the records that another has sealed.
const std::string recordKey(32, 'r');

// One computer: its session state, its data folder and its sync object.
struct Computer {
    // The clock, queue and server belong to the test and must outlive the Computer.
    test::ManualClock& clock;
    test::ManualMainQueue& queue;
    test::FakeCloudServer& server;
    // The journal's writes: at once, their outcome through the main queue, unless a test hands
    // its own queue.
    test::ManualBackgroundQueue writer;
    // A pointer, so that a test can put in another queue. That has to happen before open(), which
    // copies it.
    BackgroundQueue* background = &writer;
    test::TempDir folder;
    BrowserSnapshot state;
    int publishes = 0;
    // Asked through a callback, so a change after open() still takes effect.
    bool configured = true;
    // The sealed saved chats of the first profile, while chats sync.
    std::map<std::string, Bytes> chats;
    // Declared last and therefore destroyed first, while the state, folder and writer that its
    // callbacks use still exist.
    std::unique_ptr<ICloudSync> sync;

    // Starts with one profile, "personal", and one open website. Both texts serve later as marks
    // to look for in what the server receives.
    Computer(test::ManualClock& c, test::ManualMainQueue& q, test::FakeCloudServer& s)
        : clock(c), queue(q), server(s) {
        writer.runsAtOnce = true;
        state.profiles = {profile(1, "personal")};
        SavedWindow window;
        window.workspaces[id(1)].tabs = {webTab(500, "https://news.example/")};
        state.windows = std::vector<SavedWindow>{window};
    }

    std::filesystem::path journalFile() const { return folder / "icloud-sync-v1.json"; }

    // Builds the sync object, which reads any journal already in the folder, so a test that wants
    // a prepared file writes it first. The callbacks hold this, so the Computer must stay where it
    // is.
    ICloudSync& open() {
        ICloudSyncEnvironment environment;
        environment.queue = &queue;
        environment.clock = &clock;
        environment.journalFile = journalFile();
        environment.background = background;
        environment.configured = [this] { return configured; };
        // Each call makes a new database on the same server, so what was stored survives sync
        // being turned off and on.
        environment.makeDatabase = [this] {
            return std::make_shared<test::FakeCloudDatabase>(server, queue);
        };
        environment.recordKey = [] { return std::optional<std::string>(recordKey); };
        environment.currentSnapshot = [this] { return std::optional<BrowserSnapshot>(state); };
        // Only the first profile has chats to offer. Others get an empty map.
        environment.stagingContext = [this] {
            return SyncStagingContext{"system", "desk", clock.now(), [this](const Uuid& profile) {
                                          return profile == id(1) ? chats : std::map<std::string, Bytes>{};
                                      }};
        };
        environment.chatsSync = [] { return false; };
        // What sync has merged comes back here and replaces the profiles and preferences, so
        // references into state.profiles don't last across a sync. The windows are left alone.
        environment.publish = [this](const SyncApplyResult& applied) {
            state.profiles = applied.profiles;
            state.preferences = applied.preferences;
            ++publishes;
        };
        sync = std::make_unique<ICloudSync>(std::move(environment));
        return *sync;
    }

    // Asks for sync and runs the queue until nothing is left. The callback comes even when sync
    // could not be turned on, so a test has to check enabled itself.
    void turnOn() {
        bool done = false;
        sync->setEnabled(true, [&] { done = true; });
        queue.runUntilIdle();
        EXPECT_TRUE(done);
    }
    // Reports the state without naming what changed. The clock doesn't move, so the delayed send
    // is still waiting afterwards.
    void save() {
        sync->noteLocalChanges(state);
        queue.runUntilIdle();
    }
};

struct ICloudSyncTest : ::testing::Test {
    test::ManualClock clock;
    // Built on the clock, which therefore has to be declared before it.
    test::ManualMainQueue queue{clock};
    test::FakeCloudServer server;
};

TEST_F(ICloudSyncTest, ALaunchWithoutAJournalIsOffAndWritesNothing) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_EQ(sync.status.get(), "sync is off");
    EXPECT_FALSE(sync.failed());
    EXPECT_FALSE(std::filesystem::exists(a.journalFile()));
}

TEST_F(ICloudSyncTest, AJournalItCannotTrustIsLeftAsItWasAndAsksForARepair) {
    Computer a(clock, queue, server);
    // Valid except for the version, so the refusal can have no other cause.
    auto object = parseJson(encodeDocument(ICloudSyncJournal{}));
    object["version"] = 2;
    auto text = writeJson(object);
    writeFileAtomically(a.journalFile(), text, 0600);
    auto& sync = a.open();
    EXPECT_TRUE(sync.failed());
    EXPECT_TRUE(sync.needsCacheRepair.get());
    EXPECT_EQ(sync.status.get(),
              "sync data couldn’t be restored. The file is retained; local browsing still works.");
    // Turning sync on doesn't get past the unusable journal, and it must not replace the file
    // either.
    a.turnOn();
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_EQ(readFile(a.journalFile()), text);
}

TEST_F(ICloudSyncTest, TurningOnGoesLiveSendsSealedRecordsAndSettles) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    a.turnOn();
    EXPECT_TRUE(sync.enabled.get());
    EXPECT_FALSE(sync.busy.get());
    EXPECT_EQ(sync.status.get(), "up to date");
    EXPECT_TRUE(sync.journal().dirty.empty());
    EXPECT_TRUE(server.zone);
    auto profileRecord = "profile." + id(1).toString();
    ASSERT_TRUE(server.records.contains(profileRecord));
    ASSERT_TRUE(server.records.contains("preferences"));
    // The profile's name and the open site must not appear in readable form in anything the server
    // holds.
    for (const auto& [name, record] : server.records) {
        EXPECT_EQ(record.body.find("personal"), std::string::npos) << name;
        EXPECT_EQ(record.body.find("news.example"), std::string::npos) << name;
    }
    EXPECT_EQ(std::filesystem::status(a.journalFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Read from the file, as the next launch will find it, and not from memory.
    EXPECT_TRUE(decodeDocument<ICloudSyncJournal>(readFile(a.journalFile())).enabled);
}

TEST_F(ICloudSyncTest, ASecondStartWhileOneRunsDoesNothingAndSwitchingOffEndsIt) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    server.holdAccount = true;
    int finished = 0;
    // The first start waits for the held account answer. The second finds it running and calls
    // back without doing anything, which makes the count 1.
    sync.start(true, [&] { ++finished; });
    sync.start(true, [&] { ++finished; });
    queue.runUntilIdle();
    EXPECT_EQ(finished, 1);  // the second returned at once
    EXPECT_TRUE(sync.starting());
    EXPECT_TRUE(sync.busy.get());

    sync.setEnabled(false);
    // Just one answer is held, so the second start never asked the server.
    ASSERT_EQ(server.heldAnswers.size(), 1u);
    // The answer arrives after the switch-off. It lets the waiting start finish, bringing the
    // count to 2, but must not turn sync on again.
    server.heldAnswers[0]();
    queue.runUntilIdle();
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(sync.starting());
    EXPECT_FALSE(sync.busy.get());
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_FALSE(sync.hasDatabase());
    EXPECT_EQ(sync.status.get(), "sync is off");
}

TEST_F(ICloudSyncTest, UnconfiguredOrSignedOutSaysWhatToDo) {
    Computer a(clock, queue, server);
    a.configured = false;
    auto& sync = a.open();
    a.turnOn();
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_EQ(sync.status.get(),
              "enter your server’s address, user name, password and sync passphrase to use sync");

    // The same sync object is tried again after each obstacle, so a failed attempt must leave it
    // able to start.
    a.configured = true;
    server.accountError = Code::notAuthenticated;
    a.turnOn();
    EXPECT_EQ(sync.status.get(),
              "your server refused the user name or password — check them in sync settings");
    EXPECT_FALSE(sync.busy.get());

    // Has to go first, as the fake reports an account error before it looks at the account's
    // status.
    server.accountError.reset();
    server.account = CloudAccountStatus::noAccount;
    a.turnOn();
    EXPECT_EQ(sync.status.get(), "Sign in to your server in sync settings to use sync.");
}

TEST_F(ICloudSyncTest, OfflineChangesWaitAndGoOnceTheServerIsBack) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    a.turnOn();
    server.down = Code::networkUnavailable;
    a.state.profiles[0].name = "renamed";
    a.save();
    // The send falls due after five seconds, meets the fault and leaves the change in the journal.
    queue.advance(std::chrono::seconds(5));
    EXPECT_EQ(sync.status.get(), "offline — changes will sync when your connection returns");
    EXPECT_TRUE(sync.enabled.get());
    EXPECT_FALSE(sync.journal().dirty.empty());
    // The next attempt fails too, and the status stays the same instead of piling up errors.
    queue.advance(std::chrono::seconds(60));
    EXPECT_EQ(sync.status.get(), "offline — changes will sync when your connection returns");

    server.down.reset();
    // Counted only now, because the fake also enters batches that failed while it was down.
    auto before = server.batches.size();
    queue.advance(std::chrono::seconds(60));
    EXPECT_EQ(sync.status.get(), "up to date");
    EXPECT_TRUE(sync.journal().dirty.empty());
    EXPECT_EQ(server.batches.size(), before + 1);  // sent once
}

TEST_F(ICloudSyncTest, ChangesAreSentFiveSecondsAfterTheLastSave) {
    Computer a(clock, queue, server);
    a.open();
    a.turnOn();
    auto before = server.batches.size();
    a.state.profiles[0].name = "one";
    a.save();
    queue.advance(std::chrono::seconds(3));
    a.state.profiles[0].name = "two";
    a.save();
    // Seven seconds after the first save but only four after the second. Each save starts the wait
    // afresh, so nothing has gone out, and the next second completes the five.
    queue.advance(std::chrono::seconds(4));
    EXPECT_EQ(server.batches.size(), before);
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(server.batches.size(), before + 1);
}

TEST_F(ICloudSyncTest, OneNamedChangeSendsOneRecordAndLooksAtNothingElse) {
    Computer a(clock, queue, server);
    a.state.profiles.push_back(profile(2, "home"));
    auto& sync = a.open();
    a.turnOn();
    // A copy of the records, so that their bodies can be compared after the send.
    auto records = server.records;
    auto batches = server.batches.size();
    auto counter = sync.journal().counter;
    // The first profile's rename is told; the second's, made behind the stores' back, is not
    // looked at until a pass stages everything.
    a.state.profiles[0].name = "renamed";
    a.state.profiles[1].name = "renamed without a word";
    // Names the one profile that sync should look at, unlike save(), which names none.
    sync.noteLocalChanges(a.state, LocalChanges{.profiles = {id(1)}});
    queue.runUntilIdle();
    // One changed field uses up one count. Staging the second profile as well would have raised it
    // further.
    EXPECT_EQ(sync.journal().counter, counter + 1);
    EXPECT_EQ(sync.journal().dirty, (std::set<std::string>{"profile." + id(1).toString()}));
    queue.advance(syncSendDelay);
    ASSERT_EQ(server.batches.size(), batches + 1);
    // The batch holds a single record, so nothing unchanged is sent along.
    EXPECT_EQ(server.batches.back(), 1u);
    for (const auto& [name, record] : server.records)
        if (name == "profile." + id(1).toString())
            EXPECT_NE(record.body, records.at(name).body) << name;
        else
            EXPECT_EQ(record.body, records.at(name).body) << name;
    EXPECT_EQ(sync.status.get(), "up to date");
}

TEST_F(ICloudSyncTest, AJournalThatCantBeWrittenStopsSyncBeforeAnythingIsSent) {
    // The journal's place taken by a folder: its replacement fails for any user, root included.
    auto blockJournal = [](Computer& computer) {
        std::filesystem::remove(computer.journalFile());
        std::filesystem::create_directory(computer.journalFile());
        // With something inside, the folder can't be removed as an empty one could.
        std::filesystem::create_directory(computer.journalFile() / "in the way");
    };
    {
        // After a save: nothing of it goes out, and sync stops on the write's failure.
        Computer a(clock, queue, server);
        auto& sync = a.open();
        a.turnOn();
        auto batches = server.batches.size();
        blockJournal(a);
        a.state.profiles[0].name = "renamed";
        a.save();
        // First the delayed send falls due, then the regular pass. Neither may send a change that
        // the journal file doesn't hold.
        queue.advance(syncSendDelay);
        queue.advance(syncPassInterval);
        EXPECT_EQ(server.batches.size(), batches);
        EXPECT_TRUE(sync.failed());
        EXPECT_FALSE(sync.enabled.get());
        EXPECT_FALSE(sync.busy.get());
        // The status names the file, so the user can tell what couldn't be written.
        EXPECT_NE(sync.status.get().value_or("").find("icloud-sync-v1.json"), std::string::npos)
            << sync.status.get().value_or("");
    }
    {
        // At the start of a pass: the pass ends before it fetches or sends, with the failure shown.
        Computer a(clock, queue, server);
        // The server still holds the records from the block above, so the counts below are taken
        // after turning on and compared only with themselves.
        auto& sync = a.open();
        a.turnOn();
        auto batches = server.batches.size();
        auto fetches = server.fetches;
        blockJournal(a);
        a.state.profiles[0].name = "renamed";
        // Starts a pass directly, without a save before it, so the pass is the first to meet the
        // blocked journal.
        sync.syncNow();
        queue.runUntilIdle();
        EXPECT_EQ(server.fetches, fetches);
        EXPECT_EQ(server.batches.size(), batches);
        EXPECT_FALSE(sync.busy.get());
        // The pass must end with neither the success line nor the line for a running sync left
        // standing.
        EXPECT_NE(sync.status.get(), "up to date");
        EXPECT_NE(sync.status.get(), "syncing with your server…");
    }
}

TEST_F(ICloudSyncTest, TheJournalIsWrittenOffTheMainThreadAndAQuitRightAfterAChangeKeepsIt) {
    // Declared before the Computer, so the threads outlive the sync object that hands them work.
    test::ThreadPoolQueue pool;
    Computer a(clock, queue, server);
    a.background = &pool;
    auto& sync = a.open();
    bool on = false;
    sync.setEnabled(true, [&] { on = true; });
    // Each step of the start waits for its write on the pool's threads.
    do sync.waitForJournalWrites();
    while (queue.runUntilIdle() > 0);
    ASSERT_TRUE(on);
    ASSERT_EQ(sync.status.get(), "up to date");
    a.state.profiles[0].name = "renamed just before quitting";
    // The queue isn't run after this, so only the wait below can bring the change into the file.
    sync.noteLocalChanges(a.state, LocalChanges{.profiles = {id(1)}});
    // The program quits: the main loop runs no more, and the end waits for the writes.
    sync.waitForJournalWrites();
    auto written = decodeDocument<ICloudSyncJournal>(readFile(a.journalFile()));
    EXPECT_EQ(written.counter, sync.journal().counter);
    // The change is still marked as unsent in the file, so it isn't forgotten when the program
    // ends before the send.
    EXPECT_EQ(written.dirty, (std::set<std::string>{"profile." + id(1).toString()}));
    EXPECT_EQ(written.documents.at("profile." + id(1).toString()), sync.journal().documents.at("profile." + id(1).toString()));
}

TEST_F(ICloudSyncTest, AJournalWrittenAtOnceIsNotOverwrittenByAnOlderOneStillQueued) {
    Computer a(clock, queue, server);
    // From here on a write happens only when the test runs the writer, which makes the order of
    // writes its own choice.
    a.writer.runsAtOnce = false;
    auto& sync = a.open();
    bool on = false;
    sync.setEnabled(true, [&] { on = true; });
    // Runs the writes and the main queue in turn until the queue has nothing left, as each can
    // give the other work.
    auto settle = [&] {
        do a.writer.runAll();
        while (queue.runUntilIdle() > 0);
    };
    settle();
    ASSERT_TRUE(on);
    ASSERT_EQ(sync.status.get(), "up to date");

    // Removing the server's copy turns sync off (a write that waits in the queue), then writes
    // the fresh journal at once when the server answers: nothing waits for the queue, and the
    // older write, run afterwards, leaves the fresh journal in place.
    sync.removeCloudData();
    queue.runUntilIdle();
    ASSERT_EQ(sync.status.get(), "sync data removed from your server. Local profiles, tabs and settings are kept.");
    // An older write is still queued although the removal has already finished, so the fresh
    // journal can't have gone through this queue.
    EXPECT_GT(a.writer.pendingCount(), 0u);
    settle();
    // Had the older write won, the file would still list the documents from before the removal.
    auto written = decodeDocument<ICloudSyncJournal>(readFile(a.journalFile()));
    EXPECT_EQ(written, sync.journal());
    EXPECT_TRUE(written.documents.empty());
    EXPECT_EQ(written.deviceID, sync.journal().deviceID);
}

TEST_F(ICloudSyncTest, ManyDirtyDocumentsGoInBatchesOfAtMostTwoHundred) {
    Computer a(clock, queue, server);
    a.state.preferences.syncSideChats = true;
    // Enough chats to pass the limit of 200 and leave a second batch that isn't full. Their ids
    // start at 2000, clear of those used for profiles and tabs.
    for (int i = 0; i < 247; ++i)
        a.chats[id(2000 + i).toString()] = Bytes{"sealed chat " + std::to_string(i)};
    auto& sync = a.open();
    a.turnOn();
    // A profile, the preferences, this computer's tabs and 247 chats.
    ASSERT_EQ(server.records.size(), 250u);
    // 250 records make one batch of 200 and one of 50. The order matters in this comparison as
    // well as the sizes.
    EXPECT_EQ(server.batches, (std::vector<std::size_t>{200, 50}));
    EXPECT_TRUE(sync.journal().dirty.empty());
    EXPECT_EQ(sync.status.get(), "up to date");
}

TEST_F(ICloudSyncTest, StorageFullOnOneRecordKeepsItQueuedAndConfirmsTheOthers) {
    Computer a(clock, queue, server);
    a.state.profiles.push_back(profile(2));
    // Set before sync is turned on, so the very first send meets the full storage.
    server.refuse["profile." + id(2).toString()] = Code::quotaExceeded;
    auto& sync = a.open();
    a.turnOn();
    EXPECT_EQ(sync.status.get(), "your server’s storage is full. Free up space, then sync again.");
    // The records that got through are no longer waiting. Only the refused one is.
    EXPECT_EQ(sync.journal().dirty, (std::set<std::string>{"profile." + id(2).toString()}));
    EXPECT_TRUE(server.records.contains("profile." + id(1).toString()));
    // Full storage doesn't switch sync off, unlike a record that can't be opened.
    EXPECT_TRUE(sync.enabled.get());
}

TEST_F(ICloudSyncTest, ARecordThatIsNotAuthenticPausesSyncAndLosesNothing) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    a.turnOn();
    // Sealed under a different key, but with the right name. The new tag matters: with the old one
    // the fetch would not report the record as changed, and it would never be read.
    server.records["profile." + id(1).toString()] = {
        "profile." + id(1).toString(),
        encodeSyncRecord("profile." + id(1).toString(), SyncDocument{}, std::string(32, 'x')), server.tag()};
    auto before = a.state;
    sync.syncNow();
    queue.runUntilIdle();
    EXPECT_TRUE(sync.failed());
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_EQ(sync.status.get(),
              "Data on your server couldn’t be read safely. Sync is paused; local data is retained.");
    // The record is rejected before any of it reaches the profiles or preferences.
    EXPECT_EQ(a.state, before);
    EXPECT_FALSE(sync.busy.get());
    // The file still says on, so the next launch tries again.
    EXPECT_TRUE(decodeDocument<ICloudSyncJournal>(readFile(a.journalFile())).enabled);
}

TEST_F(ICloudSyncTest, ARecordFileRemovedFromTheServerComesBack) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    a.turnOn();
    auto name = "profile." + id(1).toString();
    // The next fetch lists this name as a deletion, although no computer has deleted the profile.
    server.records.erase(name);
    sync.syncNow();
    queue.runUntilIdle();
    EXPECT_TRUE(server.records.contains(name));
    // A real deletion is marked in the document itself. A file that has merely vanished counts as
    // lost and is sent again.
    EXPECT_FALSE(sync.journal().documents.at(name).deleted);
    EXPECT_EQ(a.state.profiles.size(), 1u);
}

TEST_F(ICloudSyncTest, TwoComputersKeepBothEditsAndAgreeOnARenameConflict) {
    // Both computers run on one queue and one clock, so running the queue moves either of them on.
    Computer a(clock, queue, server), b(clock, queue, server);
    auto& syncA = a.open();
    a.turnOn();
    // A profile with a different id, so that the two lists add up to two profiles and don't merge
    // into one.
    b.state.profiles.clear();
    b.state.profiles.push_back(profile(9, "b's own"));
    auto& syncB = b.open();
    b.turnOn();
    // A synced before B had sent anything, so it needs another pass to learn of B's profile.
    syncA.syncNow();
    queue.runUntilIdle();
    // Looks the profile up by id on each use, since its place in the merged list isn't fixed and a
    // sync replaces the list. It must exist, as the result is dereferenced unchecked.
    auto personalOf = [](Computer& c) -> Profile& {
        return *std::find_if(c.state.profiles.begin(), c.state.profiles.end(),
                             [](const Profile& p) { return p.id == id(1); });
    };
    // Both save, and after the saves' wait A, B and A again sync in turn.
    auto saveAndSyncInTurn = [&] {
        a.save();
        b.save();
        queue.advance(std::chrono::seconds(5));
        // A comes twice, because its first pass can't yet see what B sends after it.
        for (auto* sync : {&syncA, &syncB, &syncA}) {
            sync->syncNow();
            queue.runUntilIdle();
        }
    };
    ASSERT_EQ(b.state.profiles.size(), 2u);
    ASSERT_EQ(a.state.profiles.size(), 2u);
    EXPECT_EQ(personalOf(b).name, "personal");

    // A renames, B retints: both keep both.
    personalOf(a).name = "from A";
    personalOf(b).tint = 11;
    saveAndSyncInTurn();
    EXPECT_EQ(personalOf(a).name, "from A");
    EXPECT_EQ(personalOf(a).tint, 11);
    EXPECT_EQ(personalOf(b).name, "from A");
    EXPECT_EQ(personalOf(b).tint, 11);

    // Both rename before either hears of the other: the later stamp wins on both.
    personalOf(a).name = "A wins?";
    personalOf(b).name = "B wins?";
    // Which name wins is left open here. What counts is that both computers end with the same one.
    saveAndSyncInTurn();
    // B's save met A's record on the server (the 412), took it in and stamped nothing newer.
    EXPECT_EQ(personalOf(a).name, personalOf(b).name);
    // The rename conflict doesn't touch the tint, as fields are merged one by one.
    EXPECT_EQ(personalOf(b).tint, 11);
}

// Finds the backups by the start of their names and sorts them, as a directory lists its entries
// in no fixed order.
std::vector<std::filesystem::path> backupsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("icloud-sync-backup-"))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(ICloudSyncTest, ACacheResetKeepsEachOldJournalAsAPrivateBackupAndStartsAsANewComputer) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    // No journal yet: a fresh one, no backup.
    sync.resetLocalCache();
    EXPECT_TRUE(backupsIn(a.folder.path()).empty());
    EXPECT_EQ(sync.status.get(), "local sync cache reset. Turn sync on to reconnect to your server.");

    a.turnOn();
    ASSERT_TRUE(sync.enabled.get());
    auto oldDevice = sync.journal().deviceID;
    // The file's bytes just before the reset, to be found again in the backup.
    auto first = readFile(a.journalFile());
    sync.resetLocalCache();
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_FALSE(sync.hasDatabase());
    EXPECT_FALSE(sync.busy.get());
    EXPECT_TRUE(sync.otherMacs.get().empty());
    // A new id makes this installation count as another computer when it connects again.
    EXPECT_NE(sync.journal().deviceID, oldDevice);
    EXPECT_FALSE(sync.journal().accountID);
    EXPECT_TRUE(sync.journal().documents.empty());
    auto second = readFile(a.journalFile());
    // The test moves no time between the two resets, and still the second backup must not replace
    // the first.
    sync.resetLocalCache();

    auto backups = backupsIn(a.folder.path());
    ASSERT_EQ(backups.size(), 2u);
    std::set<std::string> contents;
    for (const auto& backup : backups) {
        contents.insert(readFile(backup));
        EXPECT_EQ(std::filesystem::status(backup).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // Compared as a set, so the test doesn't depend on which backup sorts first.
    EXPECT_EQ(contents, (std::set<std::string>{first, second}));
    EXPECT_FALSE(decodeDocument<ICloudSyncJournal>(readFile(a.journalFile())).enabled);

    // A reset while a pass runs changes nothing, not even the status.
    a.turnOn();
    // The held account answer keeps the start below unfinished, so the reset meets a sync that is
    // busy.
    server.holdAccount = true;
    sync.setEnabled(false);
    sync.start(true, nullptr);
    ASSERT_TRUE(sync.busy.get());
    auto status = sync.status.get();
    sync.resetLocalCache();
    EXPECT_EQ(backupsIn(a.folder.path()).size(), 2u);
    EXPECT_EQ(sync.status.get(), status);
}

TEST_F(ICloudSyncTest, AnUnusableJournalIsRepairedByTheCacheReset) {
    Computer a(clock, queue, server);
    writeFileAtomically(a.journalFile(), "{not json", 0600);
    auto& sync = a.open();
    ASSERT_TRUE(sync.needsCacheRepair.get());
    sync.removeCloudData();  // waits for the repair
    // The status still speaks of the repair, and not of a removal under way.
    EXPECT_EQ(sync.status.get(),
              "sync data couldn’t be restored. The file is retained; local browsing still works.");
    sync.resetLocalCache();
    EXPECT_FALSE(sync.needsCacheRepair.get());
    EXPECT_FALSE(sync.failed());
    ASSERT_EQ(backupsIn(a.folder.path()).size(), 1u);
    // The backup has the very bytes that couldn't be parsed, so it is made from the file and not
    // from a decoded journal.
    EXPECT_EQ(readFile(backupsIn(a.folder.path())[0]), "{not json");
    // The same sync object works again after the repair, without being opened anew.
    a.turnOn();
    EXPECT_TRUE(sync.enabled.get());
}

TEST_F(ICloudSyncTest, RemovingTheServerDataKeepsLocalDataAndThisComputersIdentity) {
    Computer a(clock, queue, server);
    auto& sync = a.open();
    a.turnOn();
    ASSERT_FALSE(server.records.empty());
    auto device = sync.journal().deviceID;
    sync.removeCloudData();
    // Busy and the status line change within the call itself, before the queue has run.
    EXPECT_TRUE(sync.busy.get());
    EXPECT_EQ(sync.status.get(), "removing sync data from your server…");
    queue.runUntilIdle();
    EXPECT_FALSE(sync.busy.get());
    EXPECT_FALSE(sync.enabled.get());
    EXPECT_FALSE(server.zone);
    EXPECT_TRUE(server.records.empty());
    EXPECT_EQ(sync.status.get(),
              "sync data removed from your server. Local profiles, tabs and settings are kept.");
    auto journal = decodeDocument<ICloudSyncJournal>(readFile(a.journalFile()));
    EXPECT_EQ(journal.deviceID, device);
    EXPECT_EQ(journal.accountID, "me@fake");
    // The removal starts a fresh journal and carries over only who this computer is and its
    // account. ICloudSyncJournal::forgetZoneState(), in contrast, keeps the counter.
    EXPECT_EQ(journal.counter, 0u);
    EXPECT_TRUE(journal.documents.empty());
    EXPECT_EQ(a.state.profiles[0].name, "personal");

    // Nothing there to remove ends the same way.
    sync.removeCloudData();
    queue.runUntilIdle();
    EXPECT_EQ(sync.status.get(),
              "sync data removed from your server. Local profiles, tabs and settings are kept.");
}

TEST_F(ICloudSyncTest, RemovalThatCantReachTheRightAccountDeletesNothing) {
    struct Case {
        CloudAccountStatus account;
        std::optional<Code> down;
        const char* status;
    };
    const Case cases[] = {
        {CloudAccountStatus::noAccount, std::nullopt, "Sign in to your server in sync settings to use sync."},
        {CloudAccountStatus::available, Code::networkUnavailable,
         "offline — changes will sync when your connection returns"},
    };
    for (const auto& c : cases) {
        // Each case has a server of its own, so one case's faults and records don't reach the
        // next.
        test::FakeCloudServer fresh;
        Computer a(clock, queue, fresh);
        auto& sync = a.open();
        a.turnOn();
        auto held = fresh.records.size();
        // Set only after sync has been turned on, as there would otherwise be no records to keep.
        fresh.account = c.account;
        fresh.down = c.down;
        sync.removeCloudData();
        queue.runUntilIdle();
        EXPECT_EQ(sync.status.get(), c.status);
        EXPECT_EQ(fresh.records.size(), held);
        // Sync ends up off although the removal failed. The journal keeps its documents, so what
        // was known about the server isn't thrown away.
        EXPECT_FALSE(sync.enabled.get());
        EXPECT_FALSE(sync.busy.get());
        EXPECT_FALSE(sync.journal().documents.empty());
    }
}

TEST(SyncStatusText, EveryServerCodeHasItsLine) {
    struct Case {
        Code code;
        const char* text;
    };
    // Several codes may share a line, as serviceUnavailable and requestRateLimited do.
    // zoneNotFound gets the general line, which shows the code's number, 26.
    const Case cases[] = {
        {Code::networkUnavailable, "offline — changes will sync when your connection returns"},
        {Code::serverUnreachable, "couldn’t reach your server — changes are queued"},
        {Code::networkFailure, "your server didn’t answer in time — changes are queued"},
        {Code::permissionFailure, "your server isn’t configured for sync"},
        {Code::serviceUnavailable, "your server is temporarily unavailable — changes are queued"},
        {Code::requestRateLimited, "your server is temporarily unavailable — changes are queued"},
        {Code::notAuthenticated,
         "your server refused the user name or password — check them in sync settings"},
        {Code::quotaExceeded, "your server’s storage is full. Free up space, then sync again."},
        {Code::partialFailure, "some changes couldn’t be synced with your server; local data is retained"},
        {Code::serverRejectedRequest, "your server refused the request — changes are queued"},
        {Code::serverResponseLost,
         "your server’s answer was cut off or couldn’t be read — changes are queued"},
        {Code::zoneNotFound, "sync with your server needs attention (26); local data is retained"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncStatusText(std::make_exception_ptr(CloudDatabaseError(c.code, "x"))), c.text) << c.code;
    // What the server answered, in its own number.
    const std::pair<long, const char*> answered[] = {
        {500, "your server reported an error (HTTP 500) — changes are queued"},
        {501, "your server reported an error (HTTP 501) — changes are queued"},
        {405, "your server refused the request (HTTP 405) — changes are queued"},
    };
    // The error code is the same in all three and only the HTTP status differs. 500 and 501 are
    // worded as the server's own error, 405 as a refusal. Without a status, the same code gives
    // the line without a number in the table above.
    for (const auto& [status, text] : answered) {
        CloudDatabaseError error(Code::serverRejectedRequest, "x");
        error.httpStatus = status;
        EXPECT_EQ(syncStatusText(std::make_exception_ptr(error)), text) << status;
    }
    // A failure on sync's own side is a different exception type and gets its text from the same
    // function.
    EXPECT_EQ(syncStatusText(std::make_exception_ptr(ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge))),
              "There’s too much data in a sync record. Local data is retained.");
}

}  // namespace
}  // namespace mirl
