// "pending-profile-deletions.json": read, and written back unchanged.
#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/session/PendingProfileDeletions.h"

using namespace mirl;

// Reads ids from a scratch file, writes them back and requires a second read to equal the first;
// input refused with a JsonError ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzz::scratchFile("pending-profile-deletions.json", fuzz::text(data, size));
    try {
        auto ids = readPendingProfileDeletions(file);
        writePendingProfileDeletions(file, ids);
        fuzz::require(readPendingProfileDeletions(file) == ids);
    } catch (const JsonError&) {
    }
    return 0;
}
