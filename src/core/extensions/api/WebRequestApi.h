#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/extensions/WebRequestEvents.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// What "webRequest" reaches of the engine: the listeners of the calling page (the request's
// `page`), which it drops once the page goes or loads anew.
struct WebRequestApiPort {
    std::function<void(const ExtensionApiRequest& request, RequestListener listener)> keep;
    // Drops the calling page's listener numbered `number`.
    std::function<void(const ExtensionApiRequest& request, std::int64_t number)> drop;
};

// "webRequest": a page's listeners of the profile's requests, blocking ones with
// "webRequestBlocking".
std::unique_ptr<ExtensionApiNamespace> makeWebRequestApi(WebRequestApiPort port);

}  // namespace mirl
