// The tab operations of a window: selection, opening, closing and reopening, records and order.

#include <algorithm>

#include "core/base/Clock.h"
#include "core/base/Text.h"
#include "core/model/VisitRecording.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/web/PointerLockOffer.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

// ---- selection and opening ----

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::tabs() const {
    // Follows the order of the saved records, not of the runtime, and skips a record that has no
    // live tab. The list can thus be shorter than the workspace's own, and is empty when the
    // selected profile has no runtime or no workspace.
    std::vector<std::shared_ptr<BrowserTab>> out;
    auto runtime = application.runtimes().find(selectedProfileID.get());
    auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
    if (runtime == application.runtimes().end() || workspace == tabStrip.workspaces.end()) return out;
    for (const auto& saved : workspace->second.tabs)
        if (auto tab = runtime->second->tab(saved.id)) out.push_back(std::move(tab));
    return out;
}

// Null when the workspace is missing, nothing is selected, or the selected tab is already
// disposed. Callers test for null before use.
std::shared_ptr<BrowserTab> BrowserWindowState::selectedTab() const {
    auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
    if (workspace == tabStrip.workspaces.end() || !workspace->second.selectedTab) return nullptr;
    auto tab = liveTab(selectedProfileID.get(), *workspace->second.selectedTab);
    return tab && !tab->isDisposed.get() ? tab : nullptr;
}

// The one path by which the selection moves: opening, closing, restoring and stepping through tabs
// all end here. State tied to the tab being left is cleared first, then the profile record
// changes, and only then are the tab, the split and the extension controller told.
void BrowserWindowState::selectTab(BrowserTab& tab) {
    // Holds a reference for the whole call, since the steps below run code that could drop the
    // last other one.
    auto keep = shared(application, tab);
    auto current = selectedTab();
    if (current.get() != &tab && feedback.notice.get() &&
        feedback.notice.get()->kind == BrowserNotice::Kind::popupBlocked)
        feedback.dismiss();
    if (current) current->clearHoveredLink();
    tab.clearHoveredLink();

    // Redirects at most to a different object. If the lookup yields this same tab or nothing, the
    // call ends without a selection, which also keeps the recursion from looping.
    if (!workspaceHolds(tab.profileID, tab.id) && (tab.groupMemberID || tab.pinnedShortcutID)) {
        // A group member shown from elsewhere or a pin preview: select this window's own tab.
        auto own = tab.groupMemberID ? liveTab(tab) : workspaceTab(tab);
        if (own && own.get() != &tab) selectTab(*own);
        return;
    }

    if (auto offer = pointerLock.offer.get(); offer && offer->tabID != tab.id) pointerLock.clear();
    // Compared by id. Selecting the tab that is already current, as closeTab may do at its end,
    // leaves the side chat and any password fill untouched.
    if (!current || current->id != tab.id) {
        sideChat.cancelOpening();
        if (auto* tabPasswords = current ? TabPasswords::of(*current) : nullptr) tabPasswords->approvedFill.reset();
        passwordFill.cancel(true);
    }

    // Looked up in the profile of the tab being selected, while `current` belongs to the profile
    // on show. The two differ when the tab comes from another profile.
    std::shared_ptr<BrowserTab> previous;
    if (auto workspace = tabStrip.workspaces.find(tab.profileID);
        workspace != tabStrip.workspaces.end() && workspace->second.selectedTab)
        if (auto* runtime = application.runtime(tab.profileID))
            previous = runtime->tab(*workspace->second.selectedTab);
    // Stamps the tabs being left, before the selection moves.
    if (!previous || previous->id != tab.id) split.touchTabs(application.environment().clock.now());
    // The preview has to be captured here, while the tab being left is still the selected one.
    if (previous && previous->id != tab.id)
        if (auto* previews = application.previewCache()) previews->capture(*previous);

    // Most recent last, each id once: with [A, B, C], selecting A gives [B, C, A]. closeTab reads
    // this list from the back to find a successor.
    auto& recent = tabStrip.recentTabIDs[tab.profileID];
    std::erase(recent, tab.id);
    recent.push_back(tab.id);
    updateProfile(tab.profileID, [&](Profile& p) { p.selectedTab = tab.id; });
    if (tab.groupID) expandGroup(*tab.groupID, tab.profileID);
    tab.activate();
    split.activateTabs();
    if (auto* controller = controllerOf(application, tab.profileID))
        controller->didActivateTab(tab, previous.get());
    scheduleSave();
}

std::shared_ptr<BrowserTab> BrowserWindowState::openTab() { return openTab(std::nullopt); }

std::shared_ptr<BrowserTab> BrowserWindowState::openTab(
    std::optional<Url> url, std::optional<Uuid> profileID, bool showsOmnibar,
    std::shared_ptr<const WebPageConfiguration> configuration, bool activate, bool loadsNow) {
    Uuid target = profileID.value_or(selectedProfileID.get());
    // The profile switches before anything is opened, so the reuse check below and the final
    // selection already work on the target profile.
    if (activate && target != selectedProfileID.get()) selectProfile(target, false);
    auto newTab = newTabAddress(application.preferences().customNewTabURL);

    // Reuse applies only to a bare "new tab" request in the profile on show. An address, a
    // configuration, a background tab or a hidden omnibar each force a new tab.
    if (!url && !configuration && showsOmnibar && activate && target == selectedProfileID.get()) {
        std::shared_ptr<BrowserTab> reused;
        auto open = tabs();
        // Two passes in order of preference: first an unpinned web tab already at the custom
        // new-tab address, then one that is settled without a custom address to match.
        if (newTab)
            for (const auto& tab : open)
                if (!tab->pinned.get() && tab->page.get() == BrowserPage::web && tab->url.get() == newTab) {
                    reused = tab;
                    break;
                }
        if (!reused)
            for (const auto& tab : open)
                if (tab->isSettledOnURL()) {
                    reused = tab;
                    break;
                }
        if (reused) {
            selectTab(*reused);
            if (!omnibar.visible.get()) showOmnibar(false, "");
            return reused;
        }
    }

    // An internal URL becomes a page with its title, while another URL is stored as an address.
    // The custom new-tab address fills in only when no configuration was passed.
    SavedTab record;
    if (!url) {
        if (newTab && !configuration) record.address = newTab->absoluteString();
    } else if (auto page = browserPageFromInternalURL(*url)) {
        record.page = *page;
        record.title = title(*page);
        if (*page == BrowserPage::web && newTab && !configuration) record.address = newTab->absoluteString();
    } else {
        record.address = url->absoluteString();
    }

    // The live tab is made before its record is inserted, so code that reacts to the profile
    // update can already find it through tabs().
    auto tab = makeTab(record, target, configuration);
    bool atTop = application.preferences().effectiveNewTabsAtTop();
    updateProfile(target, [&](Profile& p) {
        if (atTop)
            p.tabs.insert(p.tabs.begin(), record);
        else
            p.tabs.push_back(record);
    });
    // The sidebar keeps its own order only once one has been set. The id is erased before the
    // insert so that it is listed once, even if the update above already added it.
    if (atTop)
        if (auto& order = tabStrip.workspaces[target].sidebarOrder) {
            std::erase(*order, record.id);
            order->insert(order->begin(), record.id);
        }
    if (activate) selectTab(*tab);
    // Selection comes first and may already have loaded the tab, hence the `loaded` test. With
    // loadsNow false the address is only held. An address that does not parse leaves the tab
    // without a load, and the omnibar stays closed in that case too.
    if (record.address && !tab->loaded) {
        if (auto address = Url::parse(*record.address)) {
            if (loadsNow)
                tab->load(*address, false);
            else
                tab->holdAddress(*address);
        }
    } else if (showsOmnibar) {
        showOmnibar(false, "");
    }
    scheduleSave();
    return tab;
}

void BrowserWindowState::openPage(BrowserPage page) {
    if (page == BrowserPage::ask && !application.preferences().effectiveAiFeaturesEnabled()) return;
    // Settings pages never become tabs here: the coordinator shows them, and without a coordinator
    // the request is dropped.
    if (const auto pane = settingsSection(page)) {
        if (application.coordinator) application.coordinator->showSettings(*this, *pane);
        return;
    }
    // A built-in page is open at most once per call path: an existing tab of the selected profile
    // is selected before a new one is made.
    for (const auto& tab : tabs())
        if (tab->page.get() == page) {
            selectTab(*tab);
            return;
        }
    SavedTab record;
    record.title = title(page);
    record.page = page;
    // Built-in pages always go last, whatever the new-tab position.
    updateProfile(selectedProfileID.get(), [&](Profile& p) { p.tabs.push_back(record); });
    auto tab = makeTab(record, selectedProfileID.get());
    selectTab(*tab);
}

void BrowserWindowState::requestCloseTab(BrowserTab& tab) {
    if (tab.isDisposed.get()) return;
    if (!workspaceHolds(tab.profileID, tab.id)) return;
    // A second request while the page is still deciding is ignored. closeTab clears the flag when
    // it runs.
    if (tab.closeRequested) return;
    // Only a live, awake web page can be asked. Built-in pages, sleeping tabs and tabs without a
    // web view close at once.
    if (tab.page.get() == BrowserPage::web && tab.existingWebView() && !tab.sleeping.get()) {
        // The page may ask the user to stay; when it lets go, the tab closes itself.
        tab.closeRequested = true;
        tab.existingWebView()->tryClose();
        return;
    }
    closeTab(tab);
}

// ---- closing and reopening ----

void BrowserWindowState::closeTab(BrowserTab& tab) {
    if (!contains(tab)) return;
    // The runtime's reference goes during the close; this one keeps the tab until the end.
    auto keep = shared(application, tab);
    // Copied up front because the ids are needed in the callbacks and lookups after the tab is
    // disposed.
    const Uuid profileID = tab.profileID, tabID = tab.id;

    tab.closeRequested = false;
    // Taken out and cleared before use, so a nested or later close cannot act on the same return
    // twice. The explicit reset empties the field whatever the move left behind.
    auto pendingReturn = std::move(tab.pendingOpenerReturn);
    tab.pendingOpenerReturn.reset();
    auto confirmedNavigation = tab.currentNavigation.confirmedOpenerCloseID;
    tab.currentNavigation.confirmedOpenerCloseID.reset();
    BrowserTab* opener = nullptr;
    if (pendingReturn) {
        opener = BrowserTab::returnTarget(*pendingReturn, tab);
        if (!opener) {
            // The opener moved on or closed: its page comes back inside this tab instead.
            tab.approveOpenerRestore(confirmedNavigation);
            tab.restoreOpenerHistory(pendingReturn, 0);
            return;
        }
    }
    std::shared_ptr<BrowserTab> keepOpener = opener ? shared(application, *opener) : nullptr;

    // These facts are read before anything is removed. The count of 1 still includes this tab, so
    // it means that the popup will have none left.
    const bool wasSelected = selectedTab().get() == &tab;
    const bool closeWindowAfterwards = opener && isPopupWindow && tabs().size() == 1;
    if (wasSelected) sideChat.cancelOpening();
    tabClosing.emit(tab);
    tabHover.dismiss();

    // The other half of a split is noted before the split ends, since ending it drops the pair. It
    // counts as a successor only if it is still open in this window.
    std::optional<Uuid> splitSuccessor;
    if (const auto& split = this->split.browserSplit.get();
        split && (split->left == tabID || split->right == tabID)) {
        Uuid other = split->left == tabID ? split->right : split->left;
        for (const auto& candidate : tabs())
            if (candidate->id == other && !candidate->isDisposed.get()) splitSuccessor = other;
        this->split.end();
    }
    if (tabList.editingTabIconID.get() == tabID) tabList.editingTabIconID = std::nullopt;
    if (tabList.selectedTabIDs->count(tabID))
        tabList.selectedTabIDs.modify([&](auto& ids) { ids.erase(tabID); });
    syncGroupMember(tab);
    if (profileID == selectedProfileID.get()) {
        auto workspace = tabStrip.workspaces.find(profileID);
        if (workspace != tabStrip.workspaces.end() && workspace->second.selectedTab == tabID)
            dismissOmnibar();
    }
    if (auto offer = pointerLock.offer.get(); offer && offer->tabID == tabID) pointerLock.clear();
    if (wasSelected ||
        (passwords.passwordFillOffer.get() && passwords.passwordFillOffer.get()->tabID == tabID))
        passwordFill.cancel(true);

    // The last, untouched blank tab closes the window instead; the window's teardown takes it.
    if (tab.isSettledOnURL() && profileID == selectedProfileID.get() && nativeWindow_ &&
        tabStrip.workspaces[profileID].tabs.size() == 1) {
        nativeWindow_->performClose();
        return;
    }

    ProfileRuntime* runtime = application.runtime(profileID);
    if (!runtime) return;
    // Walks from the most recent id back. With [A, B, C] and C closing, B is tried first, then A
    // if B has left the workspace or been disposed.
    auto& recent = tabStrip.recentTabIDs[profileID];
    std::erase(recent, tabID);
    std::optional<Uuid> recentSuccessor;
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        auto candidate = runtime->tab(*it);
        if (workspaceHolds(profileID, *it) && candidate && !candidate->isDisposed.get()) {
            recentSuccessor = *it;
            break;
        }
    }
    // The snapshot has to be taken before disposeTab, while the web view can still give its
    // session state. A sleeping tab has no such view, so the state saved when it went to sleep is
    // used instead.
    ClosedTab closed{tab.savedTab(), nullptr, application.environment().clock.now()};
    if (auto view = tab.existingWebView()) closed.interactionState = view->sessionState();
    if (!closed.interactionState) closed.interactionState = tab.currentNavigation.sleepState;
    recordClosedTab(tabStrip.closedTabs[profileID], std::move(closed));
    tabStrip.closedTabsChanged.emit(profileID);
    // The extension controller is told while the tab object is still intact.
    runtime->extensions().controller().didCloseTab(tab, false);
    disposeTab(tab, *runtime);

    // An opener can be the successor only inside this window. One in another window is handled at
    // the end of the close.
    std::optional<Uuid> openerHere;
    if (opener && opener->windowID == id) openerHere = opener->id;
    // The position is measured before the erase and used after it. Closing B in [A, B, C] gives
    // position 1, which in the remaining [A, C] is the place of C. If another tab was selected,
    // the selection stays as it is.
    updateProfile(profileID, [&](Profile& p) {
        std::size_t position = indexOf(p.tabs, tabID).value_or(0);
        std::erase_if(p.tabs, [&](const SavedTab& t) { return t.id == tabID; });
        if (p.selectedTab != tabID) return;
        p.selectedTab = successorAfterClose(p.tabs, position, openerHere, splitSuccessor, recentSuccessor);
    });
    // A workspace is never left empty here. The replacement becomes active only when its profile
    // is the one on show, and passing false for the omnibar also bypasses the reuse search in
    // openTab.
    if (tabStrip.workspaces[profileID].tabs.empty())
        openTab(std::nullopt, profileID, false, nullptr, profileID == selectedProfileID.get());
    // The record already names the successor. Running it through selectTab activates it and
    // informs the split and the extensions.
    if (auto selected = selectedTab()) selectTab(*selected);

    if (closeWindowAfterwards && nativeWindow_) nativeWindow_->performClose();
    // When the opener lives in another window, focus follows it there, but only if the closed tab
    // was the selected one.
    if (wasSelected && opener)
        if (auto* other = owner(*opener); other && other != this) {
            other->selectTab(*opener);
            if (application.coordinator) application.coordinator->showWindow(*other);
        }
    scheduleSave();
}

// The newest closed tab sits at the back of the list. It is passed on by id, so both ways of
// reopening share one path.
void BrowserWindowState::reopenLastClosedTab() {
    auto found = tabStrip.closedTabs.find(selectedProfileID.get());
    if (found == tabStrip.closedTabs.end() || found->second.empty()) return;
    reopenClosedTab(found->second.back().saved.id);
}

bool BrowserWindowState::reopenClosedTab(const Uuid& tabID) {
    auto found = tabStrip.closedTabs.find(selectedProfileID.get());
    if (found == tabStrip.closedTabs.end()) return false;
    auto& list = found->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->saved.id != tabID) continue;
        ClosedTab closed = std::move(*it);
        // Turns the reverse iterator into the forward one for the same element: a plain base()
        // would point one past it. The entry is moved out and erased before the restore, so
        // reopening cannot find it again.
        list.erase(std::next(it).base());
        restoreClosedTab(std::move(closed));
        tabStrip.closedTabsChanged.emit(selectedProfileID.get());
        return true;
    }
    return false;
}

void BrowserWindowState::restoreClosedTab(ClosedTab closed) {
    const Uuid profileID = selectedProfileID.get();
    SavedTab copy = closed.saved;
    // The restored tab gets a fresh id, so it cannot collide with anything still keyed by the old
    // one.
    copy.id = Uuid::make();
    auto open = tabs();
    // The tab stays tied to its pin only if the shortcut still exists and no open tab shows it.
    // Otherwise it returns as an ordinary tab, so one shortcut never gets two tabs here.
    if (copy.pinnedShortcutID) {
        auto shortcuts = profileRecord(profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
        bool exists = indexOf(shortcuts, *copy.pinnedShortcutID).has_value();
        bool shown = std::any_of(open.begin(), open.end(),
                                 [&](const auto& t) { return t->pinnedShortcutID == copy.pinnedShortcutID; });
        if (!exists || shown) {
            copy.pinned = false;
            copy.pinnedShortcutID.reset();
        }
    }
    auto groups = currentGroups();
    // The pointer refers into the local `groups` copy and is valid only within this call. An empty
    // id matches no group and gives null.
    auto group = [&](const std::optional<Uuid>& groupID) -> const TabGroup* {
        for (const auto& g : groups)
            if (g.id == groupID) return &g;
        return nullptr;
    };
    // Same rule for a saved group member: it must still be listed in its group and not be open
    // already, or the tab returns outside the group.
    if (copy.groupMemberID) {
        const TabGroup* found = group(copy.groupID);
        bool listed = found && found->savedTabs && indexOf(*found->savedTabs, *copy.groupMemberID);
        bool shown = std::any_of(open.begin(), open.end(),
                                 [&](const auto& t) { return t->groupMemberID == copy.groupMemberID; });
        if (!listed || shown) {
            copy.groupMemberID.reset();
            copy.groupID.reset();
        }
    }
    // Catches a tab that was in a group without being a saved member, when that group has since
    // gone.
    if (copy.groupID && !group(copy.groupID)) {
        copy.groupID.reset();
        copy.groupMemberID.reset();
    }
    updateProfile(profileID, [&](Profile& p) { p.tabs.push_back(copy); });
    auto tab = makeTab(copy, profileID);
    // The state goes where a sleeping tab keeps it. Closing the tab again before it has a web view
    // therefore still carries the state into the closed list.
    if (copy.page == BrowserPage::web && closed.interactionState) {
        tab->currentNavigation.sleepState = std::move(closed.interactionState);
        tab->sleeping = true;
    }
    selectTab(*tab);
}

// ---- tab records, pinning and order ----

void BrowserWindowState::updateSavedTab(BrowserTab& tab) {
    if (!application.profile(tab.profileID)) return;
    // Both syncs run before the workspace lookup, so a shortcut or group member is updated even
    // when the tab has no record in this window.
    syncPinShortcut(tab);
    syncGroupMember(tab);
    auto workspace = tabStrip.workspaces.find(tab.profileID);
    if (workspace == tabStrip.workspaces.end()) return;
    auto position = indexOf(workspace->second.tabs, tab.id);
    if (!position) return;
    // Runs on every navigation event: an unchanged record neither re-renders nor saves.
    if (tabStrip.updateRecord(tab.profileID, *position, tab.savedTab())) {
        scheduleChangeNotification();
        scheduleSave();
    }
    // Sent even when the record did not change, because this call reports loading state as well as
    // title and address.
    if (auto* controller = controllerOf(application, tab.profileID))
        controller->didChangeTabProperties(WebExtensionController::loadingTitleAndURLProperties, tab);
}

std::optional<Uuid> BrowserWindowState::recordVisit(BrowserTab& tab) {
    const Profile* stored = application.profile(tab.profileID);
    if (!stored) return std::nullopt;
    auto visit = visitFor(*stored, tab.title.get(), tab.url.get(), application.environment().clock.now(),
                          application.browsingSessionID());
    // A refused visit changes nothing, so there is nothing to save.
    if (!visit) return std::nullopt;
    // Read before the visit is moved into the history below.
    Uuid visitID = visit->id;
    updateProfile(tab.profileID, [&](Profile& p) { addVisit(p, std::move(*visit)); });
    scheduleSave();
    return visitID;
}

void BrowserWindowState::retitleVisit(BrowserTab& tab, const Uuid& visitID) {
    const Profile* stored = application.profile(tab.profileID);
    if (!stored) return;
    // The visit was recorded moments ago: it is at the front unless other pages finished since.
    const auto& history = stored->history;
    auto found = std::find_if(history.begin(), history.end(), [&](const Visit& v) { return v.id == visitID; });
    if (found == history.end() || found->title == tab.title.get()) return;
    auto index = static_cast<std::size_t>(found - history.begin());
    // The index was found in the stored profile, while the edit runs on the one passed in. The id
    // is checked again so that a shifted history cannot retitle another visit.
    updateProfile(tab.profileID, [&](Profile& p) {
        if (index < p.history.size() && p.history[index].id == visitID)
            p.history.editVisit(index).title = tab.title.get();
    });
    scheduleSave();
}

void BrowserWindowState::togglePinned(BrowserTab& tab) {
    if (owner(tab) != this || tab.isDisposed.get()) return;
    // A tab leaves its split before its pinned state changes, in either direction.
    if (const auto& split = this->split.browserSplit.get();
        split && (split->left == tab.id || split->right == tab.id))
        this->split.end();
    if (tab.pinned.get()) {
        unpinTab(tab);
    } else {
        detachFromPinnedGroup(tab);
        // The address at the moment of pinning is kept as the pin's own. It and the flag are set
        // before the shortcut is registered from the tab.
        tab.pinnedAddress = tab.savedTab().address;
        tab.pinned = true;
        registerPinShortcut(tab);
    }
    tabHover.dismiss();
    updateSavedTab(tab);
    if (workspaceHolds(tab.profileID, tab.id))
        if (auto* controller = controllerOf(application, tab.profileID))
            controller->didChangeTabProperties(WebExtensionController::pinnedProperty, tab);
}

void BrowserWindowState::moveTab(const Uuid& movedID, const Uuid& targetID, bool after) {
    auto open = tabs();
    // The index before the move, which the extension controller needs at the end. It has to be
    // read before any record changes.
    std::size_t start = 0;
    for (std::size_t i = 0; i < open.size(); ++i)
        if (open[i]->id == movedID) start = i;
    const Uuid profileID = selectedProfileID.get();
    auto moved = liveTab(profileID, movedID), target = liveTab(profileID, targetID);
    if (!moved || !target || movedID == targetID) return;
    if (moved->windowID != id || target->windowID != id) return;
    if (moved->profileID != profileID || target->profileID != profileID) return;
    // A tab never crosses between the pinned and the unpinned tabs here.
    if (moved->pinned.get() != target->pinned.get()) return;

    // The moved tab first joins the target's group, or leaves its own if the target has none. The
    // savedTab() inserted below then carries the new group.
    if (!moved->pinned.get() && moved->groupID != target->groupID) moveTab(*moved, target->groupID);
    updateProfile(profileID, [&](Profile& p) {
        auto from = indexOf(p.tabs, movedID);
        // Both ids are checked before the erase, so a missing target cannot cost the moved tab its
        // record.
        if (!from || !indexOf(p.tabs, targetID)) return;
        p.tabs.erase(p.tabs.begin() + static_cast<std::ptrdiff_t>(*from));
        // The target is looked up again after the erase, because indexes behind the moved tab
        // shift down. Moving A after C in [A, B, C, D] leaves [B, C, D], finds C at 1, inserts at
        // 2 and gives [B, C, A, D].
        auto to = *indexOf(p.tabs, targetID) + (after ? 1 : 0);
        p.tabs.insert(p.tabs.begin() + static_cast<std::ptrdiff_t>(to), moved->savedTab());
    });
    // Ungrouped, unpinned tabs also have a place in the sidebar's own order, which is changed the
    // same way. The right half of a split is passed as hidden, and if either tab is missing from
    // the resulting order it stays as it was.
    if (!moved->pinned.get() && !moved->groupID) {
        auto& workspace = tabStrip.workspaces[profileID];
        std::optional<Uuid> hidden;
        if (split.browserSplit.get()) hidden = split.browserSplit.get()->right;
        auto order = sidebarTopLevelOrder(workspace.tabs, currentGroups(), workspace.sidebarOrder, hidden);
        bool bothTopLevel = std::count(order.begin(), order.end(), movedID) &&
                            std::count(order.begin(), order.end(), targetID);
        if (bothTopLevel) {
            std::erase(order, movedID);
            auto at = std::find(order.begin(), order.end(), targetID);
            order.insert(after ? std::next(at) : at, movedID);
            workspace.sidebarOrder = std::move(order);
            // The order was written directly, so the cached sidebar entries no longer match it.
            sidebarEntryCache.reset();
        }
    }
    if (auto* controller = controllerOf(application, profileID))
        controller->didMoveTab(*moved, start, extensionWindow(profileID));
    scheduleSave();
}

void BrowserWindowState::selectAdjacentTab(int offset) {
    auto open = tabs();
    if (open.empty()) return;
    const auto count = static_cast<long>(open.size());
    // Stays 0 when the selected id is not among the live tabs, so stepping then counts from the
    // first tab.
    long current = 0;
    if (auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
        workspace != tabStrip.workspaces.end())
        for (long i = 0; i < count; ++i)
            if (open[static_cast<std::size_t>(i)]->id == workspace->second.selectedTab) current = i;
    // Wraps at both ends, and the second modulo covers offsets larger than the count. With 3 tabs
    // and current 0, offset -1 gives 2; offset -5 gives -2 after the first modulo and 1 in the
    // end.
    long next = ((offset + current + count) % count + count) % count;
    selectTab(*open[static_cast<std::size_t>(next)]);
}

}  // namespace mirl
