// A Chromium "SNSS" session file replayed for its pinned tabs.
#include "FuzzSupport.h"
#include "core/import/ImportedPinnedTabs.h"
#include "core/profiles/ProfileImportFailure.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& tab : readChromiumSession(fuzz::text(data, size)))
            fuzz::require(tab.pinned && tab.address);
    } catch (const ProfileImport::Failure&) {
    }
    return 0;
}
