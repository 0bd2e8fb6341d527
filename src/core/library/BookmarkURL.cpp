/*
 * Reduces address text to one canonical http or https form and compares addresses by that form.
 * Each check returns none as soon as it fails; only then is the result put together from the
 * parsed parts and parsed once more.
 */
#include "core/library/BookmarkURL.h"

#include <string>

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::optional<Url> normalizedBookmarkURL(std::string_view text) {
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty() || containsWhitespaceOrNewline(trimmed)) return std::nullopt;
    std::string typed(trimmed);
    bool schemeAdded = typed.find("://") == std::string::npos;
    if (schemeAdded) typed.insert(0, "https://");
    auto url = Url::parse(typed);
    if (!url || !url->scheme()) return std::nullopt;
    std::string scheme = asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!url->host() || url->host()->empty()) return std::nullopt;
    // A single word is a search or a typo unless it names a machine nearby.
    if (schemeAdded && url->host()->find('.') == std::string::npos && !isLocalNetworkHost(*url->host()))
        return std::nullopt;
    if (url->hasUserInfo()) return std::nullopt;
    auto port = url->port();
    if (port && (*port < 1 || *port > 65535)) return std::nullopt;
    if (port && *port == (scheme == "https" ? 443 : 80)) port.reset();

    std::string out = scheme + "://" + asciiLowercased(*url->host());
    if (port) out += ":" + std::to_string(*port);
    out += url->path().empty() ? "/" : url->path();
    if (url->query()) out += "?" + *url->query();
    if (url->fragment()) out += "#" + *url->fragment();
    return Url::parse(out);
}

bool sameBookmarkAddress(std::string_view a, std::string_view b) {
    auto left = normalizedBookmarkURL(a);
    if (!left) return false;
    auto right = normalizedBookmarkURL(b);
    return right && *left == *right;
}

}  // namespace mirl
