// Safari's and Orion's bookmark property lists, binary or XML.
#include "FuzzSupport.h"
#include "core/import/BookmarkReaders.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    ProfileImportPreview safari;
    try {
        readSafariBookmarksPlist(bytes, safari);
    } catch (const ProfileImport::Failure&) {
        fuzz::require(safari.bookmarks.empty() && safari.folders.empty());
    }
    ProfileImportPreview orion;
    try {
        readOrionBookmarksPlist(bytes, orion);
    } catch (const ProfileImport::Failure&) {
        fuzz::require(orion.bookmarks.empty() && orion.folders.empty());
    }
    fuzz::require(safari.bookmarks.size() <= importBookmarkLimit &&
                  orion.bookmarks.size() <= importBookmarkLimit);
    return 0;
}
