/*
 * Collects the ids allowed at the top level, then sorts them by the saved order.
 */
#include "core/sidebar/SidebarOrder.h"

#include <set>

namespace mirl {

std::vector<Uuid> sidebarTopLevelOrder(const std::vector<SavedTab>& tabs, const std::vector<TabGroup>& groups,
                                       const std::optional<std::vector<Uuid>>& sidebarOrder,
                                       const std::optional<Uuid>& hiddenTab) {
    std::set<Uuid> groupIDs;
    for (const auto& group : groups) groupIDs.insert(group.id);
    std::vector<Uuid> known;
    for (const auto& group : groups)
        if (!group.savedTabs) known.push_back(group.id);
    // A tab whose group is not in `groups` counts as ungrouped, so it keeps a row.
    for (const auto& tab : tabs)
        if (!tab.pinned && (!tab.groupID || !groupIDs.count(*tab.groupID)) && tab.id != hiddenTab)
            known.push_back(tab.id);
    std::set<Uuid> knownSet(known.begin(), known.end()), placed;
    std::vector<Uuid> order;
    // Unknown and repeated ids are dropped: known G, A, B with saved order B, X, B gives B, G, A.
    for (const auto& id : sidebarOrder.value_or(std::vector<Uuid>{}))
        if (knownSet.count(id) && placed.insert(id).second) order.push_back(id);
    for (const auto& id : known)
        if (placed.insert(id).second) order.push_back(id);
    return order;
}

}  // namespace mirl
