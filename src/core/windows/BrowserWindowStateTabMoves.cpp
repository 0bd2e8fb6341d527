// A window's tab operations that leave the tab's place: the pinned page of a pin (return to
// it, move it, pop a tab out of it), copies and moves of a tab to another profile or window,
// and the actions on the sidebar's multi-selection.

#include <algorithm>

#include "core/base/Text.h"
#include "core/tabs/ComparableAddress.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

// ---- pinned page ----

bool BrowserWindowState::hasLeftPinnedPage(const BrowserTab& tab) const {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get()) return false;
    if (!tab.pinned.get() || !contains(tab)) return false;
    if (!tab.url.get() || !tab.pinnedAddress) return false;
    return !isOnPinnedPage(tab.pinnedAddress, *tab.url.get());
}

void BrowserWindowState::openPinnedTab(BrowserTab& tab) {
    auto home = tab.pinned.get() ? workspaceTab(tab) : liveTab(tab);
    if (!home) return;
    selectTab(*home);
    std::optional<std::string> address = home->pinnedAddress;
    const Profile& stored = profileRecord(tab.profileID);
    if (!address && home->pinnedShortcutID && stored.pinShortcuts)
        if (auto position = indexOf(*stored.pinShortcuts, *home->pinnedShortcutID)) {
            const SavedTab& shortcut = (*stored.pinShortcuts)[*position];
            address = shortcut.homeAddress();
        }
    if (!address && tab.groupID && tab.groupMemberID && stored.pinnedGroups)
        for (const auto& group : *stored.pinnedGroups)
            if (group.id == *tab.groupID && group.savedTabs)
                for (const auto& member : *group.savedTabs)
                    if (member.id == *tab.groupMemberID) address = member.address;
    if (!address) return;
    if (auto url = Url::parse(*address)) home->load(*url, false);
}

void BrowserWindowState::pinCurrentPage(BrowserTab& tab) {
    if (!tab.pinned.get() || tab.isDisposed.get() || tab.page.get() != BrowserPage::web) return;
    auto address = tab.savedTab().address;
    if (!address) return;
    auto url = Url::parse(*address);
    // A pinned page never names a user or a password.
    if (!url || !isWebAddress(*url) || url->hasUserInfo()) return;
    tab.pinnedAddress = *address;
    updateSavedTab(tab);
    application.scheduleSave();
}

std::shared_ptr<BrowserTab> BrowserWindowState::popOutPinnedTab(BrowserTab& tab, bool force) {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get() ||
        !tab.pinned.get())
        return nullptr;
    if (!force && !hasLeftPinnedPage(tab)) return nullptr;
    auto popped = workspaceTab(tab);
    if (!popped) return nullptr;
    const std::optional<Uuid> pin = popped->pinnedShortcutID;
    popped->pinned = false;
    popped->pinnedShortcutID.reset();
    popped->pinnedTitle = std::nullopt;
    popped->pinnedIcon = std::nullopt;
    popped->pinPresentation = std::nullopt;
    popped->pinnedAddress.reset();
    updateSavedTab(*popped);
    // The pin stays in the pinned area: a tab of its own, at its pinned page, stands for it
    // (and is saved, so the pin also outlives a relaunch). It loads only when selected.
    if (pin) {
        bool shown = false;
        for (const auto& other : tabs())
            shown = shown ||
                    (other.get() != popped.get() && other->pinned.get() && other->pinnedShortcutID == pin);
        if (!shown) materialisePin(popped->profileID, *pin);
    }
    sidebarEntryCache.reset();
    if (auto* controller = controllerOf(application, popped->profileID))
        controller->didChangeTabProperties(WebExtensionController::pinnedProperty, *popped);
    tabStrip.arrangementChanged.emit(popped->profileID);
    objectWillChange.emit();
    return popped;
}

// ---- moving and copying ----

namespace {

// The page's back and forward list, which the saved record does not hold: a copy or a moved
// tab takes it along.
std::shared_ptr<SessionState> pageHistory(BrowserTab& tab) {
    std::shared_ptr<SessionState> history = tab.existingWebView() ? tab.existingWebView()->sessionState() : nullptr;
    return history ? history : tab.currentNavigation.sleepState;
}

}  // namespace

std::shared_ptr<BrowserTab> BrowserWindowState::openSavedTab(SavedTab saved, std::optional<Uuid> profileID,
                                                             std::shared_ptr<SessionState> history) {
    const Uuid target = profileID.value_or(selectedProfileID.get());
    if (target != selectedProfileID.get()) selectProfile(target, false);
    saved.id = Uuid::make();
    saved.groupMemberID.reset();
    bool keepsGroup = false;
    if (saved.groupID && target == selectedProfileID.get())
        for (const auto& group : currentGroups())
            if (group.id == *saved.groupID) keepsGroup = true;
    if (!keepsGroup) saved.groupID.reset();
    const std::optional<Uuid> groupID = saved.groupID;
    // The group operation below places the tab among its group.
    saved.groupID.reset();
    updateProfile(target, [&](Profile& p) { p.tabs.push_back(saved); });
    auto made = makeTab(saved, target);
    if (!made) return nullptr;
    if (groupID) moveTab(*made, groupID);
    if (history && saved.page == BrowserPage::web) {
        // The page wakes with its history when it is shown.
        made->currentNavigation.sleepState = std::move(history);
        made->sleeping = true;
    }
    selectTab(*made);
    scheduleSave();
    return made;
}

void BrowserWindowState::duplicateTab(BrowserTab& tab) {
    SavedTab copy = tab.savedTab();
    copy.pinned = false;
    copy.pinnedShortcutID.reset();
    openSavedTab(std::move(copy), std::nullopt, pageHistory(tab));
}

void BrowserWindowState::moveTabToProfile(BrowserTab& tab, const Uuid& profileID) {
    if (owner(tab) != this || tab.isDisposed.get() || profileID == tab.profileID) return;
    const auto& all = application.profiles.get();
    auto target = std::find_if(all.begin(), all.end(), [&](const Profile& p) { return p.id == profileID; });
    if (target == all.end()) return;
    // A private page never ends up in a regular profile's records.
    if (profileRecord(tab.profileID).privateMode && !target->privateMode) return;
    SavedTab copy = tab.savedTab();
    copy.pinnedShortcutID.reset();
    copy.groupID.reset();
    copy.groupMemberID.reset();
    if (tab.pinned.get()) unpinTab(tab);
    auto keep = shared(application, tab);
    openSavedTab(std::move(copy), profileID);
    requestCloseTab(tab);
    tabHover.dismiss();
}

void BrowserWindowState::openInNewWindow(BrowserTab& tab) {
    if (owner(tab) != this || tab.isDisposed.get()) return;
    auto* coordinator = application.coordinator;
    if (!coordinator) return;
    SavedTab copy = tab.savedTab();
    copy.groupID.reset();
    copy.groupMemberID.reset();
    auto keep = shared(application, tab);
    BrowserWindowState* opened = coordinator->newWindow(tab.profileID, std::nullopt, false);
    if (!opened) return;
    // The new window's own start tab makes way for the moved one.
    auto starters = opened->tabs();
    // The extensions see the tab leave this window and arrive in the new one: the next tab made
    // is the one that arrives.
    auto* controller = controllerOf(application, tab.profileID);
    if (controller) controller->willDetachTab(tab);
    auto moved = opened->openSavedTab(std::move(copy), std::nullopt, pageHistory(tab));
    for (const auto& starter : starters)
        if (moved && starter != moved && !starter->url.get() && !starter->pinned.get()) opened->closeTab(*starter);
    if (controller) controller->didAttachTab(moved.get(), tab);
    coordinator->showWindow(*opened);
    requestCloseTab(tab);
    tabHover.dismiss();
}

// ---- sidebar selection ----

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::selectedSidebarTabs(const BrowserTab& tab) const {
    if (owner(tab) != this || tab.isDisposed.get() || tab.profileID != selectedProfileID.get() || !contains(tab))
        return {};
    auto live = tabs();
    if (!tabList.selectedTabIDs.get().contains(tab.id)) {
        for (const auto& t : live)
            if (t.get() == &tab) return {t};
        return {};
    }
    std::vector<std::shared_ptr<BrowserTab>> out;
    for (const auto& t : flattenedTabs())
        if (tabList.selectedTabIDs.get().contains(t->id)) out.push_back(t);
    // Selected tabs the sidebar does not list (pins) keep the workspace order.
    for (const auto& t : live)
        if (tabList.selectedTabIDs.get().contains(t->id) && std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    return out;
}

bool BrowserWindowState::isPinnedLike(const BrowserTab& tab) const {
    if (tab.pinned.get()) return true;
    if (!tab.groupID) return false;
    const auto& groups = profileRecord(tab.profileID).pinnedGroups;
    return groups && std::any_of(groups->begin(), groups->end(),
                                 [&](const TabGroup& group) { return group.id == *tab.groupID; });
}

void BrowserWindowState::togglePinnedSelection(BrowserTab& tab) {
    auto chosen = selectedSidebarTabs(tab);
    if (chosen.empty()) return;
    const bool unpin = std::all_of(chosen.begin(), chosen.end(), [&](const auto& t) { return isPinnedLike(*t); });
    for (const auto& t : chosen) {
        if (unpin) {
            if (t->isDisposed.get() || owner(*t) != this || t->profileID != selectedProfileID.get()) continue;
            if (t->pinned.get())
                unpinTab(*t);
            else
                detachFromPinnedGroup(*t);
            updateSavedTab(*t);
            continue;
        }
        if (isPinnedLike(*t)) continue;
        auto own = liveTab(*t);
        if (!own) continue;
        if (!own->pinned.get()) togglePinned(*own);
        own->pinPresentation = std::string("row");
        updateSavedTab(*own);
        sidebarEntryCache.reset();
        tabStrip.arrangementChanged.emit(own->profileID);
        objectWillChange.emit();
    }
    tabList.selectedTabIDs = std::set<Uuid>{};
}

void BrowserWindowState::closeSelectedTabs(BrowserTab& tab) {
    auto chosen = selectedSidebarTabs(tab);
    for (const auto& t : chosen)
        if (contains(*t)) requestCloseTab(*t);
    tabList.selectedTabIDs = std::set<Uuid>{};
}

void BrowserWindowState::closeOtherTabs(const std::vector<std::shared_ptr<BrowserTab>>& keeping) {
    std::set<Uuid> kept;
    for (const auto& t : keeping) kept.insert(t->id);
    for (const auto& t : tabs())
        if (!kept.contains(t->id) && !t->pinned.get()) requestCloseTab(*t);
}

void BrowserWindowState::beginIconEdit(BrowserTab& tab) {
    if (tab.isDisposed.get() || owner(tab) != this || tab.profileID != selectedProfileID.get()) return;
    tabHover.dismiss();
    tabList.editingTabIconID = tab.id;
    if (tab.groupID) expandGroup(*tab.groupID, selectedProfileID.get());
}

}  // namespace mirl
