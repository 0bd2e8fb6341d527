#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <set>

#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/sidebar/PinDropPreview.h"

namespace mirl {

// What the sidebar's tab list of one window is doing: its multi-selection, the drag under way
// and the row whose name or icon is being edited.
class TabListState {
public:
    sigc::signal<void()> objectWillChange;

    Published<std::set<Uuid>> selectedTabIDs{objectWillChange, {}};
    std::optional<Uuid> selectionAnchor;
    Published<std::optional<Uuid>> draggedTabID{objectWillChange, std::nullopt};
    Published<std::optional<Uuid>> draggedFolderID{objectWillChange, std::nullopt};
    Published<std::optional<Uuid>> draggedGroupTargetID{objectWillChange, std::nullopt};
    Published<std::optional<PinDropPreview>> pinDropPreview{objectWillChange, std::nullopt};
    Published<std::optional<Uuid>> editingGroupID{objectWillChange, std::nullopt};
    Published<std::optional<Uuid>> editingTabIconID{objectWillChange, std::nullopt};

    // Records the dragged tab (none: the drag ended) and clears the pin preview after a drag.
    void setDraggedTab(std::optional<Uuid> tabID) {
        draggedTabID = tabID;
        resetPinDropPreview();
    }
    // The pin drop preview goes once no tab is dragged.
    void resetPinDropPreview() {
        if (!draggedTabID.get() && pinDropPreview.get()) pinDropPreview = std::nullopt;
    }
    void clearSelection() {
        if (!selectedTabIDs.get().empty()) selectedTabIDs = std::set<Uuid>{};
        selectionAnchor.reset();
    }
};

}  // namespace mirl
