#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class ExtensionMenuItems;

// "contextMenus" (and "menus", whose calls the script makes as these) over the loaded extension's
// items of its pages' context menus, which `menus` gives; none without either permission.
std::unique_ptr<ExtensionApiNamespace> makeMenusApi(
    std::function<ExtensionMenuItems*(const Uuid& recordID)> menus);

}  // namespace mirl
