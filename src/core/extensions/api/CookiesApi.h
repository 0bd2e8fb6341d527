#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class WebsiteDataStore;

// What "cookies" reaches: the profile's cookie jar and its tabs.
struct CookiesApiPort {
    std::function<std::shared_ptr<WebsiteDataStore>()> jar;
    // The numbers of the profile's tabs that have a page.
    std::function<std::vector<std::int64_t>()> tabs;
};

// "cookies" over the profile's one cookie store, of the websites the extension may reach.
std::unique_ptr<ExtensionApiNamespace> makeCookiesApi(CookiesApiPort port);

}  // namespace mirl
