#include "core/sidebar/TabPreviewCache.h"

#include <algorithm>

namespace mirl {

void TabPreviewCache::removeEntries(const Uuid& profileID) {
    std::set<Uuid> gone;
    for (const auto& [tabID, entry] : entries.get())
        if (entry.profileID == profileID) gone.insert(tabID);
    if (gone.empty()) return;
    entries.modify([&](auto& all) {
        for (const auto& id : gone) all.erase(id);
    });
    std::erase_if(order, [&](const Uuid& id) { return gone.count(id) > 0; });
    for (const auto& id : gone) pending.erase(id);
}

}  // namespace mirl
