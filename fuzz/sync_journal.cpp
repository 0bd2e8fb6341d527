// "icloud-sync-v1.json": restored, refused or missing, the file is never changed, and a journal
// that is accepted writes back as the same journal.
#include <string>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/sync/ICloudSyncJournal.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto file = fuzz::scratchFile("icloud-sync-v1.json", bytes);
    auto restored = restoreJournal(file, true);
    fuzz::require(readFile(file) == bytes);
    if (restored.outcome != JournalRestore::Outcome::accepted) return 0;
    fuzz::require(restored.journal->version == 1 && restored.journal->counter <= syncCounterLimit);
    fuzz::require(decodeDocument<ICloudSyncJournal>(encodeDocument(*restored.journal)) == *restored.journal);
    return 0;
}
