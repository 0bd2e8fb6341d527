// "key.json" from the sync server: a file that is accepted asks only for a bounded cost, and
// writes back as the same file.
#include <string>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/sync/SyncSealing.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = decodeSyncKeyFile(fuzz::text(data, size));
    if (!file) return 0;
    fuzz::require(file->version == 1);
    fuzz::require(file->n <= 1048576 && file->r <= 16 && file->p <= 4);
    fuzz::require(decodeSyncKeyFile(encodeDocument(*file)) == file);
    return 0;
}
