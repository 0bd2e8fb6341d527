#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/extensions/ExtensionTabs.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// The frames a tab's page shows, as its web process tells them (a tab whose page isn't made
// shows its top frame alone); none for a tab the profile doesn't have.
using TabFrames = std::function<void(std::int64_t tab,
                                     std::function<void(std::optional<std::vector<InjectionFrame>>)> done)>;

// "webNavigation"'s questions about a tab's frames.
std::unique_ptr<ExtensionApiNamespace> makeWebNavigationApi(TabFrames frames);

}  // namespace mirl
