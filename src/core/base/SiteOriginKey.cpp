/*
 * Reduces a web address to the text its site settings are stored under, or to nothing when it
 * cannot have any.
 */
#include "core/base/SiteOriginKey.h"

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::optional<std::string> siteOriginKey(const Url& url) {
    const auto& scheme = url.scheme();
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    if (!url.host() || url.hasUserInfo()) return std::nullopt;
    std::string key = *scheme + "://" + asciiLowercased(*url.host());
    int defaultPort = *scheme == "http" ? 80 : 443;
    // For https, port 443 adds nothing and port 8443 adds ":8443"; https on port 80 keeps ":80".
    if (url.port() && *url.port() != defaultPort) key += ":" + std::to_string(*url.port());
    return key;
}

std::optional<std::string> siteOriginKey(const std::optional<Url>& url) {
    if (!url) return std::nullopt;
    return siteOriginKey(*url);
}

}  // namespace mirl
