#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// The manager's answers to the action calls and "commands.getAll" as set now; empty before it
// set them.
using ActionCallsAccess = std::function<const ExtensionRuntime::ActionCalls&()>;

// The action's namespace `name` ("action"; "browserAction" and "pageAction" where the script
// makes their calls as such): the calls the manager answers over the state it keeps.
std::unique_ptr<ExtensionApiNamespace> makeActionApi(std::string name, ActionCallsAccess calls);

}  // namespace mirl
