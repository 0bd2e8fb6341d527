// A window's profiles: switching between them, making a profile's tabs the first time the
// window shows it, and letting go of a deleted or closed profile.

#include <algorithm>

#include "core/ai/SideChatState.h"
#include "core/ai/tab/TabChat.h"
#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/Desktop.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/ExtensionWindow.h"
#include "core/windows/WindowImportTarget.h"

namespace mirl {

namespace {

bool hasExtensionScheme(const std::optional<std::string>& address) {
    if (!address) return false;
    auto url = Url::parse(*address);
    return url && url->scheme() == std::string("webkit-extension");
}

}  // namespace

// ---- profiles in the window ----

void BrowserWindowState::selectProfile(const Uuid& profileID, bool animated) {
    if (!application.profile(profileID)) return;
    if (profileID == selectedProfileID.get() && profileSwitch.swipeDistance.get() == 0 &&
        profileSwitch.resistance.get() == 0)
        return;
    switchProfile(profileID, animated);
}

void BrowserWindowState::switchProfile(const Uuid& target, bool animated) {
    const bool reduceMotion = application.environment().desktop.reduceMotion;
    profileSwitch.transitionBounces = animated && !reduceMotion;
    const auto& all = application.profiles.get();
    auto indexOf = [&](const Uuid& profileID) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].id == profileID) return i;
        return std::nullopt;
    };
    std::size_t targetIndex = indexOf(target).value_or(0);
    auto current = indexOf(selectedProfileID.get());
    int direction = current ? (*current < targetIndex ? 1 : -1) : (targetIndex != 0 ? 1 : -1);
    if (target != selectedProfileID.get() && !reduceMotion) {
        profileSwitch.transitionOrigin = selectedProfileID.get();
        // A swipe towards the target already covered part of the way.
        double covered = 0;
        if (current && profileSwitch.swipeDistance.get() != 0) {
            std::ptrdiff_t next =
                static_cast<std::ptrdiff_t>(*current) + (profileSwitch.swipeDistance.get() > 0 ? 1 : -1);
            if (next >= 0 && next < static_cast<std::ptrdiff_t>(all.size()) && all[next].id == target)
                covered = profileSwitch.swipeDistance.get();
        }
        profileSwitch.transitionStart = direction * application.preferences().sidebarWidth - covered;
        profileSwitch.transitionID = Uuid::make();
    }
    profileSwitch.swipeDistance = 0;
    profileSwitch.resistance = 0;
    if (target == selectedProfileID.get()) return;

    sideChat.cancelOpening();
    split.touchTabs(application.environment().clock.now());
    split.end();
    passwordFill.cancel(true);
    tabHover.dismiss();
    profileSwitch.direction = direction;
    feedback.dismiss();
    pointerLock.clear();
    tabList.selectedTabIDs = std::set<Uuid>{};
    tabList.selectionAnchor.reset();
    tabList.editingGroupID = std::nullopt;
    // The conversations beside the tabs the window leaves are kept and end; one that can't be
    // kept stays with its tab.
    for (const auto& tab : tabs())
        if (auto* chat = TabChat::existingSideChatOf(*tab)) chat->retire();
    selectedProfileID = target;
    omnibar.visible = false;
    passwords.passwordOffer = std::nullopt;
    passwords.passwordFillOffer = std::nullopt;
    sitePanelController.visible = false;
    find.visible = false;
    translationText = std::nullopt;
    restoreProfileTabs(target);
    if (auto* runtime = application.runtime(target))
        runtime->extensions().controller().didFocusWindow(extensionWindow(target));
    scheduleSave();
    application.pagesOnScreenChanged();
}

void BrowserWindowState::restoreProfileTabs(const Uuid& profileID,
                                            std::shared_ptr<const WebPageConfiguration> configuration) {
    if (restoredProfiles.count(profileID)) {
        if (auto selected = selectedTab()) selected->activate();
        split.activateTabs();
        return;
    }
    restoredProfiles.insert(profileID);
    ProfileRuntime* runtime = application.runtime(profileID);
    if (!runtime) return;
    runtime->extensions().controller().didOpenWindow(extensionWindow(profileID));
    auto saved = savedTabs(profileID);
    bool showsExtensionPage = std::any_of(
        saved.begin(), saved.end(), [](const SavedTab& tab) { return hasExtensionScheme(tab.address); });
    if (!showsExtensionPage) {
        restoreTab(saved, profileID, std::move(configuration));
        return;
    }
    // Extension pages need their extension loaded first.
    auto weak = lifetime_.weak();
    application.environment().mainQueue.post([weak, profileID, saved, configuration] {
        auto* self = Lifetime<BrowserWindowState>::get(weak);
        if (!self) return;
        BrowserWindowState& window = *self;
        auto found = window.application.runtimes().find(profileID);
        if (found == window.application.runtimes().end()) return;
        found->second->afterExtensionRestoration([weak, profileID, saved, configuration] {
            auto* self = Lifetime<BrowserWindowState>::get(weak);
            // A profile forgotten in the meantime gets no tabs.
            if (self && self->restoredProfiles.count(profileID))
                self->restoreTab(saved, profileID, configuration);
        });
    });
}

void BrowserWindowState::forgetProfile(const Uuid& profileID) {
    if (selectedProfileID.get() == profileID)
        for (const auto& p : application.profiles.get())
            if (p.id != profileID && !p.privateMode) {
                selectProfile(p.id, false);
                break;
            }
    if (editingProfileID.get() == profileID) editingProfileID = std::nullopt;
    sidebarEntryCache.reset();
    for (auto* previews : {&groupPreviews, &pinPreviews})
        for (auto it = previews->begin(); it != previews->end();) {
            if (it->second->profileID != profileID) {
                ++it;
                continue;
            }
            it->second->dispose();
            it = previews->erase(it);
        }
    passwordFill.cancel(true);
    if (passwords.passwordOffer.get() && passwords.passwordOffer.get()->profileID == profileID)
        passwords.passwordOffer = std::nullopt;
    if (auto found = application.runtimes().find(profileID); found != application.runtimes().end()) {
        ProfileRuntime& runtime = *found->second;
        std::vector<std::shared_ptr<BrowserTab>> mine;
        for (const auto& [tabID, tab] : runtime.tabs())
            if (tab->windowID == id) mine.push_back(tab);
        for (const auto& tab : mine) {
            restoredInteractionStates.erase(tab->id);
            disposeTab(*tab, runtime);
        }
    }
    tabStrip.forget(profileID);
    restoredProfiles.erase(profileID);
    adapters.erase(profileID);
}

void BrowserWindowState::importPreviews(const ImportRequest& request,
                                        std::function<void(std::vector<Uuid>, std::exception_ptr)> done) {
    WindowImportTarget::Hooks hooks{
        .historyDidChange = [this](const Uuid& profileID) { historyDidChange(profileID); },
        .workspacesReplaced =
            [this] {
                sidebarEntryCache.reset();
                scheduleChangeNotification();
            },
        .openBackgroundTab =
            [this](std::optional<Url> url, const Uuid& profileID) {
                return openTab(std::move(url), profileID, false, nullptr, false);
            },
        .togglePinned = [this](BrowserTab& tab) { togglePinned(tab); },
        .selectProfile = [this](const Uuid& profileID) { selectProfile(profileID, false); },
    };
    mirl::importPreviews(request, std::make_shared<WindowImportTarget>(*this, tabStrip, std::move(hooks)),
                         application.environment().clock.now().unixSeconds(), std::move(done));
}

}  // namespace mirl
