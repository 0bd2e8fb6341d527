#include "core/tabs/ComparableAddress.h"

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::optional<std::string> comparableAddress(const Url& url) {
    std::string text;
    std::optional<std::string> scheme;
    if (url.scheme()) {
        scheme = asciiLowercased(*url.scheme());
        text = *scheme + ":";
    }
    // Whether the address carries an authority ("//"), which may hold an empty host.
    std::string_view rest = url.absoluteString();
    if (url.scheme()) rest.remove_prefix(url.scheme()->size() + 1);
    if (rest.starts_with("//")) {
        text += "//";
        if (url.user()) {
            text += *url.user();
            if (url.password()) text += ":" + *url.password();
            text += "@";
        }
        if (url.host()) text += asciiLowercased(*url.host());
        int defaultPort = scheme == std::string("https") ? 443 : 80;
        if (url.port() && *url.port() != defaultPort) text += ":" + std::to_string(*url.port());
    }
    text += url.path().empty() ? "/" : url.path();
    if (url.query()) text += "?" + *url.query();
    if (url.fragment()) text += "#" + *url.fragment();
    return text;
}

// A missing or unparsable pin matches nothing, and a different fragment counts as another page.
bool isOnPinnedPage(const std::optional<std::string>& pinnedAddress, const Url& url) {
    if (!pinnedAddress) return false;
    auto pinned = Url::parse(*pinnedAddress);
    if (!pinned) return false;
    return comparableAddress(*pinned) == comparableAddress(url);
}

}  // namespace mirl
