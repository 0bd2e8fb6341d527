// Another browser's "Bookmarks" JSON, walked into a preview.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/import/BookmarkReaders.h"

using namespace mirl;

// Walks the input into an empty preview. A JsonError must leave no bookmarks behind, and the
// limits on bookmarks and folders are checked whether or not the read succeeded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ProfileImportPreview preview;
    try {
        readChromiumBookmarksJson(fuzz::text(data, size), preview);
    } catch (const JsonError&) {
        fuzz::require(preview.bookmarks.empty());
    }
    fuzz::require(preview.bookmarks.size() <= importBookmarkLimit &&
                  preview.folders.size() <= importFolderLimit);
    return 0;
}
