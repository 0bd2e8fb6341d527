#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/ExtensionApi.h"
#include "core/model/ClearingRequest.h"

namespace mirl {

// Removes what a removal names from the profile; `done` runs when it has gone.
using DataRemover = std::function<void(const DataRemoval& removal, std::function<void()> done)>;

// "browsingData": the profile's history, downloads, cookies, website storage and caches removed
// over `remove`, the kinds mirl keeps no store for accepted and left alone. Saved passwords are
// never removed: the user's own clearing keeps them too, and an extension shouldn't reach further.
std::unique_ptr<ExtensionApiNamespace> makeBrowsingDataApi(DataRemover remove);

}  // namespace mirl
