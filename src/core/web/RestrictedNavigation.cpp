/*
 * Rules on navigations by allow-list: one exact address for offline pages, a list of hosts for
 * search results. Whatever doesn't match is cancelled, a missing address included.
 */
#include "core/web/RestrictedNavigation.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

NavigationPolicy decideOfflinePageNavigation(const std::optional<std::string>& address) {
    return address == "about:blank" ? NavigationPolicy::allow : NavigationPolicy::cancel;
}

NavigationPolicy decidePublicSearchNavigation(const std::optional<std::string>& address,
                                              const std::vector<std::string>& hosts) {
    auto url = address ? Url::parse(*address) : std::nullopt;
    if (!url || url->scheme() != "https" || url->hasUserInfo() || !url->host())
        return NavigationPolicy::cancel;
    std::string host = asciiLowercased(*url->host());
    // Whole hosts are compared, ignoring ASCII case, so a subdomain needs its own entry and an
    // empty list allows nothing.
    bool listed = std::any_of(hosts.begin(), hosts.end(),
                              [&](const std::string& allowed) { return asciiLowercased(allowed) == host; });
    return listed ? NavigationPolicy::allow : NavigationPolicy::cancel;
}

}  // namespace mirl
