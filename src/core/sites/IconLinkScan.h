#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

class Url;

// The icon addresses that a page's link tags name, found with two ICU regular expressions and no
// document tree: at most the first 64 tags of "<link\b[^>]{0,4096}>" (letter case ignored) are
// examined; a tag counts when one word of its "rel" is "icon", "apple-touch-icon" or
// "apple-touch-icon-precomposed", and gives its "href" (with "&amp;" read as "&") resolved
// against `baseURL`. In document order, duplicates kept; "type", "sizes" and a base element are
// not read.
std::vector<Url> iconLinks(std::string_view html, const Url& baseURL);

// A reference resolved against a base address by the rules of RFC 3986; none when either does
// not parse or the result is not a URL.
std::optional<Url> resolveReference(const Url& base, std::string_view reference);

}  // namespace mirl
