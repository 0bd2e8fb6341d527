#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// "tabGroups": the groups of the windows that show the profile. The windows' side answers each
// call (the application's tab calls), or throws ExtensionCallError with the text it rejects with.
using TabGroupCalls =
    std::function<JsonValue(const Uuid& recordID, const std::string& api, const JsonValue& args)>;
std::unique_ptr<ExtensionApiNamespace> makeTabGroupsApi(TabGroupCalls calls);

}  // namespace mirl
