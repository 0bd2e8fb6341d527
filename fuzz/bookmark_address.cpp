// Addresses typed into the bookmark editor, and bookmark export files.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/base/UrlValue.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/BookmarkURL.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);

    if (auto url = normalizedBookmarkURL(text)) {
        // The canonical form is a web address without credentials, and canonical again.
        fuzz::require(url->scheme() == "http" || url->scheme() == "https");
        fuzz::require(url->host() && !url->host()->empty() && !url->hasUserInfo());
        fuzz::require(!url->path().empty());
        auto again = normalizedBookmarkURL(url->absoluteString());
        fuzz::require(again && *again == *url);
        fuzz::require(sameBookmarkAddress(text, url->absoluteString()));
    }

    try {
        // What was read is written, and that text reads back as itself.
        auto written = encodeBookmarkArchive(decodeBookmarkArchive(text));
        fuzz::require(encodeBookmarkArchive(decodeBookmarkArchive(written)) == written);
    } catch (const JsonError&) {
    }
    return 0;
}
