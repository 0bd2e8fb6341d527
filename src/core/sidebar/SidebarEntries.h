#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/SavedTab.h"
#include "core/model/TabGroup.h"
#include "core/sidebar/PinDropPreview.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace mirl {

// One row of the sidebar's tab list: a tab group, a tab, or the new-tab row.
struct SidebarEntry {
    enum class Kind { group, tab, newTab };
    // The fixed id of the new-tab row.
    static const Uuid newTabID;

    Kind kind = Kind::tab;
    Uuid id;
    // A tab's group.
    std::optional<Uuid> groupID;
    // A pinned tab (shown in the pinned row above the new-tab row).
    bool pinned = false;
    // A group pinned to the profile (it lists its members), and whether it is collapsed.
    bool pinnedGroup = false;
    bool collapsed = false;

    bool operator==(const SidebarEntry&) const = default;
};

// The entries of a window's tab list and their geometry, one layout row per entry.
struct SidebarLayout {
    std::vector<SidebarEntry> entries;
    TabInsertionLayout layout;
};

// What one window's tab list is made of.
struct SidebarSources {
    // The saved records of the window's tabs, in window order.
    std::vector<SavedTab> tabs;
    // The groups the window shows: the profile's pinned groups, then its own.
    std::vector<TabGroup> groups;
    std::optional<std::vector<Uuid>> order;
    // A split's right half, which has no row of its own.
    std::optional<Uuid> hiddenTab;
    // The tabs of the pinned row, in pin order.
    std::vector<Uuid> rowPins;
    // The pages of each group that lists its members (a live copy or a preview per member);
    // a pinned group missing here lists the window's tabs that carry its id.
    std::map<Uuid, std::vector<SidebarEntry>> groupPages;
};

SidebarLayout buildSidebarLayout(const SidebarSources& sources);

// The memoised tab list of a window and the records it was built from: while the key is
// unchanged, the list is reused.
struct SidebarEntryCache {
    struct Key {
        Uuid profileID;
        std::vector<SavedTab> tabs;
        std::optional<std::vector<TabGroup>> localGroups;
        std::optional<std::vector<TabGroup>> pinnedGroups;
        std::optional<std::vector<SavedTab>> shortcuts;
        std::optional<std::vector<Uuid>> order;
        std::uint64_t runtimeRevision = 0;
        std::optional<std::vector<Uuid>> split;
        bool operator==(const Key&) const = default;
    };
    Key key;
    std::vector<SidebarEntry> entries;
    TabInsertionLayout layout;
};

// The rows of the tab list for a workspace's tab records: the pins of the pinned row, the pinned
// groups with their members, the new-tab row, then the window's own groups (with their members
// unless collapsed) and ungrouped tabs in sidebar order. `hiddenTab` (a split's right half)
// has no row of its own.
SidebarLayout buildSidebarLayout(const std::vector<SavedTab>& records, const std::vector<TabGroup>& groups,
                                 const std::optional<std::vector<Uuid>>& sidebarOrder,
                                 const std::optional<Uuid>& hiddenTab = std::nullopt);

// The layout of entries: 44 points for the new-tab row and 32 for the others; group rows and the
// new-tab row in the class `pinned`, tab rows with their group as container.
TabInsertionLayout insertionLayout(const std::vector<SidebarEntry>& entries);

// The tab ids behind the entries in sidebar order; a split's left tab is followed by its right
// one when `splitRight` is among `liveTabs`.
std::vector<Uuid> flattenedTabIDs(const std::vector<SidebarEntry>& entries,
                                  const std::optional<Uuid>& splitLeft, const std::optional<Uuid>& splitRight,
                                  const std::vector<Uuid>& liveTabs);

// Where a tab or address dragged over the tab list lands, and which kind of drop it is.
struct DropCandidate {
    std::optional<TabDropPosition> candidate;
    // The group the drop joins.
    std::optional<Uuid> groupTarget;
    // The drop lands outside every group (before or after a group, or on the new-tab row).
    bool outsideGroup = false;
    // The pointer is in the pinned section, above the new-tab row (and its top 8 points).
    bool pinRow = false;
    bool operator==(const DropCandidate&) const = default;
};

// The candidate at `y` (document coordinates) for the dragged tab (none for addresses).
// `remembered` is the drag's last candidate, the hysteresis' memory: the answer's candidate
// replaces it, except over an empty list, which answers none and leaves it in place.
DropCandidate dropCandidate(const std::vector<SidebarEntry>& entries, const TabInsertionLayout& layout,
                            double y, const std::optional<Uuid>& draggedTab,
                            std::optional<TabDropPosition>& remembered);
// The same for one look, from `current` without keeping what it gives.
DropCandidate dropCandidate(const std::vector<SidebarEntry>& entries, const TabInsertionLayout& layout,
                            double y, const std::optional<Uuid>& draggedTab,
                            const std::optional<TabDropPosition>& current);

// Where the insertion indicator shows for a tab drag at `drop`: the candidate, except where the
// drop would leave the tab where it stands in its own group (or, ungrouped, among ungrouped
// tabs). A pinned tab, a drop outside the groups and one in the pinned row always show it.
std::optional<TabDropPosition> tabDragIndicator(const DropCandidate& drop, const TabInsertionLayout& layout,
                                                const Uuid& tab, bool tabPinned,
                                                const std::optional<Uuid>& tabGroup);

// The tab list's rows stand this far in from either side of the list.
inline constexpr int tabListSidePadding = 8;

// The insertion indicator's line in the list: a 2-point capsule `top` points below the list's
// top, inset by `leading` and `trailing` from its sides (more on the leading side while a tab
// is dragged into a group); the rows from `shiftFrom` on draw 12 points lower to make room.
struct DropIndicatorPlacement {
    static constexpr double thickness = 2;
    static constexpr double rowShift = 12;
    std::size_t shiftFrom = 0;
    double top = 0;
    double leading = 0;
    double trailing = 0;
    bool operator==(const DropIndicatorPlacement&) const = default;
};
// None when the position names no row of the layout.
std::optional<DropIndicatorPlacement> dropIndicatorPlacement(const TabInsertionLayout& layout,
                                                             const std::optional<TabDropPosition>& position,
                                                             bool intoGroup);

// Where a dragged group lands among the groups (and, for a window's own group, the ungrouped
// tabs).
std::optional<TabDropPosition> groupDropPosition(const std::vector<SidebarEntry>& entries, double y,
                                                 const Uuid& group, bool pinnedGroup);

}  // namespace mirl
