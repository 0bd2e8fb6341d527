#pragma once

#include <optional>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/SavedTab.h"
#include "core/model/TabGroup.h"

namespace mirl {

// The sidebar's top-level entries in display order: this window's own groups and the ungrouped
// unpinned tabs, ordered by `sidebarOrder` first and then in their own order. Pinned groups
// (those listing their members) are never placed by the order.
std::vector<Uuid> sidebarTopLevelOrder(const std::vector<SavedTab>& tabs, const std::vector<TabGroup>& groups,
                                       const std::optional<std::vector<Uuid>>& sidebarOrder,
                                       const std::optional<Uuid>& hiddenTab = std::nullopt);

}  // namespace mirl
