/*
 * Builds the rows of the tab list from saved tabs and groups, then answers drag questions against
 * those rows. buildSidebarLayout fills the entries and hands them to insertionLayout, which gives
 * one layout row per entry at the same index; the hit tests index both by the same number, so
 * entries and layout must come from the same build. During a tab drag, dropCandidate finds the
 * landing place, tabDragIndicator decides whether to show it, and dropIndicatorPlacement turns it
 * into coordinates. A dragged group goes through groupDropPosition instead.
 */
#include "core/sidebar/SidebarEntries.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/sidebar/SidebarOrder.h"

namespace mirl {

// Being fixed, the id lets a rebuilt list compare equal to the previous one, which a fresh id per
// build would prevent.
const Uuid SidebarEntry::newTabID = *Uuid::fromString("00000000-0000-0000-0000-000000000001");

namespace {

// The hit zones in candidateAt (7, 25 and 32 - 7) are written for 32-point rows, so they have to
// change together with rowHeight.
constexpr double rowHeight = 32, newTabRowHeight = 44;

SidebarEntry tabEntry(const SavedTab& tab) {
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::tab;
    entry.id = tab.id;
    entry.groupID = tab.groupID;
    entry.pinned = tab.pinned;
    return entry;
}

SidebarEntry groupEntry(const TabGroup& group) {
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::group;
    entry.id = group.id;
    entry.pinnedGroup = group.savedTabs.has_value();
    entry.collapsed = group.collapsed;
    return entry;
}

}  // namespace

TabInsertionLayout insertionLayout(const std::vector<SidebarEntry>& entries) {
    std::vector<TabInsertionLayout::Row> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        bool tab = entry.kind == SidebarEntry::Kind::tab;
        rows.push_back({entry.id, !tab,
                        entry.kind == SidebarEntry::Kind::newTab ? newTabRowHeight : rowHeight,
                        tab ? entry.groupID : std::nullopt});
    }
    return TabInsertionLayout(std::move(rows));
}

SidebarLayout buildSidebarLayout(const SidebarSources& sources) {
    const auto& records = sources.tabs;
    std::set<Uuid> groupIDs;
    std::map<Uuid, const TabGroup*> groupByID;
    for (const auto& group : sources.groups) {
        groupIDs.insert(group.id);
        // Only the window's own groups are looked up by id later; the pinned ones are added by a
        // separate loop above the new-tab row.
        if (!group.savedTabs) groupByID.emplace(group.id, &group);
    }
    std::map<Uuid, std::vector<const SavedTab*>> members;
    for (const auto& tab : records)
        if (tab.groupID) members[*tab.groupID].push_back(&tab);

    SidebarLayout out;
    auto& entries = out.entries;
    entries.reserve(records.size() + sources.groups.size() + 1);
    // Adds a group's row and, unless it is collapsed, its members. A pinned group with an entry in
    // groupPages shows exactly those pages, so an empty list there gives no member rows; without
    // an entry it falls back to the window's tabs that carry its id. Pinned tabs are left out of
    // that fallback and of the window's own groups.
    auto addGroup = [&](const TabGroup& group) {
        entries.push_back(groupEntry(group));
        if (group.collapsed) return;
        if (group.savedTabs) {
            if (auto pages = sources.groupPages.find(group.id); pages != sources.groupPages.end()) {
                for (const auto& page : pages->second) entries.push_back(page);
                return;
            }
        }
        for (const auto* member : members[group.id])
            if (!member->pinned) entries.push_back(tabEntry(*member));
    };
    std::map<Uuid, const SavedTab*> tabByID;
    for (const auto& tab : records) tabByID.emplace(tab.id, &tab);
    // A pin without a saved record is skipped, so a stale id leaves no blank row.
    for (const auto& id : sources.rowPins)
        if (auto tab = tabByID.find(id); tab != tabByID.end()) entries.push_back(tabEntry(*tab->second));
    for (const auto& group : sources.groups)
        if (group.savedTabs) addGroup(group);
    SidebarEntry newTab;
    newTab.kind = SidebarEntry::Kind::newTab;
    newTab.id = SidebarEntry::newTabID;
    entries.push_back(newTab);

    for (const auto& id : sidebarTopLevelOrder(records, sources.groups, sources.order, sources.hiddenTab)) {
        if (auto group = groupByID.find(id); group != groupByID.end())
            addGroup(*group->second);
        else if (auto tab = tabByID.find(id); tab != tabByID.end())
            entries.push_back(tabEntry(*tab->second));
    }
    // The order above already leaves the hidden tab out of the top level, but it can still have
    // come in as a pin, a group member or a page. It has to go before the layout is computed, or
    // rows and entries would no longer match by index.
    if (sources.hiddenTab)
        std::erase_if(entries, [&](const SidebarEntry& e) {
            return e.kind == SidebarEntry::Kind::tab && e.id == *sources.hiddenTab;
        });
    out.layout = insertionLayout(entries);
    return out;
}

SidebarLayout buildSidebarLayout(const std::vector<SavedTab>& records, const std::vector<TabGroup>& groups,
                                 const std::optional<std::vector<Uuid>>& sidebarOrder,
                                 const std::optional<Uuid>& hiddenTab) {
    SidebarSources sources;
    sources.tabs = records;
    sources.groups = groups;
    sources.order = sidebarOrder;
    sources.hiddenTab = hiddenTab;
    // Without an explicit pin order, the pins stand in record order. groupPages stays empty, so
    // pinned groups list the tabs that carry their id.
    for (const auto& tab : records)
        if (tab.pinned && tab.isPinnedRow()) sources.rowPins.push_back(tab.id);
    return buildSidebarLayout(sources);
}

std::vector<Uuid> flattenedTabIDs(const std::vector<SidebarEntry>& entries,
                                  const std::optional<Uuid>& splitLeft, const std::optional<Uuid>& splitRight,
                                  const std::vector<Uuid>& liveTabs) {
    std::vector<Uuid> out;
    bool rightLive = splitRight && std::find(liveTabs.begin(), liveTabs.end(), *splitRight) != liveTabs.end();
    for (const auto& entry : entries) {
        if (entry.kind != SidebarEntry::Kind::tab) continue;
        out.push_back(entry.id);
        // With rows A and B, left A and a live right C, the result is A, C, B. C is added without
        // looking for a row of its own, so entries that still hold one would list it twice.
        if (splitLeft == entry.id && rightLive) out.push_back(*splitRight);
    }
    return out;
}

namespace {

// The candidate over the row under `y`; `overRow` turns false when there is none (an empty list).
DropCandidate candidateAt(const std::vector<SidebarEntry>& entries, const TabInsertionLayout& layout, double y,
                          const std::optional<Uuid>& draggedTab, const std::optional<TabDropPosition>& current,
                          bool& overRow) {
    overRow = false;
    DropCandidate out;
    std::size_t newTabIndex = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == SidebarEntry::Kind::newTab) {
            newTabIndex = i;
            break;
        }
    // The pinned section reaches 8 points into the new-tab row: with that row at offset 64, y = 71
    // still pins and y = 72 does not.
    out.pinRow = newTabIndex < layout.offsets.size() && layout.offsets[newTabIndex] + 8 > y;
    // A pointer above the list counts as being on the first row.
    std::size_t j = layout.rowIndex(y < 0 ? 0 : y);
    if (j >= entries.size() || j >= layout.rows.size()) return out;
    overRow = true;
    const auto& entry = entries[j];
    const double top = layout.offsets[j];

    if (entry.kind == SidebarEntry::Kind::newTab) {
        out.candidate.reset();
        out.outsideGroup = !out.pinRow;
        return out;
    }
    // A group row is split by height. With its top at 100, a window's own group takes y = 106 as a
    // drop before it and, when collapsed, y = 126 as one after it; anything between, 107 and 125
    // included, joins the group. An expanded group has no lower zone, because its members follow
    // directly below. A pinned group can only be joined, since a tab can't stand between pinned
    // groups.
    if (entry.kind == SidebarEntry::Kind::group) {
        double d = y - top;
        out.candidate.reset();
        if (!entry.pinnedGroup && d < 7) {
            out.outsideGroup = true;
            out.candidate = TabDropPosition{entry.id, false};
        } else if (!entry.pinnedGroup && entry.collapsed && d > 25) {
            out.outsideGroup = true;
            out.candidate = TabDropPosition{entry.id, true};
        } else {
            out.groupTarget = entry.id;
        }
        return out;
    }
    if (entry.groupID) {
        const SidebarEntry* group = nullptr;
        for (const auto& e : entries)
            if (e.kind == SidebarEntry::Kind::group && e.id == *entry.groupID) group = &e;
        // The last 7 points of a group's last member mean "after the group", which gives an
        // expanded group the lower exit its own row lacks. For a member row at 100 that starts at
        // y = 125. Pinned groups have no such exit.
        bool lastMember = j + 1 >= entries.size() || entries[j + 1].kind != SidebarEntry::Kind::tab ||
                          entries[j + 1].groupID != entry.groupID;
        if (group && !group->pinnedGroup && lastMember && y >= top + 32 - 7) {
            out.outsideGroup = true;
            out.candidate = TabDropPosition{group->id, true};
            return out;
        }
    }
    // The rows are rebuilt because the pointer's section decides which tabs may take the drop. A
    // false flag marks a possible target for the dropPosition call below: pinned tabs in the
    // pinned section, unpinned tabs elsewhere. The other rows stay in with their real heights so
    // that y still meets the right row.
    std::vector<TabInsertionLayout::Row> rows;
    rows.reserve(entries.size());
    for (const auto& e : entries) {
        bool tab = e.kind == SidebarEntry::Kind::tab;
        rows.push_back({e.id, tab ? (e.pinned != out.pinRow) : true,
                        e.kind == SidebarEntry::Kind::newTab ? newTabRowHeight : rowHeight,
                        tab ? e.groupID : std::nullopt});
    }
    out.candidate = TabInsertionLayout(std::move(rows)).dropPosition(y, false, current, draggedTab);
    // The drop joins whatever group the target tab is in; next to an ungrouped tab, groupTarget
    // stays empty.
    if (out.candidate)
        for (const auto& e : entries)
            if (e.id == out.candidate->target && e.kind == SidebarEntry::Kind::tab)
                out.groupTarget = e.groupID;
    return out;
}

}  // namespace

DropCandidate dropCandidate(const std::vector<SidebarEntry>& entries, const TabInsertionLayout& layout,
                            double y, const std::optional<Uuid>& draggedTab,
                            std::optional<TabDropPosition>& remembered) {
    bool overRow = false;
    auto answer = candidateAt(entries, layout, y, draggedTab, remembered, overRow);
    // Nothing under the pointer answers no candidate and leaves the memory as it was.
    if (overRow) remembered = answer.candidate;
    return answer;
}

DropCandidate dropCandidate(const std::vector<SidebarEntry>& entries, const TabInsertionLayout& layout,
                            double y, const std::optional<Uuid>& draggedTab,
                            const std::optional<TabDropPosition>& current) {
    // The non-const copy is what selects the overload above; passing `current` itself would call
    // this function again without end.
    auto remembered = current;
    return dropCandidate(entries, layout, y, draggedTab, remembered);
}

// Rows flagged true are the possible targets here, matching the true passed to dropPosition.
// Pinned groups land only among pinned groups. A window's own group lands beside its other groups
// or ungrouped, unpinned tabs, never between a group's members. No earlier position is passed, so
// each call stands alone.
std::optional<TabDropPosition> groupDropPosition(const std::vector<SidebarEntry>& entries, double y,
                                                 const Uuid& group, bool pinnedGroup) {
    std::vector<TabInsertionLayout::Row> rows;
    for (const auto& e : entries) {
        bool takes = false;
        if (e.kind == SidebarEntry::Kind::group)
            takes = e.pinnedGroup == pinnedGroup;
        else if (e.kind == SidebarEntry::Kind::tab)
            takes = !pinnedGroup && !e.pinned && !e.groupID;
        rows.push_back({e.id, takes, e.kind == SidebarEntry::Kind::newTab ? newTabRowHeight : rowHeight, {}});
    }
    return TabInsertionLayout(std::move(rows)).dropPosition(y, true, std::nullopt, group);
}

std::optional<TabDropPosition> tabDragIndicator(const DropCandidate& drop, const TabInsertionLayout& layout,
                                                const Uuid& tab, bool tabPinned,
                                                const std::optional<Uuid>& tabGroup) {
    if (tabPinned || drop.outsideGroup || drop.pinRow) return drop.candidate;
    // Two empty groups compare equal, which covers an ungrouped tab among ungrouped ones. When the
    // groups differ the line shows even if the tab's place in the list stays the same, because the
    // drop still changes its group.
    if (tabGroup == drop.groupTarget && layout.isNoOpMove(drop.candidate, tab)) return std::nullopt;
    return drop.candidate;
}

std::optional<DropIndicatorPlacement> dropIndicatorPlacement(const TabInsertionLayout& layout,
                                                             const std::optional<TabDropPosition>& position,
                                                             bool intoGroup) {
    auto index = layout.insertionIndex(position);
    if (!index) return std::nullopt;
    // The line stands 4 points in from the rows' sides, or 20 on the leading side to sit under
    // a group's members.
    constexpr double listInset = tabListSidePadding;
    DropIndicatorPlacement placement;
    placement.shiftFrom = *index;
    // An index past the last row is held to rows.size(), so offsets needs one entry more than
    // rows. With offset 64 at the index, top is 66, leading is 12 (28 into a group) and trailing
    // is 12.
    placement.top = layout.offsets[std::min(*index, layout.rows.size())] + 2;
    placement.leading = listInset + (intoGroup ? 20 : 4);
    placement.trailing = listInset + 4;
    return placement;
}

}  // namespace mirl
