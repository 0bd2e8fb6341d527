/*
 * Connects a tab's links to other applications with the window, profile and preferences they
 * depend on. WindowExternalAppLinks::open turns a cancelled navigation into a request and passes
 * it to the tab's own links object, which reaches the tab through a TabExternalAppLinkWindow. That
 * adapter holds the tab weakly and looks up its window on each call, so a tab that has gone or has
 * no window gets a fallback answer. The free functions read and write the remembered choices, in
 * the profile record or in the application's preferences.
 */
#include "core/windows/TabExternalAppLinks.h"

#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"
#include "core/web/PageNavigation.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

std::optional<ExternalAppLinkPreference> externalAppLinkPreference(const WindowContext& window,
                                                                   const std::string& appKey, const Uuid& profileID) {
    return externalAppLinkPreference(appKey, window.profileRecord(profileID), window.application.preferences());
}

void setExternalAppLinkPreference(WindowContext& window, const ExternalAppLinkPreference& preference,
                                  const std::string& appKey, const Uuid& profileID) {
    // This is a copy: changes to it count only once they are handed back through setPreferences.
    BrowserPreferences preferences = window.application.preferences();
    if (window.profileRecord(profileID).privateMode) {
        // The copied preferences are passed along but not stored in this branch, so a private
        // profile's choice stays out of the app-wide preferences.
        window.updateProfile(profileID, [&](Profile& p) { setExternalAppLinkPreference(preference, appKey, p, preferences); });
    } else {
        // A regular profile's choice goes to the preferences, which are all this writes.
        if (!preferences.externalAppLinks) preferences.externalAppLinks.emplace();
        (*preferences.externalAppLinks)[appKey] = preference;
        window.application.setPreferences(preferences);
    }
    window.scheduleSave();
}

void removeExternalAppLinkPreference(WindowContext& window, const std::string& appKey) {
    const Uuid currentID = window.selectedProfileRecord().id;
    const auto forget = [&appKey](Profile& p) {
        if (p.externalAppLinks) p.externalAppLinks->erase(appKey);
    };
    if (window.selectedProfileRecord().privateMode) {
        window.updateProfile(currentID, forget);
    } else {
        BrowserPreferences preferences = window.application.preferences();
        // Erase returns how many entries it removed, so the preferences are set again only when
        // the key was really there.
        if (preferences.externalAppLinks && preferences.externalAppLinks->erase(appKey))
            window.application.setPreferences(preferences);
        // The ids are gathered first and the profiles updated afterwards, so that updateProfile
        // does not change the list while the loop is still walking it.
        std::vector<Uuid> holding;
        for (const Profile& profile : window.application.profiles.get())
            if (!profile.privateMode && profile.externalAppLinks && profile.externalAppLinks->contains(appKey))
                holding.push_back(profile.id);
        for (const auto& id : holding) window.updateProfile(id, forget);
    }
    window.scheduleSave();
}

ExternalAppLinkPreferences externalAppLinkPreferences(const WindowContext& window) {
    return externalAppLinkPreferences(window.selectedProfileRecord(), window.application.preferences());
}

ExternalLinkTabFacts TabExternalAppLinkWindow::facts() const {
    ExternalLinkTabFacts facts;
    auto tab = tab_.lock();
    if (!tab || tab->isDisposed.get()) {
        // The other facts keep their defaults here, because a disposed tab is not asked for its
        // address or window.
        facts.disposed = true;
        return facts;
    }
    facts.navigationID = tab->currentNavigation.id;
    facts.pageAddress = tab->url.get();
    auto* window = WindowContext::owning(*tab);
    // A window counts only while the application has a coordinator. The facts below need just the
    // window itself, so they are still filled in without one.
    facts.hasWindow = window && window->application.coordinator;
    if (!window) return facts;
    facts.privateProfile = window->profileRecord(tab->profileID).privateMode;
    facts.windowShowsTabProfile = window->selectedProfileID.get() == tab->profileID;
    // The split the window shows holds its selected tab; a split that does not show leaves
    // only the selected tab on screen.
    auto split = tab->store()->activeSplit();
    facts.shown =
        window->selectedTab() == tab || (split && (split->left == tab->id || split->right == tab->id));
    // Having a native window is enough; whether it is minimized or hidden is not asked.
    facts.windowVisible = window->nativeWindow() != nullptr;
    return facts;
}

ExternalAppLinkPolicy TabExternalAppLinkWindow::effectivePolicy(const std::optional<std::string>& appKey,
                                                                const std::optional<std::string>& siteKey) const {
    auto tab = tab_.lock();
    auto* window = tab ? WindowContext::owning(*tab) : nullptr;
    // With no window there is no profile to read a choice from, so the link is blocked rather than
    // allowed by default.
    if (!window) return ExternalAppLinkPolicy::block;
    return effectiveExternalAppLinkPolicy(appKey, siteKey, window->profileRecord(tab->profileID),
                                          window->application.preferences());
}

std::optional<ExternalAppLinkPreference> TabExternalAppLinkWindow::preference(const std::string& appKey) const {
    auto tab = tab_.lock();
    auto* window = tab ? WindowContext::owning(*tab) : nullptr;
    if (!window) return std::nullopt;
    return externalAppLinkPreference(*window, appKey, tab->profileID);
}

void TabExternalAppLinkWindow::setPreference(const ExternalAppLinkPreference& preference, const std::string& appKey) {
    auto tab = tab_.lock();
    // With no window the choice is dropped silently, as there is no profile to store it under.
    if (auto* window = tab ? WindowContext::owning(*tab) : nullptr)
        setExternalAppLinkPreference(*window, preference, appKey, tab->profileID);
}

void TabExternalAppLinkWindow::presentAlert(const ExternalAppLinkAlert& alert, std::function<bool()> stillCurrent,
                                            std::function<void(bool open, bool remember)> answer) {
    auto tab = tab_.lock();
    if (!tab || !present_) {
        // The question cannot be shown, so it is answered at once as declined and not remembered;
        // otherwise the caller would wait for an answer that never comes.
        answer(false, false);
        return;
    }
    present_(*tab, alert, std::move(stillCurrent), std::move(answer));
}

void TabExternalAppLinkWindow::setError(const std::string& text) {
    auto tab = tab_.lock();
    if (auto* window = tab ? WindowContext::owning(*tab) : nullptr) window->error = text;
}

void WindowExternalAppLinks::open(const std::string& address, BrowserTab& tab, const NavigationAction& action) {
    auto& application = application_;
    if (!application.externalApplications) return;
    // This has to run before the lookup below. A new tab with the id of one that has gone would
    // otherwise find the old entry, whose links object still points at the expired tab.
    std::erase_if(tabs_, [](const auto& item) { return item.second.tab.expired(); });
    auto& entry = tabs_[tab.id];
    if (!entry.links) {
        entry.tab = tab.weakHandle();
        auto present = [&application](BrowserTab& asking, const ExternalAppLinkAlert& alert,
                                      std::function<bool()> stillCurrent,
                                      std::function<void(bool open, bool remember)> answer) {
            // The window is looked up when the question is asked, not when the entry is made, so a
            // tab that has since moved to another window asks there.
            auto* window = WindowContext::owning(asking);
            if (!window || !application.presentExternalAppLinkAlert) {
                answer(false, false);
                return;
            }
            application.presentExternalAppLinkAlert(window->state(), alert, std::move(stillCurrent),
                                                    std::move(answer));
        };
        // The adapter is made first because the links object is built on a reference to it. Entry
        // declares the two in the same order, so the links object is also destroyed first.
        entry.window = std::make_unique<TabExternalAppLinkWindow>(entry.tab, present);
        entry.links = std::make_unique<ExternalAppLinks>(*application.externalApplications, *entry.window);
    }
    ExternalLinkRequest request;
    request.link = address;
    // The engine's gesture flag: a script's click on a link is no click of the user's.
    request.userInitiated = action.userInitiated;
    // Only the frame the web process named counts as the main frame: the engine names none for
    // other requests.
    request.mainFrame = action.sourceFrame && action.sourceFrame->mainFrame;
    // The asking frame's site, so a frame of another site is judged as itself; an opaque origin
    // ("null") gives no address.
    if (action.sourceFrame) request.source = Url::parse(action.sourceFrame->origin);
    // Without a named source frame the request goes out with mainFrame false and its source left
    // at the default.
    entry.links->decide(request);
}

}  // namespace mirl
