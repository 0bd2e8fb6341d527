/*
 * Turns a dragged group into a payload and back, and takes a drop only when the decoded payload
 * agrees with what the window recorded for itself.
 */
#include "core/sidebar/FolderDrag.h"

#include <algorithm>
#include <cmath>

#include "core/sidebar/TabDrag.h"

namespace mirl {

std::string encodeFolderDrag(const FolderDrag& drag) {
    return encodeDraggedItem({drag.window, drag.profile, drag.group}, "group");
}

std::optional<FolderDrag> decodeFolderDrag(std::string_view bytes) {
    auto ids = decodeDraggedItem(bytes, "group");
    if (!ids) return std::nullopt;
    return FolderDrag{ids->window, ids->profile, ids->item};
}

std::optional<FolderDrag> acceptedFolderDrag(const FolderDragFacts& facts) {
    if (!facts.sourceGroupID || !facts.sourceWindowMatches || !facts.destinationWindowMatches) return {};
    if (!facts.moveAllowed || !facts.payload) return {};
    auto drag = decodeFolderDrag(*facts.payload);
    if (!drag || drag->window != facts.windowID || drag->profile != facts.selectedProfileID) return {};
    // Three sources must name one group: the source row, the window's own record and the payload.
    // An empty draggedFolderID equals no id, so it refuses the drag.
    if (drag->group != *facts.sourceGroupID || facts.draggedFolderID != drag->group) return {};
    if (std::find(facts.currentGroups.begin(), facts.currentGroups.end(), drag->group) == facts.currentGroups.end())
        return {};
    return drag;
}

// The distance is measured in a straight line and includes the limit: (0, 4) begins a drag, (2, 3)
// at about 3.6 does not.
bool folderDragBegins(double dx, double dy) { return std::hypot(dx, dy) >= folderDragDistance; }

}  // namespace mirl
