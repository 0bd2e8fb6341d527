// The pin operations of a window: a pin's shortcut in the profile and its tabs in every window.

#include "core/base/Clock.h"
#include "core/base/Text.h"
#include "core/model/VisitRecording.h"
#include "core/sidebar/PinnedTabLayout.h"
#include "core/web/PointerLockOffer.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

// ---- pins ----

std::shared_ptr<BrowserTab> BrowserWindowState::workspaceTab(BrowserTab& tab) {
    if (workspaceHolds(tab.profileID, tab.id) || !tab.pinnedShortcutID) return shared(application, tab);
    auto made = materialisePin(tab.profileID, *tab.pinnedShortcutID);
    return made ? made : shared(application, tab);
}

std::shared_ptr<BrowserTab> BrowserWindowState::materialisePin(const Uuid& profileID,
                                                               const Uuid& shortcutID) {
    auto shortcuts = profileRecord(profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
    auto position = indexOf(shortcuts, shortcutID);
    if (!position) return nullptr;
    SavedTab copy = shortcuts[*position];
    copy.id = Uuid::make();
    copy.pinnedShortcutID = shortcutID;
    updateProfile(profileID, [&](Profile& p) { p.tabs.push_back(copy); });
    return makeTab(copy, profileID);
}

void BrowserWindowState::registerPinShortcut(BrowserTab& tab) {
    if (!tab.pinned.get()) return;
    auto shortcuts = profileRecord(tab.profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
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
    auto shortcuts = profileRecord(tab.profileID).pinShortcuts.value_or(std::vector<SavedTab>{});
    auto position = indexOf(shortcuts, *tab.pinnedShortcutID);
    if (!position) return;
    const SavedTab shortcut = shortcuts[*position];
    if (!tab.pinnedAddress) tab.pinnedAddress = shortcut.homeAddress();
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
    for (auto* window : allWindows(application, *this))
        for (const auto& [otherID, other] : found->second->tabs()) {
            if (other.get() == &tab || other->windowID != window->id || other->profileID != tab.profileID ||
                other->pinnedShortcutID != shortcut.id)
                continue;
            other->pinnedTitle = updated.pinnedTitle;
            other->pinnedIcon = updated.pinnedIcon;
            other->pinPresentation = updated.pinPresentation;
            other->pinnedAddress = updated.pinnedAddress;
            if (auto workspace = window->tabStrip.workspaces.find(tab.profileID);
                workspace != window->tabStrip.workspaces.end())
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
    for (auto* window : allWindows(application, *this)) {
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

// ---- previews ----

void BrowserWindowState::schedulePreviewRefresh() const {
    if (previewRefreshPending) return;
    previewRefreshPending = true;
    auto weak = lifetime_.weak();
    application.environment().mainQueue.post([weak] {
        if (auto* self = Lifetime<BrowserWindowState>::get(weak)) self->refreshPreviews();
    });
}

void BrowserWindowState::refreshPreviews() {
    previewRefreshPending = false;
    auto showAddress = [](BrowserTab& preview, const SavedTab& entry) {
        preview.pinnedAddress = entry.homeAddress();
        std::optional<Url> target = entry.address ? Url::parse(*entry.address) : std::nullopt;
        if (preview.url.get() != target) preview.setURL(target);
    };
    auto assign = [](auto& field, const auto& value) {
        if (field.get() != value) field = value;
    };
    const Profile& shown = profileRecord(selectedProfileID.get());
    for (const auto& shortcut : shown.pinShortcuts.value_or(std::vector<SavedTab>{})) {
        auto found = pinPreviews.find(shortcut.id);
        if (found == pinPreviews.end() || found->second->isDisposed.get()) continue;
        BrowserTab& preview = *found->second;
        assign(preview.title, shortcut.title);
        assign(preview.pinnedTitle, shortcut.pinnedTitle);
        assign(preview.pinnedIcon, shortcut.pinnedIcon);
        assign(preview.pinPresentation, shortcut.pinPresentation);
        showAddress(preview, shortcut);
    }
    for (const auto& group : shown.pinnedGroups.value_or(std::vector<TabGroup>{}))
        for (const auto& member : group.savedTabs.value_or(std::vector<SavedTab>{})) {
            auto found = groupPreviews.find(member.id);
            if (found == groupPreviews.end() || found->second->isDisposed.get()) continue;
            BrowserTab& preview = *found->second;
            assign(preview.title, member.title);
            assign(preview.customTitle, member.customTitle);
            showAddress(preview, member);
        }
    sidebarEntryCache.reset();
    tabStrip.arrangementChanged.emit(selectedProfileID.get());
    objectWillChange.emit();
}

}  // namespace mirl
