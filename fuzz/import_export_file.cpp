// An export file chosen for import: session document, bookmark archive, bookmarks or cookies.
#include "FuzzSupport.h"
#include "core/import/ImportSource.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& preview : readExportBytes(fuzz::text(data, size)))
            fuzz::require(preview.history.size() <= importHistoryLimit &&
                          preview.cookies.size() <= importCookieLimit);
    } catch (const ProfileImport::Failure&) {
    }
    return 0;
}
