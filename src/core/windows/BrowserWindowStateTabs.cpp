// The tab operations of a window: selection, opening, closing and reopening, records, pins,
// order, links and groups.

#include <algorithm>

#include "core/base/Clock.h"
#include "core/extensions/ExtensionManager.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/base/Text.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/VisitRecording.h"
#include "core/web/PointerLockOffer.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

namespace {

constexpr const char* untitledGroupName = "untitled group";
constexpr std::size_t pinGridLimit = 15;

std::optional<std::string> addressOf(const std::optional<Url>& url) {
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
}

std::optional<std::size_t> indexOf(const std::vector<SavedTab>& tabs, const Uuid& id) {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return i;
    return std::nullopt;
}

WebExtensionController* controllerOf(ApplicationState& application, const Uuid& profileID) {
    auto* runtime = application.runtime(profileID);
    return runtime ? &runtime->extensions().controller() : nullptr;
}

// An owning handle of a tab: the runtime's when it is registered, else one that lives as long
// as the tab (previews and tabs on their way out).
std::shared_ptr<BrowserTab> shared(const BrowserWindowState& window, BrowserTab& tab) {
    auto found = window.application.runtimes().find(tab.profileID);
    if (found != window.application.runtimes().end())
        if (auto registered = found->second->tab(tab.id); registered.get() == &tab) return registered;
    return tab.weakHandle().lock();
}

// Every window of the application, and this one when it is not (yet) among them.
std::vector<BrowserWindowState*> allWindows(BrowserWindowState& self) {
    std::vector<BrowserWindowState*> out;
    for (const auto& window : self.application.windows.get()) out.push_back(window.get());
    if (std::find(out.begin(), out.end(), &self) == out.end()) out.push_back(&self);
    return out;
}

}  // namespace

// ---- selection and opening ----

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::tabs() const {
    std::vector<std::shared_ptr<BrowserTab>> out;
    auto runtime = application.runtimes().find(selectedProfileID.get());
    auto workspace = workspaces.find(selectedProfileID.get());
    if (runtime == application.runtimes().end() || workspace == workspaces.end()) return out;
    for (const auto& saved : workspace->second.tabs)
        if (auto tab = runtime->second->tab(saved.id)) out.push_back(std::move(tab));
    return out;
}

std::shared_ptr<BrowserTab> BrowserWindowState::selectedTab() const {
    auto workspace = workspaces.find(selectedProfileID.get());
    if (workspace == workspaces.end() || !workspace->second.selectedTab) return nullptr;
    auto tab = liveTab(selectedProfileID.get(), *workspace->second.selectedTab);
    return tab && !tab->isDisposed.get() ? tab : nullptr;
}

Profile BrowserWindowState::selectedProfile() const { return profile(selectedProfileID.get()); }

void BrowserWindowState::selectTab(BrowserTab& tab) {
    auto keep = shared(*this, tab);
    auto current = selectedTab();
    if (current.get() != &tab && feedback.notice.get() &&
        feedback.notice.get()->kind == BrowserNotice::Kind::popupBlocked)
        feedback.dismiss();
    if (current) current->clearHoveredLink();
    tab.clearHoveredLink();

    if (!workspaceHolds(tab.profileID, tab.id) && (tab.groupMemberID || tab.pinnedShortcutID)) {
        // A group member shown from elsewhere or a pin preview: select this window's own tab.
        auto own = tab.groupMemberID ? liveTab(tab) : workspaceTab(tab);
        if (own && own.get() != &tab) selectTab(*own);
        return;
    }

    if (auto offer = pointerLockOffer.get(); offer && offer->tabID != tab.id) clearPointerLockOffer();
    if (!current || current->id != tab.id) {
        cancelSideChatOpening();
        if (current) current->approvedPasswordFill.reset();
        cancelPasswordFill(true);
    }

    std::shared_ptr<BrowserTab> previous;
    if (auto workspace = workspaces.find(tab.profileID);
        workspace != workspaces.end() && workspace->second.selectedTab)
        if (auto* runtime = application.runtime(tab.profileID))
            previous = runtime->tab(*workspace->second.selectedTab);
    // Stamps the tabs being left, before the selection moves.
    if (!previous || previous->id != tab.id) touchSplitTabs(application.environment().clock.now());

    auto& recent = recentTabIDs[tab.profileID];
    std::erase(recent, tab.id);
    recent.push_back(tab.id);
    updateProfile(tab.profileID, [&](Profile& p) { p.selectedTab = tab.id; });
    if (tab.groupID) expandGroup(*tab.groupID, tab.profileID);
    tab.activate();
    if (auto* controller = controllerOf(application, tab.profileID))
        controller->didActivateTab(tab, previous.get());
    scheduleSave();
}

std::shared_ptr<BrowserTab> BrowserWindowState::openTab(
    std::optional<Url> url, std::optional<Uuid> profileID, bool showsOmnibar,
    std::shared_ptr<const WebPageConfiguration> configuration, bool activate) {
    Uuid target = profileID.value_or(selectedProfileID.get());
    if (activate && target != selectedProfileID.get()) selectProfile(target, false);
    auto newTab = newTabAddress(application.preferences().customNewTabURL);

    if (!url && !configuration && showsOmnibar && activate && target == selectedProfileID.get()) {
        std::shared_ptr<BrowserTab> reused;
        auto open = tabs();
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
            if (!omnibarVisible.get()) showOmnibar(false, "");
            return reused;
        }
    }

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

    auto tab = makeTab(record, target, configuration);
    bool atTop = application.preferences().effectiveNewTabsAtTop();
    updateProfile(target, [&](Profile& p) {
        if (atTop)
            p.tabs.insert(p.tabs.begin(), record);
        else
            p.tabs.push_back(record);
    });
    if (atTop)
        if (auto& order = workspaces[target].sidebarOrder) {
            std::erase(*order, record.id);
            order->insert(order->begin(), record.id);
        }
    if (activate) selectTab(*tab);
    if (record.address && !tab->loaded) {
        if (auto address = Url::parse(*record.address)) tab->load(*address, false);
    } else if (showsOmnibar) {
        showOmnibar(false, "");
    }
    scheduleSave();
    return tab;
}

void BrowserWindowState::openPage(BrowserPage page) {
    if (page == BrowserPage::ask && !application.preferences().effectiveAiFeaturesEnabled()) return;
    if (page == BrowserPage::settings || page == BrowserPage::extensions || page == BrowserPage::profiles) {
        const char* pane = page == BrowserPage::settings ? "general" : toString(page);
        if (application.coordinator) application.coordinator->showSettings(*this, pane);
        return;
    }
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
    if (tab.closeRequested) return;
    if (tab.page.get() == BrowserPage::web && tab.existingWebView() && !tab.sleeping.get()) {
        // The page may ask the user to stay; when it lets go, the tab closes itself.
        tab.closeRequested = true;
        tab.existingWebView()->tryClose();
        return;
    }
    closeTab(tab);
}

void BrowserWindowState::scheduleSave() { application.scheduleSave(); }

BrowserPreferences BrowserWindowState::preferences() const { return application.preferences(); }

void BrowserWindowState::setPreferences(BrowserPreferences preferences) {
    application.setPreferences(std::move(preferences));
}

// ---- closing and reopening ----

void BrowserWindowState::closeTab(BrowserTab& tab) {
    if (!contains(tab)) return;
    // The runtime's reference goes during the close; this one keeps the tab until the end.
    auto keep = shared(*this, tab);
    const Uuid profileID = tab.profileID, tabID = tab.id;

    tab.closeRequested = false;
    auto pendingReturn = std::move(tab.pendingOpenerReturn);
    tab.pendingOpenerReturn.reset();
    auto confirmedNavigation = tab.confirmedOpenerCloseNavigationID;
    tab.confirmedOpenerCloseNavigationID.reset();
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
    std::shared_ptr<BrowserTab> keepOpener = opener ? shared(*this, *opener) : nullptr;

    const bool wasSelected = selectedTab().get() == &tab;
    const bool closeWindowAfterwards = opener && isPopupWindow && tabs().size() == 1;
    if (wasSelected) cancelSideChatOpening();
    tabHover.dismiss();

    std::optional<Uuid> splitSuccessor;
    if (const auto& split = browserSplit.get(); split && (split->left == tabID || split->right == tabID)) {
        Uuid other = split->left == tabID ? split->right : split->left;
        for (const auto& candidate : tabs())
            if (candidate->id == other && !candidate->isDisposed.get()) splitSuccessor = other;
        endSplit();
    }
    if (editingTabIconID.get() == tabID) editingTabIconID = std::nullopt;
    if (selectedSidebarTabIDs->count(tabID))
        selectedSidebarTabIDs.modify([&](auto& ids) { ids.erase(tabID); });
    syncGroupMember(tab);
    if (profileID == selectedProfileID.get()) {
        auto workspace = workspaces.find(profileID);
        if (workspace != workspaces.end() && workspace->second.selectedTab == tabID)
            dismissOmnibar();
    }
    if (auto offer = pointerLockOffer.get(); offer && offer->tabID == tabID) clearPointerLockOffer();
    if (wasSelected || (passwordFillOffer.get() && passwordFillOffer.get()->tabID == tabID))
        cancelPasswordFill(true);

    // The last, untouched blank tab closes the window instead; the window's teardown takes it.
    if (tab.isSettledOnURL() && profileID == selectedProfileID.get() && nativeWindow_ &&
        workspaces[profileID].tabs.size() == 1) {
        nativeWindow_->performClose();
        return;
    }

    ProfileRuntime* runtime = application.runtime(profileID);
    if (!runtime) return;
    auto& recent = recentTabIDs[profileID];
    std::erase(recent, tabID);
    std::optional<Uuid> recentSuccessor;
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        auto candidate = runtime->tab(*it);
        if (workspaceHolds(profileID, *it) && candidate && !candidate->isDisposed.get()) {
            recentSuccessor = *it;
            break;
        }
    }
    ClosedTab closed{tab.savedTab(), nullptr};
    if (auto view = tab.existingWebView()) closed.interactionState = view->sessionState();
    if (!closed.interactionState) closed.interactionState = tab.sleepState;
    recordClosedTab(closedTabs[profileID], std::move(closed));
    runtime->extensions().controller().didCloseTab(tab, false);
    disposeTab(tab, *runtime);

    std::optional<Uuid> openerHere;
    if (opener && opener->windowID == id) openerHere = opener->id;
    updateProfile(profileID, [&](Profile& p) {
        std::size_t position = indexOf(p.tabs, tabID).value_or(0);
        std::erase_if(p.tabs, [&](const SavedTab& t) { return t.id == tabID; });
        if (p.selectedTab != tabID) return;
        p.selectedTab = successorAfterClose(p.tabs, position, openerHere, splitSuccessor, recentSuccessor);
    });
    if (workspaces[profileID].tabs.empty())
        openTab(std::nullopt, profileID, false, nullptr, profileID == selectedProfileID.get());
    if (auto selected = selectedTab()) selectTab(*selected);

    if (closeWindowAfterwards && nativeWindow_) nativeWindow_->performClose();
    if (wasSelected && opener)
        if (auto* other = owner(*opener); other && other != this) {
            other->selectTab(*opener);
            if (application.coordinator) application.coordinator->showWindow(*other);
        }
    scheduleSave();
}

void BrowserWindowState::reopenLastClosedTab() {
    auto found = closedTabs.find(selectedProfileID.get());
    if (found == closedTabs.end() || found->second.empty()) return;
    reopenClosedTab(found->second.back().saved.id);
}

bool BrowserWindowState::reopenClosedTab(const Uuid& tabID) {
    auto found = closedTabs.find(selectedProfileID.get());
    if (found == closedTabs.end()) return false;
    auto& list = found->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->saved.id != tabID) continue;
        ClosedTab closed = std::move(*it);
        list.erase(std::next(it).base());
        restoreClosedTab(std::move(closed));
        return true;
    }
    return false;
}

void BrowserWindowState::restoreClosedTab(ClosedTab closed) {
    const Uuid profileID = selectedProfileID.get();
    SavedTab copy = closed.saved;
    copy.id = Uuid::make();
    auto open = tabs();
    if (copy.pinnedShortcutID) {
        auto shortcuts = storedProfile(profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
        bool exists = indexOf(shortcuts, *copy.pinnedShortcutID).has_value();
        bool shown = std::any_of(open.begin(), open.end(),
                                 [&](const auto& t) { return t->pinnedShortcutID == copy.pinnedShortcutID; });
        if (!exists || shown) {
            copy.pinned = false;
            copy.pinnedShortcutID.reset();
        }
    }
    auto groups = currentGroups();
    auto group = [&](const std::optional<Uuid>& groupID) -> const TabGroup* {
        for (const auto& g : groups)
            if (g.id == groupID) return &g;
        return nullptr;
    };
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
    if (copy.groupID && !group(copy.groupID)) {
        copy.groupID.reset();
        copy.groupMemberID.reset();
    }
    updateProfile(profileID, [&](Profile& p) { p.tabs.push_back(copy); });
    auto tab = makeTab(copy, profileID);
    if (copy.page == BrowserPage::web && closed.interactionState) {
        tab->sleepState = std::move(closed.interactionState);
        tab->sleeping = true;
    }
    selectTab(*tab);
}

// ---- tab records, pinning and order ----

void BrowserWindowState::updateSavedTab(BrowserTab& tab) {
    if (!application.profile(tab.profileID)) return;
    syncPinShortcut(tab);
    syncGroupMember(tab);
    auto workspace = workspaces.find(tab.profileID);
    if (workspace == workspaces.end()) return;
    auto position = indexOf(workspace->second.tabs, tab.id);
    if (!position) return;
    SavedTab current = tab.savedTab();
    // Runs on every navigation event: an unchanged record neither re-renders nor saves.
    if (workspace->second.tabs[*position] != current) {
        workspace->second.tabs[*position] = std::move(current);
        scheduleChangeNotification();
        scheduleSave();
    }
    if (auto* controller = controllerOf(application, tab.profileID))
        controller->didChangeTabProperties(WebExtensionController::loadingTitleAndURLProperties, tab);
}

void BrowserWindowState::recordVisit(BrowserTab& tab) {
    const Profile* stored = application.profile(tab.profileID);
    const auto& address = tab.url.get();
    if (!stored || stored->privateMode || !address || !address->scheme() || address->hasUserInfo()) return;
    auto scheme = asciiLowercased(*address->scheme());
    if (scheme != "http" && scheme != "https") return;
    Date now = application.environment().clock.now();
    updateProfile(tab.profileID, [&](Profile& p) {
        mirl::recordVisit(p, tab.title.get(), address, now, application.browsingSessionID());
    });
    scheduleSave();
}

void BrowserWindowState::togglePinned(BrowserTab& tab) {
    if (owner(tab) != this || tab.isDisposed.get()) return;
    if (const auto& split = browserSplit.get(); split && (split->left == tab.id || split->right == tab.id))
        endSplit();
    if (tab.pinned.get()) {
        unpinTab(tab);
    } else {
        detachFromPinnedGroup(tab);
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

    if (!moved->pinned.get() && moved->groupID != target->groupID) moveTab(*moved, target->groupID);
    updateProfile(profileID, [&](Profile& p) {
        auto from = indexOf(p.tabs, movedID);
        if (!from || !indexOf(p.tabs, targetID)) return;
        p.tabs.erase(p.tabs.begin() + static_cast<std::ptrdiff_t>(*from));
        auto to = *indexOf(p.tabs, targetID) + (after ? 1 : 0);
        p.tabs.insert(p.tabs.begin() + static_cast<std::ptrdiff_t>(to), moved->savedTab());
    });
    if (!moved->pinned.get() && !moved->groupID) {
        auto& workspace = workspaces[profileID];
        std::optional<Uuid> hidden;
        if (browserSplit.get()) hidden = browserSplit.get()->right;
        auto order = sidebarTopLevelOrder(workspace.tabs, currentGroups(), workspace.sidebarOrder, hidden);
        bool bothTopLevel = std::count(order.begin(), order.end(), movedID) &&
                            std::count(order.begin(), order.end(), targetID);
        if (bothTopLevel) {
            std::erase(order, movedID);
            auto at = std::find(order.begin(), order.end(), targetID);
            order.insert(after ? std::next(at) : at, movedID);
            workspace.sidebarOrder = std::move(order);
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
    long current = 0;
    if (auto workspace = workspaces.find(selectedProfileID.get()); workspace != workspaces.end())
        for (long i = 0; i < count; ++i)
            if (open[static_cast<std::size_t>(i)]->id == workspace->second.selectedTab) current = i;
    long next = ((offset + current + count) % count + count) % count;
    selectTab(*open[static_cast<std::size_t>(next)]);
}

// ---- pins ----

std::shared_ptr<BrowserTab> BrowserWindowState::workspaceTab(BrowserTab& tab) {
    if (workspaceHolds(tab.profileID, tab.id) || !tab.pinnedShortcutID) return shared(*this, tab);
    auto shortcuts = storedProfile(tab.profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
    auto position = indexOf(shortcuts, *tab.pinnedShortcutID);
    if (!position) return shared(*this, tab);
    SavedTab copy = shortcuts[*position];
    copy.id = Uuid::make();
    copy.pinnedShortcutID = shortcuts[*position].id;
    updateProfile(tab.profileID, [&](Profile& p) { p.tabs.push_back(copy); });
    return makeTab(copy, tab.profileID);
}

void BrowserWindowState::registerPinShortcut(BrowserTab& tab) {
    if (!tab.pinned.get()) return;
    auto shortcuts = storedProfile(tab.profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
    if (tab.pinnedShortcutID)
        if (auto position = indexOf(shortcuts, *tab.pinnedShortcutID)) {
            const SavedTab& shortcut = shortcuts[*position];
            if (shortcut.pinnedAddress)
                tab.pinnedAddress = shortcut.pinnedAddress;
            else if (shortcut.address)
                tab.pinnedAddress = shortcut.address;
            else if (!tab.pinnedAddress)
                tab.pinnedAddress = tab.savedTab().address;
            return;
        }
    auto grid =
        std::count_if(shortcuts.begin(), shortcuts.end(), [](const SavedTab& s) { return !s.isPinnedRow(); });
    if (tab.pinPresentation.get() != std::optional<std::string>("row") &&
        static_cast<std::size_t>(grid) >= pinGridLimit)
        tab.pinPresentation = std::string("row");
    Uuid shortcutID = Uuid::make();
    tab.pinnedShortcutID = shortcutID;
    tab.groupID.reset();
    // A home address never names a user or a password.
    if (!tab.pinnedAddress && !(tab.url.get() && tab.url.get()->hasUserInfo()))
        tab.pinnedAddress = addressOf(tab.url.get());
    SavedTab shortcut = tab.savedTab();
    shortcut.id = shortcutID;
    shortcut.pinnedShortcutID.reset();
    if (shortcut.pinnedAddress) shortcut.address = shortcut.pinnedAddress;
    shortcut.groupID.reset();
    SavedTab record = tab.savedTab();
    updateProfile(tab.profileID, [&](Profile& p) {
        if (!p.pinShortcuts) p.pinShortcuts.emplace();
        p.pinShortcuts->push_back(shortcut);
        for (auto& t : p.tabs)
            if (t.id == tab.id) t = record;
    });
}

void BrowserWindowState::syncPinShortcut(BrowserTab& tab) {
    if (!tab.pinned.get() || !tab.pinnedShortcutID) return;
    auto shortcuts = storedProfile(tab.profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
    auto position = indexOf(shortcuts, *tab.pinnedShortcutID);
    if (!position) return;
    const SavedTab shortcut = shortcuts[*position];
    if (!tab.pinnedAddress)
        tab.pinnedAddress = shortcut.pinnedAddress ? shortcut.pinnedAddress : shortcut.address;
    SavedTab saved = tab.savedTab();
    SavedTab updated = shortcut;
    updated.pinnedTitle = saved.pinnedTitle;
    updated.pinnedIcon = saved.pinnedIcon;
    updated.pinPresentation = saved.pinPresentation;
    updated.pinnedAddress = saved.pinnedAddress;
    if (updated.pinnedAddress) updated.address = updated.pinnedAddress;
    // A tab away from its pinned page leaves the pin's title alone.
    if (addressOf(tab.url.get()) == updated.address) updated.title = tab.title.get();
    if (updated == shortcut) return;
    updateProfile(tab.profileID, [&](Profile& p) {
        if (!p.pinShortcuts) return;
        for (auto& s : *p.pinShortcuts)
            if (s.id == shortcut.id) {
                s = updated;
                break;
            }
    });
    auto found = application.runtimes().find(tab.profileID);
    if (found == application.runtimes().end()) return;
    for (auto* window : allWindows(*this))
        for (const auto& [otherID, other] : found->second->tabs()) {
            if (other.get() == &tab || other->windowID != window->id || other->profileID != tab.profileID ||
                other->pinnedShortcutID != shortcut.id)
                continue;
            other->pinnedTitle = updated.pinnedTitle;
            other->pinnedIcon = updated.pinnedIcon;
            other->pinPresentation = updated.pinPresentation;
            other->pinnedAddress = updated.pinnedAddress;
            if (auto workspace = window->workspaces.find(tab.profileID);
                workspace != window->workspaces.end())
                for (auto& record : workspace->second.tabs)
                    if (record.id == other->id) record = other->savedTab();
        }
}

void BrowserWindowState::unpinTab(BrowserTab& tab) {
    if (!tab.pinnedShortcutID) {
        tab.pinned = false;
        return;
    }
    const Uuid shortcutID = *tab.pinnedShortcutID;
    const Uuid profileID = tab.profileID;
    updateProfile(profileID, [&](Profile& p) {
        if (p.pinShortcuts)
            std::erase_if(*p.pinShortcuts, [&](const SavedTab& s) { return s.id == shortcutID; });
    });
    auto* runtime = application.runtime(profileID);
    for (auto* window : allWindows(*this)) {
        window->tabHover.dismiss();
        if (runtime) {
            std::vector<std::shared_ptr<BrowserTab>> shown;
            for (const auto& [otherID, other] : runtime->tabs())
                if (other->windowID == window->id && other->profileID == profileID &&
                    other->pinnedShortcutID == shortcutID)
                    shown.push_back(other);
            for (const auto& other : shown) {
                other->pinned = false;
                other->pinnedShortcutID.reset();
                window->updateSavedTab(*other);
                runtime->extensions().controller().didChangeTabProperties(
                    WebExtensionController::pinnedProperty, *other);
            }
        }
        if (auto preview = window->pinPreviews.find(shortcutID);
            preview != window->pinPreviews.end() && preview->second->profileID == profileID) {
            auto removed = std::move(preview->second);
            window->pinPreviews.erase(preview);
            removed->dispose();
        }
    }
    tab.pinned = false;
    tab.pinnedShortcutID.reset();
}

// ---- links ----

std::shared_ptr<BrowserTab> BrowserWindowState::openLink(const Url& url, LinkDisposition disposition,
                                                         const Uuid& profileID, BrowserTab* opener) {
    if (!application.profile(profileID)) return nullptr;
    auto scheme = asciiLowercased(url.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return nullptr;
    auto keepOpener = opener ? shared(*this, *opener) : nullptr;
    if (disposition == LinkDisposition::newWindow && application.coordinator) {
        BrowserWindowState* window = application.coordinator->newWindow(profileID, url, false);
        auto tab = window ? window->selectedTab() : nullptr;
        if (tab && opener) window->attachToOpener(*tab, *opener);
        return tab;
    }
    auto tab = openTab(url, profileID, false, nullptr, disposition != LinkDisposition::backgroundTab);
    if (opener) attachToOpener(*tab, *opener);
    return tab;
}

void BrowserWindowState::attachToOpener(BrowserTab& tab, BrowserTab& opener) {
    if (&tab == &opener || opener.isDisposed.get() || opener.profileID != tab.profileID) return;
    tab.adoptOpenerTrail(opener);
    if (!application.preferences().effectiveLinkTabGroups()) return;
    if (selectedProfileID.get() != tab.profileID) return;
    // A link opened into a new window never joins a group.
    if (owner(opener) != this) return;
    Uuid group = opener.groupID ? *opener.groupID : createGroup(opener);
    if (!opener.groupID) opener.groupID = group;
    const auto& openerURL = opener.url.get();
    updateGroup(group, selectedProfileID.get(), [&](TabGroup& g) {
        if (g.name != untitledGroupName) return;
        g.name = openerURL && openerURL->host() ? *openerURL->host() : "browsing trail";
    });
    tab.groupID = group;
    updateSavedTab(tab);
    scheduleSave();
}

// ---- tab groups ----

std::vector<TabGroup> BrowserWindowState::currentGroups() const {
    std::vector<TabGroup> out =
        storedProfile(selectedProfileID.get()).pinnedGroups.value_or(std::vector<TabGroup>{});
    std::set<Uuid> pinned;
    for (const auto& group : out) pinned.insert(group.id);
    if (auto workspace = workspaces.find(selectedProfileID.get());
        workspace != workspaces.end() && workspace->second.groups)
        for (const auto& group : *workspace->second.groups)
            if (!pinned.count(group.id)) out.push_back(group);
    return out;
}

Uuid BrowserWindowState::createGroup(BrowserTab& tab) {
    TabGroup group;
    auto workspace = workspaces.find(selectedProfileID.get());
    if (workspace == workspaces.end()) return group.id;
    std::optional<Uuid> hidden;
    if (browserSplit.get()) hidden = browserSplit.get()->right;
    auto orderable =
        sidebarTopLevelOrder(workspace->second.tabs, currentGroups(), workspace->second.sidebarOrder, hidden);
    if (!workspace->second.groups) workspace->second.groups.emplace();
    workspace->second.groups->push_back(group);
    if (!workspace->second.sidebarOrder) workspace->second.sidebarOrder = orderable;
    workspace->second.sidebarOrder->push_back(group.id);
    moveTab(tab, group.id);
    sidebarEntryCache.reset();
    objectWillChange.emit();
    scheduleSave();
    return group.id;
}

void BrowserWindowState::updateGroup(const Uuid& groupID, std::optional<Uuid> profileID,
                                     const std::function<void(TabGroup&)>& change) {
    const Uuid target = profileID.value_or(selectedProfileID.get());
    auto pinned = storedProfile(target).pinnedGroups.value_or(std::vector<TabGroup>{});
    for (const auto& group : pinned) {
        if (group.id != groupID) continue;
        TabGroup changed = group;
        change(changed);
        if (changed == group) return;
        application.updateProfile(target, [&](Profile& p) {
            if (!p.pinnedGroups) return;
            for (auto& g : *p.pinnedGroups)
                if (g.id == groupID) {
                    g = changed;
                    break;
                }
        });
        scheduleSave();
        return;
    }
    auto workspace = workspaces.find(target);
    if (workspace == workspaces.end() || !workspace->second.groups) return;
    for (auto& group : *workspace->second.groups) {
        if (group.id != groupID) continue;
        TabGroup changed = group;
        change(changed);
        if (changed == group) return;
        objectWillChange.emit();
        group = std::move(changed);
        sidebarEntryCache.reset();
        scheduleSave();
        return;
    }
}

void BrowserWindowState::expandGroup(const Uuid& groupID, std::optional<Uuid> profileID) {
    updateGroup(groupID, profileID, [](TabGroup& group) { group.collapsed = false; });
}

void BrowserWindowState::moveTab(BrowserTab& tab, std::optional<Uuid> groupID) {
    auto open = tabs();
    bool inWindow = std::any_of(open.begin(), open.end(), [&](const auto& t) { return t.get() == &tab; });
    if (owner(tab) != this || tab.profileID != selectedProfileID.get() || tab.pinned.get() || !inWindow)
        return;
    auto groups = currentGroups();
    const TabGroup* target = nullptr;
    for (const auto& group : groups)
        if (group.id == groupID) target = &group;
    if (groupID && !target) return;
    const bool changes = tab.groupID != groupID;
    if (changes)
        if (const auto& split = browserSplit.get();
            split && (split->left == tab.id || split->right == tab.id))
            endSplit();
    std::shared_ptr<BrowserTab> anchor;
    if (groupID) {
        auto unpinned = unpinnedTabs();
        for (auto it = unpinned.rbegin(); it != unpinned.rend(); ++it)
            if (it->get() != &tab && (*it)->groupID == groupID) {
                anchor = *it;
                break;
            }
    }
    if (changes) detachFromPinnedGroup(tab);
    tab.groupID = groupID;
    if (target && target->savedTabs && !tab.groupMemberID) {
        tab.groupMemberID = Uuid::make();
        tab.pinnedAddress = addressOf(tab.url.get());
    }
    updateSavedTab(tab);
    if (groupID) expandGroup(*groupID, selectedProfileID.get());
    if (changes && target && !target->savedTabs && anchor) moveTab(tab.id, anchor->id, true);
    sidebarEntryCache.reset();
}

void BrowserWindowState::syncGroupMember(BrowserTab& tab) {
    if (!tab.groupID || !tab.groupMemberID) return;
    if (!workspaceHolds(tab.profileID, tab.id)) return;
    auto pinned = storedProfile(tab.profileID).pinnedGroups.value_or(std::vector<TabGroup>{});
    auto group =
        std::find_if(pinned.begin(), pinned.end(), [&](const TabGroup& g) { return g.id == *tab.groupID; });
    if (group == pinned.end()) return;
    auto members = group->savedTabs.value_or(std::vector<SavedTab>{});
    auto entry = indexOf(members, *tab.groupMemberID);
    if (!tab.pinnedAddress && entry)
        tab.pinnedAddress =
            members[*entry].pinnedAddress ? members[*entry].pinnedAddress : members[*entry].address;
    SavedTab member = tab.savedTab();
    member.id = *tab.groupMemberID;
    member.groupMemberID.reset();
    auto updated = members;
    if (entry)
        updated[*entry] = member;
    else
        updated.push_back(member);
    if (updated == members) return;
    const Uuid groupID = group->id;
    application.updateProfile(tab.profileID, [&](Profile& p) {
        if (!p.pinnedGroups) return;
        for (auto& g : *p.pinnedGroups)
            if (g.id == groupID) {
                g.savedTabs = updated;
                break;
            }
    });
    scheduleSave();
}

void BrowserWindowState::detachFromPinnedGroup(BrowserTab& tab) {
    if (!tab.groupID || !tab.groupMemberID) return;
    const Uuid memberID = *tab.groupMemberID;
    updateGroup(*tab.groupID, tab.profileID, [&](TabGroup& group) {
        if (group.savedTabs)
            std::erase_if(*group.savedTabs, [&](const SavedTab& s) { return s.id == memberID; });
    });
    auto* runtime = application.runtime(tab.profileID);
    for (auto* window : allWindows(*this)) {
        if (auto preview = window->groupPreviews.find(memberID); preview != window->groupPreviews.end()) {
            auto removed = std::move(preview->second);
            window->groupPreviews.erase(preview);
            removed->dispose();
        }
        if (!runtime) continue;
        std::vector<std::shared_ptr<BrowserTab>> copies;
        for (const auto& [otherID, other] : runtime->tabs())
            if (other->windowID == window->id && other->groupMemberID == memberID) copies.push_back(other);
        for (const auto& copy : copies) {
            copy->groupMemberID.reset();
            copy->groupID.reset();
            if (!copy->pinned.get()) copy->pinnedAddress.reset();
            window->updateSavedTab(*copy);
        }
    }
    tab.groupMemberID.reset();
    tab.groupID.reset();
    if (!tab.pinned.get()) tab.pinnedAddress.reset();
}

std::shared_ptr<BrowserTab> BrowserWindowState::liveTab(BrowserTab& tab) {
    auto open = tabs();
    for (const auto& t : open)
        if (t.get() == &tab) return t;
    if (tab.profileID != selectedProfileID.get() || !tab.groupMemberID) return shared(*this, tab);
    auto groups = currentGroups();
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const TabGroup& g) { return g.id == tab.groupID; });
    if (group == groups.end() || !group->savedTabs) return shared(*this, tab);
    auto entry = indexOf(*group->savedTabs, *tab.groupMemberID);
    if (!entry) return shared(*this, tab);
    for (const auto& t : open)
        if (t->groupID == group->id && t->groupMemberID == tab.groupMemberID) return t;
    SavedTab copy = (*group->savedTabs)[*entry];
    copy.id = Uuid::make();
    copy.groupID = group->id;
    copy.groupMemberID = tab.groupMemberID;
    updateProfile(selectedProfileID.get(), [&](Profile& p) { p.tabs.push_back(copy); });
    return makeTab(copy, selectedProfileID.get());
}

}  // namespace mirl
