#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// The browser's answer to a "tabs.…" or "windows.…" call (or ExtensionCallError), as set now;
// empty where the browser gave none.
using TabCallsAccess = std::function<
    const std::function<JsonValue(const Uuid& recordID, const std::string& api, const JsonValue& args)>&()>;

// "tabs" or "windows" (`name`): the browser's answers over its tabs and windows. Messages and
// ports to a tab's scripts, and the calling tab, are the engine's to carry.
std::unique_ptr<ExtensionApiNamespace> makeTabsApi(std::string name, TabCallsAccess calls);

}  // namespace mirl
