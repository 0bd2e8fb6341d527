#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// "menus" beyond the items themselves (which "contextMenus" keeps for both names): refresh, which
// rebuilds the calling extension's items in the page's context menu that shows now, as `refresh`
// does; nothing when none shows.
std::unique_ptr<ExtensionApiNamespace> makeMenusApi(std::function<void(const Uuid& recordID)> refresh);

}  // namespace mirl
