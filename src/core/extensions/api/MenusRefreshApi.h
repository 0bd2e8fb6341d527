#pragma once

#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// "menus" beyond the items themselves (which "contextMenus" keeps under both names): refresh. The
// engine's page menu keeps the items it opened with while it shows, so an extension's changes
// made after menus.onShown show the next time the menu opens; refresh only settles.
std::unique_ptr<ExtensionApiNamespace> makeMenusRefreshApi();

}  // namespace mirl
