/*
 * Decides what to ask for when an address needs an icon, and how round that icon's corners are.
 */
#include "core/sites/WebsiteIconLoad.h"

#include <algorithm>

namespace mirl {

WebsiteIconLoad websiteIconLoad(const std::optional<Url>& url, const Uuid& profileID, bool privateProfile,
                                WebsiteIconPlace place) {
    WebsiteIconLoad load;
    load.key = profileID.toString() + ":" + (url ? url->absoluteString() : std::string());
    const auto& scheme = url ? url->scheme() : std::nullopt;
    // The key is already set, so an address without a loadable page still has one of its own,
    // while `page` stays empty.
    if (!scheme || (*scheme != "https" && *scheme != "http")) return load;
    load.page = url;
    if (privateProfile) load.profileID = profileID;
    if (place == WebsiteIconPlace::listRow) {
        load.lookup.listRow = true;
        return load;
    }
    // The site's home page is read for icon links when nothing else is known.
    load.lookup.discoverPage = true;
    return load;
}

double websiteIconCornerRadius(double size) { return std::max(0.2 * size, 2.0); }

}  // namespace mirl
