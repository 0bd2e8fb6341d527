#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/Bytes.h"
#include "core/base/JsonFwd.h"
#include "core/base/JsonValue.h"
#include "core/sync/SyncFields.h"

namespace mirl {

// The whole persistent state of sync on this computer, kept in "icloud-sync-v1.json".
struct ICloudSyncJournal {
    std::int64_t version = 1;
    bool enabled = false;
    std::string deviceID = Uuid::make().toString();
    // The server account ("<user>@<address>") this state belongs to.
    std::optional<std::string> accountID;
    // Only ever true or absent.
    std::optional<bool> zoneEstablished;
    std::uint64_t counter = 0;
    std::map<std::string, SyncDocument> documents;
    // Per document, the local field values last staged or applied.
    std::map<std::string, SyncFieldValues> baseline;
    std::set<std::string> dirty;
    // Per record, what the server last said about it (here its ETag).
    std::map<std::string, Bytes> systemFields;
    // The cloud database's own state, stored and handed back unchanged.
    std::optional<JsonValue> engineState;

    // Stamps the fields whose values differ from the baseline and makes the values the new
    // baseline; a deleted document stays as it is. Throws invalidData when the counter would
    // pass its limit.
    void stage(const std::string& name, const SyncFieldValues& fields);
    // Merges a received document; throws the merge's failure with the journal unchanged.
    void mergeRemote(const std::string& name, const SyncDocument& remote);
    // Replaces a document by a tombstone to be sent.
    void bury(const std::string& name);
    // Forgets all that belongs to the zone on the server; the counter and device stay.
    void forgetZoneState();

    bool operator==(const ICloudSyncJournal&) const = default;
};

void toJson(JsonWriter& out, const ICloudSyncJournal& value);
void fromJson(const JsonIn& in, ICloudSyncJournal& out);

inline constexpr std::string_view syncJournalFileName = "icloud-sync-v1.json";

// How a journal file was found.
struct JournalRestore {
    enum class Outcome { missing, accepted, unreadable };
    Outcome outcome = Outcome::missing;
    // The accepted journal, or the decoded one that failed the tests.
    std::optional<ICloudSyncJournal> journal;
};

// At launch a file is accepted with version 1 and a counter no stamp passes (a merge can raise
// it that far, so a journal this program wrote is never refused); the re-read after a failure
// tests the version only. The file is never changed.
JournalRestore restoreJournal(const std::filesystem::path& file, bool checkCounter);
// Writes the journal whole, atomically, with mode 0600; throws FileError or JsonError.
void saveJournal(const std::filesystem::path& file, const ICloudSyncJournal& journal);

}  // namespace mirl
