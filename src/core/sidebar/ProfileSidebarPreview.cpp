/*
 * Derives the rows, pins, titles and icons of a profile's sidebar from its saved records, with
 * live tabs consulted only where the caller passes them or their runtime. A WindowRecord first
 * settles whether tabs and selection come from the workspace or the profile. The pin lists and
 * entries then read that record, and entries joins row pins, groups and loose tabs into one list.
 * The results hold pointers into the profile and the workspace, so neither may change its tabs,
 * pins or groups while they are in use.
 */
#include "core/sidebar/ProfileSidebarPreview.h"

#include <algorithm>
#include <set>

#include "core/base/Text.h"
#include "core/model/Profile.h"
#include "core/model/WindowWorkspace.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/SidebarEntries.h"
#include "core/sites/FaviconProvider.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/sidebar/TabRowLook.h"
#include "core/tabs/BrowserTab.h"

namespace mirl::ProfileSidebarPreview {

const Uuid& newTabEntryID() { return SidebarEntry::newTabID; }

Uuid Entry::id() const {
    // The kind decides which pointer is read, so a tab or group entry must have its pointer set.
    switch (kind) {
        case Kind::tab: return tab->id;
        case Kind::group: return group->id;
        case Kind::newTab: break;
    }
    return newTabEntryID();
}

// The tabs and selection are references, so a workspace given here must outlive the record just as
// the profile must.
WindowRecord::WindowRecord(const Profile& profile, const WindowWorkspace* workspace)
    : profile(profile),
      tabs(workspace ? workspace->tabs : profile.tabs),
      selectedTab(workspace ? workspace->selectedTab : profile.selectedTab) {}

std::vector<const SavedTab*> pinnedTabs(const WindowRecord& record) {
    std::vector<const SavedTab*> pins;
    if (record.profile.pinShortcuts) {
        for (const auto& pin : *record.profile.pinShortcuts) pins.push_back(&pin);
        return pins;
    }
    for (const auto& tab : record.tabs)
        if (tab.pinned) pins.push_back(&tab);
    return pins;
}

std::vector<const SavedTab*> rowPins(const WindowRecord& record) {
    auto pins = pinnedTabs(record);
    std::erase_if(pins, [](const SavedTab* pin) { return !pin->isPinnedRow(); });
    return pins;
}

std::vector<const SavedTab*> gridPins(const WindowRecord& record) {
    auto pins = pinnedTabs(record);
    std::erase_if(pins, [](const SavedTab* pin) { return pin->isPinnedRow(); });
    return pins;
}

std::vector<Entry> groupEntries(const TabGroup& group, const std::map<Uuid, std::vector<const SavedTab*>>& members) {
    std::vector<Entry> result{Entry{Entry::Kind::group, nullptr, &group, std::nullopt}};
    if (group.collapsed) return result;
    auto add = [&](const SavedTab& tab) { result.push_back(Entry{Entry::Kind::tab, &tab, nullptr, group.id}); };
    // A group's own saved tabs win over the members map even when they are an empty list.
    if (group.savedTabs) {
        for (const auto& tab : *group.savedTabs) add(tab);
    } else if (auto found = members.find(group.id); found != members.end()) {
        for (const auto* tab : found->second)
            if (!tab->pinned) add(*tab);
    }
    return result;
}

std::vector<Entry> entries(const WindowRecord& record, const WindowWorkspace* workspace) {
    std::vector<const TabGroup*> groups;
    std::set<Uuid> pinnedGroupIDs;
    // Pinned groups come first, and a workspace group with the same id is dropped, so that group
    // is not listed twice.
    if (record.profile.pinnedGroups)
        for (const auto& group : *record.profile.pinnedGroups) {
            groups.push_back(&group);
            pinnedGroupIDs.insert(group.id);
        }
    if (workspace && workspace->groups)
        for (const auto& group : *workspace->groups)
            if (!pinnedGroupIDs.contains(group.id)) groups.push_back(&group);
    std::set<Uuid> groupIDs;
    for (const auto* group : groups) groupIDs.insert(group->id);

    std::map<Uuid, std::vector<const SavedTab*>> members;
    std::vector<const SavedTab*> loose;
    for (const auto& tab : record.tabs) {
        if (tab.groupID) members[*tab.groupID].push_back(&tab);
        // A tab whose group is not known here counts as loose; otherwise it would have no row at
        // all.
        if (!tab.pinned && (!tab.groupID || !groupIDs.contains(*tab.groupID))) loose.push_back(&tab);
    }

    std::vector<const TabGroup*> carrying, placed;
    // Having saved tabs, not being pinned, puts a group above the new-tab row.
    for (const auto* group : groups) (group->savedTabs ? carrying : placed).push_back(group);

    // Candidates by id; the first of two with one id is the one found.
    std::map<Uuid, const TabGroup*> placedByID;
    std::map<Uuid, const SavedTab*> looseByID;
    std::vector<Uuid> candidates;
    for (const auto* group : placed) {
        placedByID.emplace(group->id, group);
        candidates.push_back(group->id);
    }
    for (const auto* tab : loose) {
        looseByID.emplace(tab->id, tab);
        candidates.push_back(tab->id);
    }
    // Saved order comes first, skipping ids that no longer match and repeats. With candidates A,
    // B, C, a saved order of B, X, B gives B, A, C.
    std::vector<Uuid> order;
    std::set<Uuid> ordered;
    if (workspace && workspace->sidebarOrder)
        for (const auto& id : *workspace->sidebarOrder)
            if ((placedByID.contains(id) || looseByID.contains(id)) && ordered.insert(id).second) order.push_back(id);
    for (const auto& id : candidates)
        if (!ordered.contains(id)) order.push_back(id);

    std::vector<Entry> result;
    auto append = [&result](std::vector<Entry> more) {
        result.insert(result.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    for (const auto* pin : rowPins(record))
        result.push_back(Entry{Entry::Kind::tab, pin, nullptr, pin->groupID});
    for (const auto* group : carrying) append(groupEntries(*group, members));
    // A default entry is the new-tab row.
    result.push_back(Entry{});
    for (const auto& id : order) {
        // A group wins over a loose tab with the same id. The lookup with at() cannot fail, since
        // order only holds ids found in one of the two maps.
        if (auto group = placedByID.find(id); group != placedByID.end()) append(groupEntries(*group->second, members));
        else {
            const SavedTab* tab = looseByID.at(id);
            result.push_back(Entry{Entry::Kind::tab, tab, nullptr, tab->groupID});
        }
    }
    return result;
}

bool isSelected(const WindowRecord& record, const ProfileRuntime* runtime, const Uuid& id) {
    if (!record.selectedTab) return false;
    if (id == *record.selectedTab) return true;
    if (!runtime) return false;
    // The selected tab may be open under an id of its own while the row carries the id of its pin
    // or group member, so the live tab is asked which it stands for. A tab that is absent from the
    // runtime, or null there, leaves the row unselected.
    auto found = runtime->tabs().find(*record.selectedTab);
    if (found == runtime->tabs().end() || !found->second) return false;
    const BrowserTab& live = *found->second;
    return live.pinnedShortcutID == id || live.groupMemberID == id;
}

double pinAreaHeight(int count, bool rowLayout) {
    if (count < 1) return 0;
    if (rowLayout) return 36.0 * std::min(count, 6) - 4;
    // Uses the same numbers as pinnedTabGridHeight, and a change to one alone makes the two
    // heights differ. Five pins take 2 rows of 3 columns: 38 * 2 - 6 = 70.
    const int columns = pinColumns(count);
    const int items = std::min(count, 15);
    const int rows = (items + columns - 1) / columns;
    return 38.0 * rows - 6;
}

// Zero or a negative count still gives one column, so callers can divide by the result.
int pinColumns(int count) { return count < 4 ? std::max(count, 1) : count == 4 ? 2 : 3; }

double tabListTopInset(bool pinAreaShown, bool hasRowPins) { return !pinAreaShown && hasRowPins ? 10 : 0; }

// The first source that exists wins, even if its text is empty; a pin's title counts only while
// the tab is pinned.
std::string rowTitle(const SavedTab& tab, const BrowserTab* live) {
    std::string title;
    if (live) title = live->displayTitle();
    else if (tab.pinned && tab.pinnedTitle) title = *tab.pinnedTitle;
    else if (tab.customTitle) title = *tab.customTitle;
    else title = tab.title;
    return tabRowShownTitle(title);
}

RowIcon siteIcon(const Profile& profile, const SavedTab& tab, const BrowserTab* live, const FaviconProvider* icons) {
    RowIcon icon;
    // A pin's glyph left on a tab that is no longer pinned is ignored in favour of the custom one.
    icon.glyph = tab.pinned && tab.pinnedIcon ? tab.pinnedIcon : tab.customIcon;
    icon.page = tab.page;
    if (live) icon.image = TabFavicons::iconOf(*live);
    // The cache is asked only when the live tab gave no image. With no home address, or one that
    // does not parse, the image stays empty and the glyph and page still stand.
    if (!icon.image && icons)
        if (const auto& address = tab.homeAddress())
            if (auto url = Url::parse(*address))
                icon.image = icons->cachedIcon(*url, profile.privateMode ? std::optional(profile.id) : std::nullopt);
    return icon;
}

}  // namespace mirl::ProfileSidebarPreview
