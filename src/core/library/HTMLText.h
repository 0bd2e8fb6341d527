#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Favorite.h"

namespace mirl {

// Reading links out of HTML text (a bookmarks file exported by another browser) without an
// HTML parser.

// Decodes numeric character references ("&#233;", "&#xe9;", lower-case x only) and then the
// named ones "&quot;", "&apos;", "&lt;", "&gt;", "&nbsp;" (as a plain space) and "&amp;", in
// that order. A reference that names no Unicode scalar stays as written. A reference to a
// control character never yields one: tab, line feed, form feed and carriage return become a
// space, every other control character (NUL included) U+FFFD.
std::string decodeHTMLEntities(std::string_view text);

// Removes every tag ("<" followed by at least one character other than ">" and then ">").
std::string strippingTags(std::string_view text);

// One anchor found in an HTML text: where its link address (between the quotes of its href
// attribute) and its link text stand.
struct AnchorMatch {
    std::size_t addressStart = 0;
    std::size_t addressLength = 0;
    std::size_t textStart = 0;
    std::size_t textLength = 0;
};

struct AnchorScan {
    std::vector<AnchorMatch> matches;
    // False when the scan stopped at its match limit or work limit before the end of the text.
    bool complete = true;
};

// The anchors of an HTML text, in document order, found like the case-insensitive pattern
// <a\b[^>]*\bhref\s*=\s*["']([^"']+)["'][^>]*>([\s\S]*?)</a>. The scan takes at most
// `matchLimit` anchors, and since the text is untrusted its work is bounded too: a text
// crafted to make it slow ends the scan early with what was found so far.
AnchorScan findAnchors(std::string_view html, std::size_t matchLimit = 20000);

// The bookmark an anchor stands for: its address must be an http or https address (scheme
// exactly so) with a host and no user or password; its title is the link text without tags,
// references decoded and trimmed, cut to 500 characters, or else the address's host.
std::optional<Favorite> favoriteFromAnchor(const AnchorMatch& match, std::string_view html);

// Bookmarks from the first 20,000 anchors of an HTML text, in order; anchors that do not
// qualify are skipped. With `leftOut`, the bookmarks the anchors past those hold are counted
// into it (as far as the scan's bounded work reaches).
std::vector<Favorite> favoritesFromHTML(std::string_view html, std::size_t* leftOut = nullptr);

}  // namespace mirl
