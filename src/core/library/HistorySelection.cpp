/*
 * Keeps the selected visits and the anchor of range clicks in step with the listed visits, and
 * decides whether a key press deletes from a library list.
 */
#include "core/library/HistorySelection.h"

#include <algorithm>

namespace mirl {

void HistorySelection::select(const Uuid& clicked, const std::vector<Uuid>& ordered, bool toggling, bool extending) {
    auto position = std::find(ordered.begin(), ordered.end(), clicked);
    if (position == ordered.end()) return;
    // Without an anchor, or with one that is no longer listed, an extending click falls through
    // and acts as a plain or toggling one.
    if (extending && anchor) {
        auto from = std::find(ordered.begin(), ordered.end(), *anchor);
        if (from != ordered.end()) {
            // The click may lie before the anchor, and insert() leaves out its end, hence last +
            // 1. With A to E listed and the anchor at B, extending to D selects B, C and D;
            // extending next to A selects A and B, since the anchor stayed.
            auto first = std::min(from, position), last = std::max(from, position);
            if (!toggling) ids.clear();
            ids.insert(first, last + 1);
            return;
        }
    }
    if (toggling) {
        if (!ids.erase(clicked)) ids.insert(clicked);
    } else {
        ids = {clicked};
    }
    anchor = clicked;
}

void HistorySelection::keepListed(const std::vector<Uuid>& ordered) {
    if (ids.empty() && !anchor) return;
    // One pass over the listed visits, looking each up in the (small) selection.
    std::set<Uuid> kept;
    // Tracked apart from `kept`, because a visit that was toggled off remains the anchor without
    // being selected.
    bool anchorListed = false;
    for (const auto& id : ordered) {
        if (ids.count(id)) kept.insert(id);
        if (anchor && id == *anchor) anchorListed = true;
    }
    ids = std::move(kept);
    if (!anchorListed) anchor.reset();
}

void HistorySelection::selectAll(const std::vector<Uuid>& ordered) {
    ids = std::set<Uuid>(ordered.begin(), ordered.end());
    anchor = ordered.empty() ? std::nullopt : std::optional<Uuid>(ordered.front());
}

void HistorySelection::clear() {
    ids.clear();
    anchor.reset();
}

bool libraryDeleteKeyHandles(const DeleteKeyPress& press) {
    return press.enabled && press.keyDown && press.deleteKey && !press.commandModifier && press.inListWindow &&
           !press.sheetShown && press.listVisible && !press.editingText;
}

}  // namespace mirl
