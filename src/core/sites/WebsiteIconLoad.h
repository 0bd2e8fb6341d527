#pragma once

#include <optional>
#include <string>

#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/sites/FaviconProvider.h"

namespace mirl {

// Where an address icon shows: alone, or as one row of a list that may name thousands of sites,
// whose icons come from what is stored and at most one fetch per site.
enum class WebsiteIconPlace { alone, listRow };

// What the icon of an arbitrary address loads. The key names the load: a new key (another
// address, or the window switched profile) drops the running one and its answer. Only http and
// https addresses are asked for; a private profile asks with its own id, so its icons stay apart.
struct WebsiteIconLoad {
    std::string key;
    std::optional<Url> page;
    std::optional<Uuid> profileID;
    IconLookup lookup;
};
WebsiteIconLoad websiteIconLoad(const std::optional<Url>& url, const Uuid& profileID, bool privateProfile,
                                WebsiteIconPlace place = WebsiteIconPlace::alone);

// The rounded corners of an address icon's image: a fifth of its size, at least 2 points.
double websiteIconCornerRadius(double size);

}  // namespace mirl
