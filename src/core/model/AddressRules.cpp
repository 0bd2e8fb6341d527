/*
 * Turns URLs into text for two uses: a shortened form to read, and an origin in one normal
 * spelling to compare.
 */
#include "core/model/AddressRules.h"

#include "core/model/Text.h"

namespace mirl {

std::string displayAddress(const std::optional<Url>& url) {
    if (!url) return "search or surf...";
    std::string scheme = url->scheme() ? asciiLowercased(*url->scheme()) : "";
    // Other schemes, and web URLs without a host, keep their full text, as the shortening below
    // needs a host.
    if ((scheme != "http" && scheme != "https") || !url->host()) return url->absoluteString();
    std::string text = *url->host();
    if (text.starts_with("www.")) text.erase(0, 4);
    if (url->port()) text += ":" + std::to_string(*url->port());
    // A root path is dropped even before a query, so the host is followed directly by "?".
    if (url->path() != "/") text += url->path();
    if (url->query()) text += "?" + *url->query();
    if (url->fragment()) text += "#" + *url->fragment();
    return text;
}

std::optional<std::string> secureOrigin(const Url& url) {
    if (!url.scheme() || asciiLowercased(*url.scheme()) != "https" || !url.host() || url.hasUserInfo())
        return std::nullopt;
    std::string origin = "https://" + asciiLowercased(*url.host());
    // A written 443 is dropped, so both spellings of the default port give the same origin.
    if (url.port() && *url.port() != 443) origin += ":" + std::to_string(*url.port());
    return origin;
}

}  // namespace mirl
