// "mirl.blocker.domains.v2.json": the domain list the last filter update saved.
#include "FuzzSupport.h"
#include "core/privacy/ContentBlocker.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzz::scratchFile(ContentBlocker::savedListFileName, fuzz::text(data, size));
    if (auto domains = readSavedBlockerDomains(file)) {
        fuzz::require(domains->size() > ContentBlocker::fewestDomains);
        // What was read writes back and reads again the same.
        writeSavedBlockerDomains(file, *domains);
        fuzz::require(readSavedBlockerDomains(file) == domains);
    }
    return 0;
}
