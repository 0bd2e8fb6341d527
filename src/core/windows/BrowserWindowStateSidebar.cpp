// The sidebar's view of a window: its rows, its pins and the operations of its drag and drop.

#include <algorithm>

#include "core/sidebar/PinnedTabLayout.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

namespace {

constexpr const char* fullGridMessage = "the pin grid holds up to 15 items. drag onto a pin to replace it.";

bool isRowPin(const BrowserTab& tab) {
    return tab.pinPresentation.get() == std::optional<std::string>("row");
}

}  // namespace

SidebarLayout BrowserWindowState::sidebarLayout() const {
    auto workspace = workspaces.find(selectedProfileID.get());
    if (workspace == workspaces.end()) return buildSidebarLayout({}, currentGroups(), std::nullopt);
    std::optional<Uuid> hidden;
    if (browserSplit.get()) hidden = browserSplit.get()->right;
    return buildSidebarLayout(workspace->second.tabs, currentGroups(), workspace->second.sidebarOrder,
                              hidden);
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::flattenedTabs() const {
    auto live = tabs();
    std::map<Uuid, std::shared_ptr<BrowserTab>> byID;
    std::vector<Uuid> liveIDs;
    for (const auto& tab : live) {
        byID[tab->id] = tab;
        liveIDs.push_back(tab->id);
    }
    std::optional<Uuid> left, right;
    if (const auto& split = browserSplit.get()) {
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
        storedProfile(selectedProfileID.get()).pinShortcuts.value_or(std::vector<SavedTab>{});
    auto rank = [&](const std::shared_ptr<BrowserTab>& tab) {
        if (tab->pinnedShortcutID)
            if (auto position = indexOf(shortcuts, *tab->pinnedShortcutID)) return *position;
        return shortcuts.size();
    };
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
    auto target = mirl::pinReplacementTarget(ids, pinDropPreview.get(), draggedTabID.get());
    if (!target) return nullptr;
    for (const auto& tab : grid)
        if (tab->id == *target) return tab;
    return nullptr;
}

void BrowserWindowState::setDraggedTab(std::optional<Uuid> tabID) {
    draggedTabID = tabID;
    resetPinDropPreview();
}

void BrowserWindowState::resetPinDropPreview() {
    if (!draggedTabID.get() && pinDropPreview.get()) pinDropPreview = std::nullopt;
}

bool BrowserWindowState::pinTab(BrowserTab& tab, bool inRow) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return false;
    bool alreadyInGrid = tab.pinned.get() && !isRowPin(tab);
    if (!inRow && !alreadyInGrid && gridPinnedTabs().size() >= pinGridLimit) {
        error = std::string(fullGridMessage);
        return false;
    }
    if (inRow)
        tab.pinPresentation = std::string("row");
    else
        tab.pinPresentation = std::nullopt;
    if (!tab.pinned.get())
        togglePinned(tab);
    else
        updateSavedTab(tab);
    sidebarEntryCache.reset();
    objectWillChange.emit();
    return tab.pinned.get();
}

void BrowserWindowState::movePin(BrowserTab& pin, BrowserTab& other, bool after) {
    if (&pin == &other || !pin.pinned.get() || !other.pinned.get()) return;
    if (pin.profileID != selectedProfileID.get() || other.profileID != selectedProfileID.get()) return;
    moveTab(pin.id, other.id, after);
    if (!pin.pinnedShortcutID || !other.pinnedShortcutID) return;
    const Uuid moved = *pin.pinnedShortcutID, target = *other.pinnedShortcutID;
    updateProfile(pin.profileID, [&](Profile& p) {
        if (!p.pinShortcuts) return;
        auto& list = *p.pinShortcuts;
        auto from = indexOf(list, moved);
        if (!from || !indexOf(list, target)) return;
        SavedTab record = list[*from];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
        auto to = *indexOf(list, target) + (after ? 1 : 0);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), record);
    });
    scheduleSave();
}

bool BrowserWindowState::replacePin(BrowserTab& tab, BrowserTab& replaced) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return false;
    auto grid = gridPinnedTabs();
    auto at = std::find_if(grid.begin(), grid.end(), [&](const auto& t) { return t.get() == &replaced; });
    bool tabInGrid = std::any_of(grid.begin(), grid.end(), [&](const auto& t) { return t.get() == &tab; });
    if (at == grid.end() || tabInGrid || &tab == &replaced) return false;
    const auto index = static_cast<std::size_t>(at - grid.begin());
    auto keep = shared(*this, replaced);
    unpinTab(replaced);
    updateSavedTab(replaced);
    if (!pinTab(tab, false)) return false;
    auto others = gridPinnedTabs();
    std::erase_if(others, [&](const auto& t) { return t.get() == &tab; });
    if (others.empty()) return true;
    if (index < others.size())
        movePin(tab, *others[index], false);
    else
        movePin(tab, *others.back(), true);
    return true;
}

void BrowserWindowState::dropTab(BrowserTab& tab, const Uuid& target, bool after) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return;
    if (tab.pinned.get()) {
        unpinTab(tab);
        updateSavedTab(tab);
    }
    if (tab.groupID) moveTab(tab, std::nullopt);
    auto workspace = workspaces.find(tab.profileID);
    if (workspace == workspaces.end()) return;
    std::optional<Uuid> hidden;
    if (browserSplit.get()) hidden = browserSplit.get()->right;
    auto order =
        sidebarTopLevelOrder(workspace->second.tabs, currentGroups(), workspace->second.sidebarOrder, hidden);
    if (target == tab.id) return;
    std::erase(order, tab.id);
    auto at = std::find(order.begin(), order.end(), target);
    if (target == SidebarEntry::newTabID)
        at = order.begin();
    else if (at == order.end())
        return;
    else if (after)
        ++at;
    order.insert(at, tab.id);
    workspace->second.sidebarOrder = std::move(order);
    sidebarEntryCache.reset();
    objectWillChange.emit();
    scheduleSave();
}

void BrowserWindowState::selectSidebarTab(BrowserTab& tab, bool extend, bool toggle) {
    if (tab.isDisposed.get() || tab.windowID != id) return;
    if (toggle) {
        auto ids = selectedSidebarTabIDs.get();
        if (!ids.erase(tab.id)) ids.insert(tab.id);
        selectedSidebarTabIDs = ids;
        sidebarSelectionAnchor = tab.id;
        return;
    }
    if (extend && sidebarSelectionAnchor) {
        auto order = flattenedTabs();
        auto from = std::find_if(order.begin(), order.end(),
                                 [&](const auto& t) { return t->id == *sidebarSelectionAnchor; });
        auto to = std::find_if(order.begin(), order.end(), [&](const auto& t) { return t.get() == &tab; });
        if (from != order.end() && to != order.end()) {
            if (from > to) std::swap(from, to);
            std::set<Uuid> ids;
            for (auto it = from; it <= to; ++it) ids.insert((*it)->id);
            selectedSidebarTabIDs = ids;
            return;
        }
    }
    clearSidebarSelection();
    sidebarSelectionAnchor = tab.id;
    selectTab(tab);
}

void BrowserWindowState::clearSidebarSelection() {
    if (!selectedSidebarTabIDs.get().empty()) selectedSidebarTabIDs = std::set<Uuid>{};
    sidebarSelectionAnchor.reset();
}

}  // namespace mirl
