// What the user does with groups in a window's sidebar: the pages a group lists, the
// multi-selection, making and filling groups, drops on the tab list, and pinning and
// dissolving groups.

#include <algorithm>

#include "core/sites/FaviconProvider.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

namespace {

// The pointer refers into the vector passed in and is valid while that vector lives unchanged.
// Callers that go on using the result therefore keep currentGroups() in a local first, while those
// that pass the temporary just test for null.
const TabGroup* findGroup(const std::vector<TabGroup>& groups, const Uuid& id) {
    for (const auto& group : groups)
        if (group.id == id) return &group;
    return nullptr;
}

// Compares the title, custom title and address. A difference in another field of the entry does
// not make the preview stale.
bool previewIsStale(const BrowserTab& preview, const SavedTab& entry) {
    return preview.title.get() != entry.title || preview.customTitle.get() != entry.customTitle ||
           addressOf(preview.url.get()) != entry.address;
}

}  // namespace

// ---- group pages ----

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::groupPages(
    const TabGroup& group, const std::vector<std::shared_ptr<BrowserTab>>& memberTabs) const {
    std::vector<std::shared_ptr<BrowserTab>> pages;
    // A group without saved tabs belongs to the window and is simply its unpinned members, in the
    // order given. One with saved tabs is pinned, and its list follows the saved entries instead,
    // with one page for each entry whether or not a tab is open for it.
    if (!group.savedTabs) {
        for (const auto& tab : memberTabs)
            if (!tab->pinned.get() && tab->groupID == group.id) pages.push_back(tab);
        return pages;
    }
    std::map<Uuid, std::shared_ptr<BrowserTab>> liveMembers;
    // Keyed by member id, which equals the id of the saved entry the tab stands for. If two tabs
    // carry the same member id, emplace keeps the first.
    for (const auto& tab : memberTabs)
        if (tab->groupID == group.id && tab->groupMemberID) liveMembers.emplace(*tab->groupMemberID, tab);
    const Uuid profileID = selectedProfileID.get();
    const bool privateProfile = profileRecord(profileID).privateMode;
    // With entries A, B and C and a live tab for B alone, the result is a preview of A, the live B
    // and a preview of C.
    for (const auto& entry : *group.savedTabs) {
        if (auto live = liveMembers.find(entry.id); live != liveMembers.end()) {
            pages.push_back(live->second);
            continue;
        }
        // A cached preview is reused if it belongs to the selected profile and is not disposed;
        // otherwise a new one replaces it in the map below.
        if (auto preview = groupPreviews.find(entry.id); preview != groupPreviews.end() &&
                                                         preview->second->profileID == profileID &&
                                                         !preview->second->isDisposed.get()) {
            // The stale preview is still returned this time. The update is scheduled rather than
            // done in the middle of building the list.
            if (previewIsStale(*preview->second, entry)) schedulePreviewRefresh();
            pages.push_back(preview->second);
            continue;
        }
        SavedTab saved = entry;
        // The preview gets an id of its own, and groupMemberID keeps the link to the entry. The
        // cache is keyed by the entry's id, so the next call finds the same preview and the row
        // keeps its identity.
        saved.id = Uuid::make();
        saved.groupID = group.id;
        saved.groupMemberID = entry.id;
        auto& environment = application.environment();
        auto preview =
            BrowserTab::make(saved, profileID, tabHost(), environment.clock, environment.mainQueue);
        if (entry.address)
            if (auto url = Url::parse(*entry.address); url)
                if (auto* icons = application.siteIcons(); icons && TabFavicons::of(*preview))
                    TabFavicons::of(*preview)->icon =
                        icons->cachedIcon(*url, privateProfile ? std::optional(profileID) : std::nullopt);
        groupPreviews[entry.id] = preview;
        pages.push_back(preview);
    }
    return pages;
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::groupPages(const TabGroup& group) const {
    if (!application.profile(selectedProfileID.get())) return {};
    return groupPages(group, tabs());
}

// ---- multi-selection ----

bool BrowserWindowState::qualifiesForSelection(const BrowserTab& tab) const {
    // Keeps the multi-selection within one window and one profile. The selection, move and unpin
    // actions refuse a tab that fails this test.
    return !tab.isDisposed.get() && owner(tab) == this && tab.profileID == selectedProfileID.get();
}

void BrowserWindowState::selectSidebarTab(BrowserTab& tab, bool extend, bool toggle) {
    if (!qualifiesForSelection(tab)) return;
    if (extend) {
        // The range runs over pins first and then the flattened list, so it can span both.
        std::vector<Uuid> order;
        for (const auto& pin : pinnedTabs()) order.push_back(pin->id);
        for (const auto& t : flattenedTabs()) order.push_back(t->id);
        std::optional<Uuid> anchor = tabList.selectionAnchor;
        if (!anchor)
            if (auto selected = selectedTab()) anchor = selected->id;
        if (anchor) {
            auto from = std::find(order.begin(), order.end(), *anchor);
            auto to = std::find(order.begin(), order.end(), tab.id);
            if (from != order.end() && to != order.end()) {
                // Lets a range be drawn upwards. With the order A, B, C, D, the anchor at C and a
                // click on A, the swap gives A to C, and to + 1 makes the end inclusive: A, B and
                // C are selected. The anchor is not moved, so the next extension starts from C
                // again.
                if (from > to) std::swap(from, to);
                std::set<Uuid> ids(from, to + 1);
                if (toggle)
                    ids.insert(tabList.selectedTabIDs.get().begin(), tabList.selectedTabIDs.get().end());
                tabList.selectedTabIDs = ids;
                return;
            }
        }
    }
    // Also reached by an extending click whose anchor is missing or not in the order. Without
    // toggle as well, it ends as a plain click.
    if (toggle) {
        auto ids = tabList.selectedTabIDs.get();
        // The first toggle starts from the tab already showing: with A selected, toggling B gives
        // A and B, while toggling A itself leaves the set empty.
        if (ids.empty())
            if (auto selected = selectedTab()) ids.insert(selected->id);
        // erase returns 0 when the id was absent, and that is the case in which it is added.
        if (!ids.erase(tab.id)) ids.insert(tab.id);
        tabList.selectedTabIDs = ids;
        tabList.selectionAnchor = tab.id;
        return;
    }
    tabList.selectedTabIDs = std::set<Uuid>{};
    tabList.selectionAnchor = tab.id;
    selectTab(tab);
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::selectedSidebarTabs(BrowserTab* tab) const {
    const auto& selected = tabList.selectedTabIDs.get();
    if (tab) {
        if (!qualifiesForSelection(*tab)) return {};
        // An action on a tab outside the selection applies to that tab alone and leaves the
        // selection out of it. A null tab asks for the whole selection.
        if (!selected.count(tab->id)) {
            if (auto handle = shared(application, *tab)) return {handle};
            return {};
        }
    }
    // A tab can turn up in several of these sources. The kept set lets its first appearance
    // through, so the result runs pins first, then the flattened list, then other tabs, then
    // previews of group pages that have no tab.
    std::vector<std::shared_ptr<BrowserTab>> candidates = pinnedTabs();
    for (auto& t : flattenedTabs()) candidates.push_back(std::move(t));
    for (auto& t : tabs()) candidates.push_back(std::move(t));
    for (const auto& [memberID, preview] : groupPreviews) candidates.push_back(preview);
    std::vector<std::shared_ptr<BrowserTab>> out;
    std::set<Uuid> kept;
    for (const auto& candidate : candidates)
        if (candidate->profileID == selectedProfileID.get() && !candidate->isDisposed.get() &&
            selected.count(candidate->id) && kept.insert(candidate->id).second)
            out.push_back(candidate);
    return out;
}

// Turns a sidebar row into the tab this window can move. The result may be null, and callers then
// skip that row.
std::shared_ptr<BrowserTab> BrowserWindowState::ownTab(BrowserTab& tab) {
    return tab.pinned.get() ? workspaceTab(tab) : liveTab(tab);
}

// ---- making, filling and renaming groups ----

void BrowserWindowState::groupSelectedTabs(BrowserTab* tab) {
    // Without a workspace there is nowhere to keep a group: leave the tabs, their pins and the
    // selection as they are.
    if (tabStrip.workspaces.find(selectedProfileID.get()) == tabStrip.workspaces.end()) return;
    // Gathered before the group is made, so an empty choice leaves no empty group behind. The
    // shared pointers keep the tabs alive through the moves.
    auto chosen = selectedSidebarTabs(tab);
    if (chosen.empty()) return;
    Uuid group = createGroup();
    for (const auto& candidate : chosen) {
        // Tested again for each tab because the list was gathered before the earlier tabs were
        // moved.
        if (candidate->isDisposed.get()) continue;
        auto own = ownTab(*candidate);
        if (!own) continue;
        if (own->pinned.get()) unpinTab(*own);
        moveTab(*own, group);
    }
    tabList.selectedTabIDs = std::set<Uuid>{};
    // Puts the new group's name into editing, as beginRenamingGroup does.
    tabList.editingGroupID = group;
}

void BrowserWindowState::moveSelectedTabs(BrowserTab& tab, std::optional<Uuid> groupID) {
    if (!qualifiesForSelection(tab)) return;
    // A group that no longer exists is refused before a pin is undone. An empty groupID passes,
    // and moveTab receives it as no group.
    if (groupID && !findGroup(currentGroups(), *groupID)) return;
    for (const auto& candidate : selectedSidebarTabs(&tab)) {
        if (candidate->isDisposed.get()) continue;
        auto own = ownTab(*candidate);
        if (!own) continue;
        if (own->pinned.get()) unpinTab(*own);
        moveTab(*own, groupID);
    }
    tabList.selectedTabIDs = std::set<Uuid>{};
}

void BrowserWindowState::beginRenamingGroup(const Uuid& groupID) {
    if (findGroup(currentGroups(), groupID)) tabList.editingGroupID = groupID;
}

// An empty name falls back to the untitled name, so a group is not left with a blank label.
void BrowserWindowState::renameGroup(const Uuid& groupID, const std::string& name) {
    updateGroup(groupID, std::nullopt,
                [&](TabGroup& group) { group.name = name.empty() ? untitledGroupName : name; });
}

void BrowserWindowState::toggleGroupCollapsed(const Uuid& groupID) {
    updateGroup(groupID, std::nullopt, [](TabGroup& group) { group.collapsed = !group.collapsed; });
}

void BrowserWindowState::unpin(BrowserTab& tab) {
    if (!qualifiesForSelection(tab)) return;
    // An unpinned tab may still be held by a pinned group, so the other branch detaches it from
    // there. Its saved record is updated in both cases.
    if (tab.pinned.get())
        unpinTab(tab);
    else
        detachFromPinnedGroup(tab);
    updateSavedTab(tab);
}

// ---- drops on the tab list ----

std::vector<Uuid> BrowserWindowState::orderableIDs() const {
    // Collects what the window can order for itself: its own groups and loose unpinned tabs, in
    // layout order. Pinned groups are left out because the profile holds their order, and tabs
    // inside a group because they move with it. A layout of pinned group P, window group G and
    // loose tab T gives G, T.
    std::vector<Uuid> out;
    auto groups = currentGroups();
    std::map<Uuid, bool> windowGroup;
    for (const auto& group : groups) windowGroup.emplace(group.id, !group.savedTabs.has_value());
    std::map<Uuid, std::shared_ptr<BrowserTab>> live;
    for (const auto& tab : tabs()) live.emplace(tab->id, tab);
    for (const auto& entry : sidebarLayout().entries) {
        if (entry.kind == SidebarEntry::Kind::group) {
            if (auto found = windowGroup.find(entry.id); found != windowGroup.end() && found->second)
                out.push_back(entry.id);
        } else if (entry.kind == SidebarEntry::Kind::tab) {
            auto found = live.find(entry.id);
            if (found != live.end() && !found->second->pinned.get() && !found->second->groupID)
                out.push_back(entry.id);
        }
    }
    return out;
}

void BrowserWindowState::dropFolder(const Uuid& groupID, const TabDropPosition& position) {
    // Also protects the reordering below, which removes the dragged id and then looks for the
    // target; were they the same, the target would be gone.
    if (groupID == position.target) return;
    auto groups = currentGroups();
    const TabGroup* dragged = findGroup(groups, groupID);
    if (!dragged) return;
    // Pinned groups are ordered in the profile's list, so the target must be pinned too. A drop
    // beside a window group or a tab is ignored.
    if (dragged->savedTabs) {
        const TabGroup* target = findGroup(groups, position.target);
        if (!target || !target->savedTabs) return;
        application.updateProfile(selectedProfileID.get(), [&](Profile& p) {
            if (!p.pinnedGroups) return;
            auto& list = *p.pinnedGroups;
            auto from = std::find_if(list.begin(), list.end(), [&](const TabGroup& g) { return g.id == groupID; });
            if (from == list.end()) return;
            TabGroup moved = *from;
            // Works on a copy and assigns it last, so an early return leaves the profile's list
            // whole. Finding the target after the removal gives the right index: dragging A after
            // C in A, B, C leaves B, C, finds C at 1 and inserts at 2, giving B, C, A.
            auto shortened = list;
            shortened.erase(shortened.begin() + (from - list.begin()));
            auto to = std::find_if(shortened.begin(), shortened.end(),
                                   [&](const TabGroup& g) { return g.id == position.target; });
            if (to == shortened.end()) return;
            shortened.insert(to + (position.after ? 1 : 0), moved);
            list = std::move(shortened);
        });
        tabStrip.arrangementChanged.emit(selectedProfileID.get());
        objectWillChange.emit();
        scheduleSave();
        return;
    }
    auto order = orderableIDs();
    auto from = std::find(order.begin(), order.end(), groupID);
    // Both ids must be present before one is erased, so the search for the target below cannot
    // fail.
    if (from == order.end() || std::find(order.begin(), order.end(), position.target) == order.end()) return;
    order.erase(from);
    auto to = std::find(order.begin(), order.end(), position.target);
    order.insert(to + (position.after ? 1 : 0), groupID);
    if (auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
        workspace != tabStrip.workspaces.end()) {
        // Stores the complete current order, not just the move, so the workspace holds a full list
        // even if it had none before.
        workspace->second.sidebarOrder = std::move(order);
        sidebarEntryCache.reset();
    }
    tabStrip.arrangementChanged.emit(selectedProfileID.get());
    objectWillChange.emit();
    scheduleSave();
}

void BrowserWindowState::dropTab(BrowserTab& tab, const Uuid& groupID, BrowserTab* anchor, bool after) {
    auto groups = currentGroups();
    const TabGroup* target = findGroup(groups, groupID);
    if (!target) return;
    // The anchor has to be a member of the target group already, or there is no place beside it.
    if (anchor && anchor->groupID != groupID) return;
    const bool pinnedGroup = target->savedTabs.has_value();
    // Joining the group comes first, since the tests below depend on the member id the tab has
    // afterwards. pinnedGroup is read beforehand.
    moveTab(tab, groupID);
    bool placeBeside = true;
    if (pinnedGroup) {
        if (!tab.groupMemberID) {
            placeBeside = true;
        } else if (!anchor) {
            // With no anchor there is no position to honour, and the tab stays where moveTab put
            // it.
            placeBeside = false;
        } else if (anchor->groupMemberID && anchor->groupMemberID != tab.groupMemberID) {
            // A pinned group shows its pages in the order of its saved entries, so the entry is
            // moved rather than the tab. Dropping A before C in A, B, C leaves B, C, finds C at 1
            // and gives B, A, C. The list is a copy, so a missing entry changes nothing.
            const Uuid moved = *tab.groupMemberID, beside = *anchor->groupMemberID;
            updateGroup(groupID, std::nullopt, [&](TabGroup& group) {
                if (!group.savedTabs) return;
                auto list = *group.savedTabs;
                auto from = indexOf(list, moved);
                if (!from) return;
                SavedTab entry = list[*from];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
                auto to = indexOf(list, beside);
                if (!to) return;
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(*to + (after ? 1 : 0)), entry);
                group.savedTabs = std::move(list);
            });
            sidebarEntryCache.reset();
            scheduleSave();
            return;
        }
    }
    if (placeBeside && anchor && anchor != &tab) moveTab(tab.id, anchor->id, after);
    sidebarEntryCache.reset();
    scheduleSave();
}

void BrowserWindowState::dropTab(BrowserTab& tab, const TabDropPosition& position) {
    // A row with a member id may be a preview standing in for a page of a pinned group, so it is
    // resolved through liveTab before it is moved.
    auto moved = tab.groupMemberID ? liveTab(tab) : shared(application, tab);
    if (!moved) return;
    dropTab(*moved, position.target, position.after);
}

// ---- pinning and dissolving groups ----

void BrowserWindowState::toggleGroupPinned(const Uuid& groupID) {
    auto groups = currentGroups();
    const TabGroup* found = findGroup(groups, groupID);
    if (!found) return;
    // A copy, because the group is changed here and then stored in a different list from the one
    // it came from.
    TabGroup group = *found;
    const Uuid profileID = selectedProfileID.get();
    auto* runtime = application.runtime(profileID);

    // Unpinning moves the group from the profile to the windows. The saved entries must be turned
    // into tabs before the list is removed, since for a page with no tab they are the remaining
    // record.
    if (group.savedTabs) {
        // Members with no tab in this window open here first, so unpinning never loses a page
        // that only the group remembered.
        std::set<Uuid> openMembers;
        for (const auto& tab : tabs())
            if (tab->groupID == groupID && tab->groupMemberID) openMembers.insert(*tab->groupMemberID);
        for (const auto& entry : *group.savedTabs) {
            if (openMembers.count(entry.id)) continue;
            SavedTab copy = entry;
            // The tab gets a new id, while groupMemberID names the entry it came from. The saved
            // record is added to the profile before the tab is made from it.
            copy.id = Uuid::make();
            copy.groupID = groupID;
            copy.groupMemberID = entry.id;
            copy.pinned = false;
            updateProfile(profileID, [&](Profile& p) { p.tabs.push_back(copy); });
            makeTab(copy, profileID);
        }
        application.updateProfile(profileID, [&](Profile& p) {
            if (p.pinnedGroups)
                std::erase_if(*p.pinnedGroups, [&](const TabGroup& g) { return g.id == groupID; });
        });
        group.savedTabs.reset();
        // The subscript creates the workspace if this window has none, so the loop below finds a
        // place here to keep the group.
        tabStrip.workspaces[profileID];
        // The profile's pinned group was shared between windows, so each window with a workspace
        // for the profile gets its own copy. The findGroup test prevents a duplicate.
        for (auto* window : allWindows(application, *this)) {
            if (auto workspace = window->tabStrip.workspaces.find(profileID);
                workspace != window->tabStrip.workspaces.end()) {
                auto& list = workspace->second.groups;
                if (!list) list.emplace();
                if (!findGroup(*list, groupID)) list->push_back(group);
            }
            if (runtime) {
                // Collected first so that the runtime's tabs are not being walked while the
                // members' records are updated.
                std::vector<std::shared_ptr<BrowserTab>> members;
                for (const auto& [tabID, tab] : runtime->tabs())
                    if (tab->windowID == window->id && tab->groupID == groupID) members.push_back(tab);
                for (const auto& tab : members) {
                    // groupID is kept, so the tabs remain in the group as ordinary members without
                    // a saved entry or a pinned address.
                    tab->groupMemberID.reset();
                    tab->pinnedAddress.reset();
                    window->updateSavedTab(*tab);
                }
            }
            for (auto it = window->groupPreviews.begin(); it != window->groupPreviews.end();) {
                // Previews stood for saved entries that no longer exist. Each is disposed before
                // it is dropped, and erase supplies the next valid iterator.
                if (it->second->groupID == groupID) {
                    it->second->dispose();
                    it = window->groupPreviews.erase(it);
                } else {
                    ++it;
                }
            }
            window->sidebarEntryCache.reset();
            window->tabStrip.arrangementChanged.emit(profileID);
            window->objectWillChange.emit();
        }
    } else {
        std::vector<SavedTab> entries;
        std::vector<std::shared_ptr<BrowserTab>> members;
        for (const auto& tab : unpinnedTabs()) {
            if (tab->groupID != groupID) continue;
            // One new id serves as the tab's member id and the entry's id, and that match is how
            // groupPages later finds the live tab for the entry. The entry's own groupMemberID is
            // cleared, as it is the thing referred to.
            tab->groupMemberID = Uuid::make();
            tab->pinnedAddress = addressOf(tab->url.get());
            SavedTab entry = tab->savedTab();
            entry.id = *tab->groupMemberID;
            entry.groupMemberID.reset();
            entries.push_back(entry);
            members.push_back(tab);
        }
        group.savedTabs = std::move(entries);
        // Removed from the window's list as it joins the profile's, so the group is not held in
        // both.
        if (auto workspace = tabStrip.workspaces.find(profileID);
            workspace != tabStrip.workspaces.end() && workspace->second.groups)
            std::erase_if(*workspace->second.groups, [&](const TabGroup& g) { return g.id == groupID; });
        application.updateProfile(profileID, [&](Profile& p) {
            if (!p.pinnedGroups) p.pinnedGroups.emplace();
            p.pinnedGroups->push_back(group);
        });
        for (const auto& tab : members) updateSavedTab(*tab);
    }
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(profileID);
    objectWillChange.emit();
    scheduleSave();
}

void BrowserWindowState::ungroup(const Uuid& groupID) {
    auto groups = currentGroups();
    // A pinned group is first turned into a window group, which opens its remembered pages as
    // tabs; dissolving it then keeps those pages. The pointer refers to the local copy, so the
    // change does not disturb it.
    if (const TabGroup* group = findGroup(groups, groupID); group && group->savedTabs)
        toggleGroupPinned(groupID);
    for (const auto& tab : unpinnedTabs()) {
        if (tab->groupID != groupID) continue;
        // The tabs stay open and lose just their tie to the group.
        tab->groupID.reset();
        tab->groupMemberID.reset();
        updateSavedTab(*tab);
    }
    auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
    if (workspace == tabStrip.workspaces.end()) return;
    if (workspace->second.groups)
        std::erase_if(*workspace->second.groups, [&](const TabGroup& g) { return g.id == groupID; });
    // The group's id is taken out of the saved order too, so no entry is left pointing at a group
    // that is gone.
    if (workspace->second.sidebarOrder) std::erase(*workspace->second.sidebarOrder, groupID);
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(selectedProfileID.get());
    objectWillChange.emit();
    scheduleSave();
}

}  // namespace mirl
