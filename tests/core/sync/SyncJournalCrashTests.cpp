#include <gtest/gtest.h>

#include "core/sync/ICloudSyncJournal.h"
#include "support/KillDuringWrites.h"
#include "support/TempDir.h"

using namespace mirl;

// A kill at any moment of a journal save leaves the last journal written whole: the next start
// accepts it as it was.
TEST(SyncJournalCrash, AKillDuringASaveLeavesAJournalThatLoads) {
    test::TempDir dir;
    auto file = dir / "sync-journal.json";
    ICloudSyncJournal journal;
    journal.enabled = true;
    journal.accountID = "me@https://dav.example/";
    // A large journal makes the kill land inside a write more often than between two.
    for (int i = 0; i < 400; ++i)
        journal.dirty.insert("record-" + std::to_string(i) + "-with-a-name-long-enough-to-take-some-bytes");
    test::killDuringWrites(
        100, 20261229,
        [&](int round) {
            journal.counter = static_cast<std::uint64_t>(round);
            saveJournal(file, journal);
        },
        [&](int run) {
            auto restored = restoreJournal(file, true);
            ASSERT_EQ(restored.outcome, JournalRestore::Outcome::accepted) << "run " << run;
            EXPECT_EQ(restored.journal->dirty.size(), 400u) << "run " << run;
            EXPECT_EQ(restored.journal->accountID, journal.accountID) << "run " << run;
        });
}
