// The sidebar's view of a window: its rows, its pins and the operations of its drag and drop.

#include <algorithm>

#include "core/sidebar/PinnedTabLayout.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

namespace {

// The limit is written out as 15 in this text, while pinTab compares against pinGridLimit. A
// change to the limit has to reach both.
constexpr const char* fullGridMessage = "the pin grid holds up to 15 items. drag onto a pin to replace it.";

// Exactly "row" makes a row pin; no value or another string counts as a grid pin. Since
// gridPinnedTabs and rowPinnedTabs both filter with this test, a pin lands in one of the two lists
// and not in both.
bool isRowPin(const BrowserTab& tab) {
    return tab.pinPresentation.get() == std::optional<std::string>("row");
}

}  // namespace

// Gathers copies of the state the layout is built from, so that sidebarLayout can tell by
// comparison whether its cached result still holds. New input to the layout must be added here, or
// be followed by a reset of sidebarEntryCache, else old rows stay on show.
SidebarEntryCache::Key BrowserWindowState::sidebarEntryKey() const {
    SidebarEntryCache::Key key;
    const Uuid profileID = selectedProfileID.get();
    const Profile& stored = profileRecord(profileID);
    key.profileID = profileID;
    if (auto workspace = tabStrip.workspaces.find(profileID); workspace != tabStrip.workspaces.end()) {
        key.tabs = workspace->second.tabs;
        key.localGroups = workspace->second.groups;
        key.order = workspace->second.sidebarOrder;
    }
    key.pinnedGroups = stored.pinnedGroups;
    key.shortcuts = stored.pinShortcuts;
    if (auto* runtime = application.runtime(profileID)) key.runtimeRevision = runtime->tabsRevision();
    // The local name hides the member, hence this->split. Both ids go in, so swapping the two
    // sides also changes the key.
    if (const auto& split = this->split.browserSplit.get())
        key.split = std::vector<Uuid>{split->left, split->right};
    return key;
}

// Answers from the cache while the key is unchanged and otherwise rebuilds from the live tabs,
// groups, order and pins. A selected profile that no longer exists gives an empty layout and drops
// the cache.
SidebarLayout BrowserWindowState::sidebarLayout() const {
    if (!application.profile(selectedProfileID.get())) {
        sidebarEntryCache.reset();
        return {};
    }
    auto key = sidebarEntryKey();
    if (sidebarEntryCache && sidebarEntryCache->key == key)
        return {sidebarEntryCache->entries, sidebarEntryCache->layout};

    SidebarSources sources;
    auto live = tabs();
    sources.tabs.reserve(live.size());
    for (const auto& tab : live) sources.tabs.push_back(tab->savedTab());
    sources.groups = currentGroups();
    if (auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
        workspace != tabStrip.workspaces.end())
        sources.order = workspace->second.sidebarOrder;
    // The right tab of a split gets no row of its own, the same rule that isSidebarEntryShown
    // applies to a single entry.
    if (const auto& split = this->split.browserSplit.get()) sources.hiddenTab = split->right;
    for (const auto& pin : rowPinnedTabs()) sources.rowPins.push_back(pin->id);
    for (const auto& group : sources.groups) {
        // A collapsed group, or one without saved tabs, adds no pages. Skipping it before the map
        // lookup also keeps an empty list from being created for it.
        if (!group.savedTabs || group.collapsed) continue;
        auto& pages = sources.groupPages[group.id];
        for (const auto& page : groupPages(group, live)) {
            SidebarEntry entry;
            entry.id = page->id;
            entry.groupID = group.id;
            pages.push_back(entry);
        }
    }
    auto built = buildSidebarLayout(sources);
    // The key is moved but the entries and layout are copied, because built is still returned
    // below.
    sidebarEntryCache = SidebarEntryCache{std::move(key), built.entries, built.layout};
    return built;
}

bool BrowserWindowState::isSidebarEntryShown(const SidebarEntry& entry) const {
    const auto& split = this->split.browserSplit.get();
    return !split || entry.id != split->right;
}

// Turns the sidebar's entries into tabs in the order shown. An id with neither a live tab nor a
// preview behind it is dropped, so the result can be shorter than the id list.
std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::flattenedTabs() const {
    auto live = tabs();
    std::map<Uuid, std::shared_ptr<BrowserTab>> byID;
    std::vector<Uuid> liveIDs;
    for (const auto& tab : live) {
        byID[tab->id] = tab;
        liveIDs.push_back(tab->id);
    }
    // Members of pinned groups that this window has not opened show as their previews.
    for (const auto& [memberID, preview] : groupPreviews) byID.emplace(preview->id, preview);
    std::optional<Uuid> left, right;
    if (const auto& split = this->split.browserSplit.get()) {
        left = split->left;
        right = split->right;
    }
    std::vector<std::shared_ptr<BrowserTab>> out;
    for (const auto& id : flattenedTabIDs(sidebarLayout().entries, left, right, liveIDs))
        if (auto found = byID.find(id); found != byID.end()) out.push_back(found->second);
    return out;
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::pinnedTabs() const {
    std::vector<std::shared_ptr<BrowserTab>> out;
    for (const auto& tab : tabs())
        if (tab->pinned.get() && !tab->isDisposed.get()) out.push_back(tab);
    // Pin order is the order of the profile's shortcuts; pins without one follow.
    const auto shortcuts =
        profileRecord(selectedProfileID.get()).pinShortcuts.value_or(std::vector<SavedTab>{});
    // The rank is the position in the shortcut list; a pin with no shortcut, or with one not
    // listed, gets the list's size and sorts last. With shortcuts A, B and tabs X, B, A the ranks
    // are 2, 1, 0, giving A, B, X.
    auto rank = [&](const std::shared_ptr<BrowserTab>& tab) {
        if (tab->pinnedShortcutID)
            if (auto position = indexOf(shortcuts, *tab->pinnedShortcutID)) return *position;
        return shortcuts.size();
    };
    // The sort has to be stable: pins without a listed shortcut share one rank and keep the order
    // tabs() gave them.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return out;
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::gridPinnedTabs() const {
    auto out = pinnedTabs();
    std::erase_if(out, [](const auto& tab) { return isRowPin(*tab); });
    return out;
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::rowPinnedTabs() const {
    auto out = pinnedTabs();
    std::erase_if(out, [](const auto& tab) { return !isRowPin(*tab); });
    return out;
}

std::shared_ptr<BrowserTab> BrowserWindowState::pinReplacementTarget() const {
    auto grid = gridPinnedTabs();
    std::vector<Uuid> ids;
    for (const auto& tab : grid) ids.push_back(tab->id);
    // The mirl:: prefix is needed because the member of the same name hides the free function.
    auto target = mirl::pinReplacementTarget(ids, tabList.pinDropPreview.get(), tabList.draggedTabID.get());
    if (!target) return nullptr;
    for (const auto& tab : grid)
        if (tab->id == *target) return tab;
    return nullptr;
}

// Pins a tab to the grid or to a row, or moves an existing pin between the two. It returns false
// for a tab of another window or profile, a disposed tab or a full grid; only the full grid sets
// an error message.
bool BrowserWindowState::pinTab(BrowserTab& tab, bool inRow) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return false;
    bool alreadyInGrid = tab.pinned.get() && !isRowPin(tab);
    // Only a tab entering the grid is counted against the limit. A pin already there passes even
    // when the grid is full, while a row pin moving to the grid needs a free place.
    if (!inRow && !alreadyInGrid && gridPinnedTabs().size() >= pinGridLimit) {
        error = std::string(fullGridMessage);
        return false;
    }
    // A pin kept by the profile or a member of a closed group becomes the window's own tab
    // first, so the presentation lands on the tab the sidebar shows.
    auto live = tab.pinned.get() ? workspaceTab(tab) : liveTab(tab);
    // togglePinned runs only on an unpinned tab, since on a pin that is just changing its
    // presentation it would take the pin away.
    if (!live->pinned.get()) togglePinned(*live);
    if (inRow)
        live->pinPresentation = std::string("row");
    else
        live->pinPresentation = std::nullopt;
    updateSavedTab(*live);
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(live->profileID);
    objectWillChange.emit();
    return live->pinned.get();
}

// Reorders the profile's shortcuts, not the tabs; pinnedTabs derives its order from them. Both
// pins need a shortcut, and two tabs on the same shortcut are left alone.
void BrowserWindowState::movePin(BrowserTab& pin, BrowserTab& other, bool after) {
    if (pin.profileID != selectedProfileID.get() || other.profileID != selectedProfileID.get()) return;
    if (!pin.pinnedShortcutID || !other.pinnedShortcutID || *pin.pinnedShortcutID == *other.pinnedShortcutID)
        return;
    const Uuid moved = *pin.pinnedShortcutID, target = *other.pinnedShortcutID;
    updateProfile(pin.profileID, [&](Profile& p) {
        if (!p.pinShortcuts) return;
        auto list = *p.pinShortcuts;
        if (auto from = indexOf(list, moved)) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
        else return;
        // The target is looked up after the removal, which may have shifted it. Moving A after C
        // in A, B, C leaves B, C with C at 1, so A goes in at 2: B, C, A.
        auto at = indexOf(list, target);
        if (!at) return;  // a target without a shortcut leaves the order as it was
        // The moved record is read from the profile's list, which is still whole; the working copy
        // has already lost it.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(*at + (after ? 1 : 0)),
                    (*p.pinShortcuts)[*indexOf(*p.pinShortcuts, moved)]);
        p.pinShortcuts = std::move(list);
    });
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(pin.profileID);
    objectWillChange.emit();
    scheduleSave();
}

// Puts a tab into the grid place of another pin by unpinning that one, pinning the tab and then
// moving it to the old position. The tab must not be in the grid already.
bool BrowserWindowState::replacePin(BrowserTab& tab, BrowserTab& replaced) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return false;
    auto grid = gridPinnedTabs();
    auto at = std::find_if(grid.begin(), grid.end(), [&](const auto& t) { return t.get() == &replaced; });
    bool tabInGrid = std::any_of(grid.begin(), grid.end(), [&](const auto& t) { return t.get() == &tab; });
    if (at == grid.end() || tabInGrid || &tab == &replaced) return false;
    // The position is taken before the unpinning, after which the replaced pin is no longer in the
    // grid.
    const auto index = static_cast<std::size_t>(at - grid.begin());
    auto keep = shared(application, replaced);
    // Unpinning comes first so that a full grid has a free place when pinTab checks the limit.
    unpinTab(replaced);
    updateSavedTab(replaced);
    if (!pinTab(tab, false)) return false;
    auto others = gridPinnedTabs();
    std::erase_if(others, [&](const auto& t) { return t.get() == &tab; });
    if (others.empty()) return true;
    // With the new pin left out, the pin that followed the replaced one sits at its old index.
    // Replacing B by X in A, B, C gives index 1 and others A, C, so X goes before C. Replacing C
    // gives index 2, past the end, so X goes after B.
    if (index < others.size())
        movePin(tab, *others[index], false);
    else
        movePin(tab, *others.back(), true);
    return true;
}

// Makes the tab an ordinary one outside any group and places it beside the target in the sidebar
// order. A target that is not in the order puts the tab first.
void BrowserWindowState::dropTab(BrowserTab& tab, const Uuid& target, bool after) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return;
    if (tab.pinned.get()) {
        unpinTab(tab);
        updateSavedTab(tab);
    }
    moveTab(tab, std::nullopt);
    auto order = orderableIDs();
    // Taking the id out first keeps it from being listed twice and must precede the search, as
    // erasing would invalidate the iterator. Dropping A after C in A, B, C gives B, C and then B,
    // C, A.
    std::erase(order, tab.id);
    auto at = std::find(order.begin(), order.end(), target);
    if (at == order.end())
        at = order.begin();
    else if (after)
        ++at;
    order.insert(at, tab.id);
    if (auto workspace = tabStrip.workspaces.find(tab.profileID); workspace != tabStrip.workspaces.end())
        workspace->second.sidebarOrder = std::move(order);
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(tab.profileID);
    objectWillChange.emit();
    scheduleSave();
}

}  // namespace mirl
