/*
 * Turns a drop on the sidebar's tab list into calls on the window. Tab drops and address drops
 * share `place`, which picks one case for each tab, while a drop on a pin zone either replaces a
 * pin or adds one. All three clear the drag state in `tabList` as their last step, even when
 * nothing could be placed.
 */
#include "core/sidebar/window/TabListDrops.h"

#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

void place(BrowserWindowState& window, BrowserTab& tab, const DropCandidate& drop,
           const std::optional<TabDropPosition>& position) {
    if (drop.pinRow && !drop.groupTarget && !drop.outsideGroup) {
        if (!window.pinTab(tab, true)) return;
        if (position)
            for (const auto& pin : window.rowPinnedTabs())
                if (pin->id == position->target && pin.get() != &tab)
                    window.movePin(tab, *pin, position->after);
        return;
    }
    if (tab.pinned.get()) {
        window.unpinTab(tab);
        window.updateSavedTab(tab);
    }
    if (drop.groupTarget) {
        BrowserTab* anchor = nullptr;
        if (position)
            for (const auto& row : window.flattenedTabs())
                if (row->id == position->target) anchor = row.get();
        // The anchor is null without a position and also when no listed row has the target's id.
        window.dropTab(tab, *drop.groupTarget, anchor, position ? position->after : true);
    } else if (drop.outsideGroup) {
        window.dropTab(tab, position ? position->target : SidebarEntry::newTabID,
                       position && position->after);
    } else if (position) {
        // With no position, an ungrouped tab matches neither remaining case and stays where it is.
        window.moveTab(tab.id, position->target, position->after);
    } else if (tab.groupID) {
        window.moveTab(tab, std::nullopt);
    }
}

void endDrag(BrowserWindowState& window) {
    window.tabList.setDraggedTab(std::nullopt);
    window.tabList.draggedGroupTargetID = std::nullopt;
}

}  // namespace

void performTabListDrop(BrowserWindowState& window, BrowserTab& tab, const DropCandidate& drop) {
    place(window, tab, drop, drop.candidate);
    endDrag(window);
}

void performAddressDrop(BrowserWindowState& window, const std::vector<Url>& addresses,
                        const DropCandidate& drop) {
    auto position = drop.candidate;
    for (const auto& address : addresses) {
        auto tab = window.openTab(address);
        if (!tab) continue;
        place(window, *tab, drop, position);
        // The next tab goes after this one, so A, B, C land in that order; placing each after the
        // same target would give C, B, A. An address that opens no tab leaves the position as it
        // was.
        position = TabDropPosition{tab->id, true};
    }
    endDrag(window);
}

void performPinDrop(BrowserWindowState& window, BrowserTab& tab, bool rowZone,
                    const std::optional<TabDropPosition>& position) {
    // Set before `pinReplacementTarget`, which takes no arguments and can learn of this drop only
    // from the window's state.
    window.tabList.pinDropPreview = PinDropPreview{rowZone, position};
    if (auto replaced = window.pinReplacementTarget()) {
        window.replacePin(tab, *replaced);
    } else if (window.pinTab(tab, rowZone) && position) {
        for (const auto& pin : window.pinnedTabs())
            if (pin->id == position->target && pin.get() != &tab) window.movePin(tab, *pin, position->after);
    }
    endDrag(window);
}

}  // namespace mirl
