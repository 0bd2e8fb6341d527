/*
 * Gives a window access to the profiles, tabs and preferences held by the application. Lookups go
 * by id on each call, through the application's profiles and its live runtimes, and saving and
 * preferences are passed straight on to it.
 */
#include "core/windows/WindowContext.h"

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowDownloads.h"

namespace mirl {

WindowContext::WindowContext(const Uuid& id, ApplicationState& application)
    : id(id), application(application), feedback(application.environment().mainQueue) {}

WindowContext::~WindowContext() = default;

const Profile& WindowContext::profileRecord(const Uuid& profileID) const {
    const Profile* stored = application.profile(profileID);
    // An unknown id falls back to the first profile, so the profile list must not be empty.
    return stored ? *stored : application.profiles->front();
}

const std::vector<SavedTab>& WindowContext::pinShortcuts(const Uuid& profileID) const {
    // Static because the method returns a reference, which must outlive the call.
    static const std::vector<SavedTab> none;
    const auto& pins = profileRecord(profileID).pinShortcuts;
    return pins ? *pins : none;
}

std::size_t WindowContext::historySize(const Uuid& profileID) const {
    return profileRecord(profileID).history.size();
}

void WindowContext::reloadContentRules() {
    const auto& runtimes = application.runtimes();
    auto live = runtimes.find(selectedProfileID.get());
    if (live == runtimes.end()) return;
    // Covers the tabs of the profile's runtime, whichever window they belong to.
    for (const auto& [id, tab] : live->second->tabs()) tab->applyContentRules();
}

SiteSettings& siteRecord(Profile& profile, const std::string& key, const BrowserPreferences& preferences) {
    if (!profile.siteSettings) profile.siteSettings.emplace();
    auto found = profile.siteSettings->find(key);
    if (found == profile.siteSettings->end()) {
        SiteSettings settings;
        // A new record takes the user agent mode in force now; an existing one is returned
        // unchanged, even if the preference has since changed.
        settings.userAgent = preferences.effectiveUserAgentMode();
        found = profile.siteSettings->emplace(key, std::move(settings)).first;
    }
    return found->second;
}

bool WindowContext::contains(const BrowserTab& tab) const {
    if (tab.isDisposed.get() || tab.windowID != id) return false;
    auto found = application.runtimes().find(tab.profileID);
    if (found == application.runtimes().end()) return false;
    // Compares the objects, not just the ids: a different tab object registered under the same id
    // does not count.
    return found->second->tab(tab.id).get() == &tab;
}

void WindowContext::scheduleSave() { application.scheduleSave(); }

BrowserPreferences WindowContext::preferences() const { return application.preferences(); }

void WindowContext::setPreferences(BrowserPreferences preferences) {
    application.setPreferences(std::move(preferences));
}

}  // namespace mirl
