/*
 * Checks the journal in which a computer keeps its sync state between runs. The first tests turn
 * an ICloudSyncJournal into JSON text and back, and the later ones go through saveJournal and
 * restoreJournal with a file in a temporary folder. fullJournal() supplies a filled journal,
 * optional fields included, so that a value lost on the way shows up in a plain comparison. The
 * outcome of a restore tells a missing file from an unreadable one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/sync/ICloudSyncJournal.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using Outcome = JournalRestore::Outcome;

// Returns the mode bits alone, for comparison with exactly owner read and write.
std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

// Two calls give equal journals, as even the device id is fixed. Tests rely on this when they
// compare with a second fullJournal().
ICloudSyncJournal fullJournal() {
    ICloudSyncJournal journal;
    journal.deviceID = "5A0C7D5E-7B1F-4E59-9C3B-2B7F6D1A9E01";
    journal.enabled = true;
    journal.accountID = "me@dav.example";
    journal.zoneEstablished = true;
    // This is 2^64-4, which neither a signed 64-bit number nor a double can hold exactly, so a
    // detour through either would show. It is still low enough to be accepted at launch.
    journal.counter = 18446744073709551612ULL;
    journal.documents["preferences"].fields["haptics"] = SyncField{Bytes{"true"}, {3, journal.deviceID}};
    journal.baseline["preferences"]["haptics"] = Bytes{"true"};
    journal.dirty = {"preferences", "profile.X", "mac.Y"};
    journal.systemFields["preferences"] = Bytes{"\"etag-1\""};
    journal.engineState =
        JsonValue::object({{"listing", JsonValue::object({{"preferences.json", "\"etag-1\""}})}});
    return journal;
}

TEST(ICloudSyncJournal, ANewJournalHasAFreshUpperCaseDevice) {
    ICloudSyncJournal a, b;
    // 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(a.deviceID.size(), 36u);
    EXPECT_NE(a.deviceID, b.deviceID);
    // Holds only if the id already has the exact form that toString() writes.
    EXPECT_EQ(Uuid::fromString(a.deviceID)->toString(), a.deviceID);
    EXPECT_EQ(a.version, 1);
    EXPECT_FALSE(a.enabled);
}

TEST(ICloudSyncJournal, RoundTripsAndLeavesOutAbsentOptionals) {
    auto journal = fullJournal();
    EXPECT_EQ(decodeDocument<ICloudSyncJournal>(encodeDocument(journal)), journal);

    ICloudSyncJournal bare;
    auto text = encodeDocument(bare);
    // An absent optional leaves its key out altogether, instead of writing a null.
    for (const char* key : {"accountID", "zoneEstablished", "engineState"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_EQ(decodeDocument<ICloudSyncJournal>(text), bare);
}

TEST(ICloudSyncJournal, EveryRequiredKeyMustBeThere) {
    auto object = parseJson(encodeDocument(fullJournal()));
    for (const char* key :
         {"version", "enabled", "deviceID", "counter", "documents", "baseline", "dirty", "systemFields"}) {
        // Starts from the complete object each time, so exactly one key is missing.
        auto without = object;
        without.erase(key);
        EXPECT_THROW(decodeDocument<ICloudSyncJournal>(writeJson(without)), JsonError) << key;
    }
}

TEST(ICloudSyncJournal, TheDirtySetReadsBackWhateverTheOrder) {
    auto object = parseJson(encodeDocument(fullJournal()));
    // Four entries in another order, one of them twice, read back as the same set of three.
    object["dirty"] = JsonValue::array({"profile.X", "mac.Y", "preferences", "mac.Y"});
    EXPECT_EQ(decodeDocument<ICloudSyncJournal>(writeJson(object)).dirty, fullJournal().dirty);
}

TEST(ICloudSyncJournal, ForgettingTheZoneKeepsCounterAndDevice) {
    auto journal = fullJournal();
    // Clears what is tied to the server's zone, while the account, the switch, the counter and the
    // device stay.
    journal.forgetZoneState();
    EXPECT_EQ(journal.counter, fullJournal().counter);
    EXPECT_EQ(journal.accountID, fullJournal().accountID);
    EXPECT_TRUE(journal.enabled);
    EXPECT_TRUE(journal.documents.empty() && journal.baseline.empty() && journal.dirty.empty() &&
                journal.systemFields.empty());
    EXPECT_FALSE(journal.zoneEstablished || journal.engineState);
}

TEST(SyncJournalFile, IsWrittenPrivateEvenOverAWiderFile) {
    test::TempDir dir;
    auto file = dir / "icloud-sync-v1.json";
    writeFileAtomically(file, "{}", 0644);
    // Widens the mode to 0604 directly, which the process's umask can't narrow. The save must end
    // at 0600, so it can't take over the old file's mode.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_read);
    saveJournal(file, fullJournal());
    EXPECT_EQ(permissionsOf(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto restored = restoreJournal(file, true);
    EXPECT_EQ(restored.outcome, Outcome::accepted);
    EXPECT_EQ(restored.journal, fullJournal());
}

TEST(SyncJournalFile, RestoreAcceptsOnlyVersionOneAndACounterThatStillMoves) {
    struct Case {
        const char* what;
        std::function<std::string()> text;
        bool checkCounter;
        Outcome expected;
    };
    auto with = [](const char* key, JsonValue value) {
        // Captures copies, because the returned function runs in the loop below, long after this
        // call's arguments are gone.
        return [=] {
            auto object = parseJson(encodeDocument(fullJournal()));
            object[key] = value;
            return writeJson(object);
        };
    };
    auto without = [](const char* key) {
        return [=] {
            auto object = parseJson(encodeDocument(fullJournal()));
            object.erase(key);
            return writeJson(object);
        };
    };
    // The counter's limit applies only at launch: 2^64-3 passes, 2^64-2 doesn't, yet the same
    // 2^64-2 is accepted on a re-read. The version is checked both times.
    const Case cases[] = {
        {"the journal as written", [] { return encodeDocument(fullJournal()); }, true, Outcome::accepted},
        {"version 2", with("version", 2), true, Outcome::unreadable},
        {"version 2 on the re-read", with("version", 2), false, Outcome::unreadable},
        {"no dirty key", without("dirty"), true, Outcome::unreadable},
        {"counter 2^64-3 at launch", with("counter", 18446744073709551613ULL), true, Outcome::accepted},
        {"counter 2^64-2 at launch", with("counter", 18446744073709551614ULL), true, Outcome::unreadable},
        {"counter 2^64-2 on the re-read", with("counter", 18446744073709551614ULL), false, Outcome::accepted},
        {"not JSON", [] { return std::string("{\"version\":"); }, true, Outcome::unreadable},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto file = dir / "icloud-sync-v1.json";
        auto text = c.text();
        writeFileAtomically(file, text, 0600);
        EXPECT_EQ(restoreJournal(file, c.checkCounter).outcome, c.expected) << c.what;
        // A refused file keeps its bytes, so nothing is lost by trying to restore it.
        EXPECT_EQ(readFile(file), text) << c.what;
    }
}

TEST(SyncJournalFile, AMissingFileIsNoFailureAndCreatesNothing) {
    test::TempDir dir;
    auto file = dir / "icloud-sync-v1.json";
    EXPECT_EQ(restoreJournal(file, true).outcome, Outcome::missing);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SyncJournalFile, AFileThatCannotBeReadIsUnreadable) {
    test::TempDir dir;
    // A folder in the file's place exists but can't be read as a file, for root either, which
    // removing read permission wouldn't ensure.
    std::filesystem::create_directory(dir / "icloud-sync-v1.json");
    EXPECT_EQ(restoreJournal(dir / "icloud-sync-v1.json", true).outcome, Outcome::unreadable);
}

}  // namespace
}  // namespace mirl
