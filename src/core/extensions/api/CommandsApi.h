#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/extensions/api/ActionApi.h"

namespace mirl {

// "commands": the extension's commands with the keys the manager gave them; without the manager,
// as its manifest (in the loaded extension's `folder`) names them, with no keys.
std::unique_ptr<ExtensionApiNamespace> makeCommandsApi(
    ActionCallsAccess calls, std::function<std::filesystem::path(const Uuid& recordID)> folder);

}  // namespace mirl
