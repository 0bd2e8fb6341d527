// Bookmarks exported as HTML by another browser, and the entities and tags in their titles.
#include "FuzzSupport.h"
#include "core/library/HTMLText.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto html = fuzz::text(data, size);
    (void)decodeHTMLEntities(html);
    (void)strippingTags(html);
    auto scan = findAnchors(html, 50);
    fuzz::require(scan.matches.size() <= 50);
    for (const auto& match : scan.matches) {
        fuzz::require(match.addressStart + match.addressLength <= html.size());
        fuzz::require(match.textStart + match.textLength <= html.size());
        (void)favoriteFromAnchor(match, html);
    }
    for (const auto& favorite : favoritesFromHTML(html)) fuzz::require(!favorite.title.empty());
    // Counting what lies past the limit keeps the same bookmarks.
    std::size_t leftOut = 0;
    fuzz::require(favoritesFromHTML(html, &leftOut).size() == favoritesFromHTML(html).size());
    return 0;
}
