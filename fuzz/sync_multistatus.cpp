// A PROPFIND reply from the sync server: read or refused, never more entries than the cap, and
// the folder listing built from it holds only plain names inside the folder.
#include <string>

#include "FuzzSupport.h"
#include "core/sync/WebDAVMultistatus.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    try {
        auto entries = parseMultistatus(bytes);
        fuzz::require(entries.size() <= multistatusEntryLimit);
        auto files = folderListing(entries, "/dav/app.quorvel.mirl/MirlSyncV1/");
        for (const auto& [name, tag] : files) {
            fuzz::require(!name.empty() && name.find('/') == std::string::npos);
            fuzz::require(name != "." && name != "..");
            if (auto record = recordNameOfFile(name)) fuzz::require(recordFileName(*record) == name);
        }
    } catch (const MultistatusError&) {
    }
    return 0;
}
