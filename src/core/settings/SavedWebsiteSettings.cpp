/*
 * Reads and changes what the window's selected profile has saved for one site, and brings that
 * profile's open tabs into line. Site settings are keyed by origin, but exceptions from content
 * blocking are kept by host, so a change to an exception reaches every origin of that host.
 * Changes go to the profile first, then a save is scheduled, then the tabs follow. The selected
 * profile is looked up on each use, so the object follows the window's selection.
 */
#include "core/settings/SavedWebsiteSettings.h"

#include <algorithm>

#include "core/base/SiteOriginKey.h"
#include "core/base/UrlValue.h"
#include "core/model/Profile.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

SavedWebsiteSettings::SavedWebsiteSettings(WindowContext& window, std::string origin)
    : window_(window), origin_(std::move(origin)) {}

SiteSettings SavedWebsiteSettings::siteSettings() const {
    const auto& profile = window_.selectedProfileRecord();
    if (profile.siteSettings) {
        auto found = profile.siteSettings->find(origin_);
        if (found != profile.siteSettings->end()) return found->second;
    }
    return SiteSettings{};
}

std::optional<std::string> SavedWebsiteSettings::host() const {
    auto url = Url::parse(origin_);
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return url->host();
}

bool SavedWebsiteSettings::blockerEnabled() const { return window_.selectedProfileRecord().blockerEnabled; }

// Blocking is on unless the host is listed in allowedSites; an origin without a host counts as not
// blocked.
bool SavedWebsiteSettings::blocksContent() const {
    const auto& profile = window_.selectedProfileRecord();
    auto site = host();
    if (!profile.blockerEnabled || !site) return false;
    return std::find(profile.allowedSites.begin(), profile.allowedSites.end(), *site) ==
           profile.allowedSites.end();
}

// Changes an existing entry only: with none for the origin, `change` is not called and no entry is
// made, though the save and the tab refresh still run.
void SavedWebsiteSettings::write(const std::function<void(SiteSettings&)>& change) {
    window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
        if (!profile.siteSettings || profile.siteSettings->empty()) return;
        auto found = profile.siteSettings->find(origin_);
        if (found != profile.siteSettings->end()) change(found->second);
    });
    window_.scheduleSave();
    refreshLiveTabs();
}

void SavedWebsiteSettings::setBlocksContent(bool on) {
    auto site = host();
    if (!site) return;
    window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
        // Erasing first keeps the host in the list once, however often blocking is turned off.
        std::erase(profile.allowedSites, *site);
        if (!on) profile.allowedSites.push_back(*site);
    });
    window_.scheduleSave();
    window_.reloadContentRules();
    reloadHostPages(*site);
}

void SavedWebsiteSettings::resetOverrides() {
    auto site = host();
    const auto& allowed = window_.selectedProfileRecord().allowedSites;
    // Worked out before the update below, which erases the very exception it looks for.
    const bool excepted = site && std::find(allowed.begin(), allowed.end(), *site) != allowed.end();
    window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
        if (profile.siteSettings) profile.siteSettings->erase(origin_);
        if (site) std::erase(profile.allowedSites, *site);
    });
    window_.scheduleSave();
    refreshLiveTabs();
    // Site settings are applied to open tabs in place; only a removed exception calls for new
    // rules and a reload.
    if (excepted) {
        window_.reloadContentRules();
        reloadHostPages(*site);
    }
}

void SavedWebsiteSettings::refreshLiveTabs() {
    auto* runtime = window_.application.runtime(window_.selectedProfileID.get());
    if (!runtime) return;
    for (const auto& entry : runtime->tabs()) {
        const auto url = entry.second->url.get();
        // origin_ must have the form siteOriginKey gives, or no tab matches.
        if (!url || siteOriginKey(*url) != origin_) continue;
        entry.second->applySiteSettings(*url);
        entry.second->applyPointerLockSetting();
    }
}

void SavedWebsiteSettings::reloadHostPages(const std::string& site) {
    auto* runtime = window_.application.runtime(window_.selectedProfileID.get());
    if (!runtime) return;
    for (const auto& entry : runtime->tabs()) {
        const auto url = entry.second->url.get();
        // The host must match exactly: pages on a subdomain are not reloaded, while http and https
        // pages of the host both are.
        if (url && url->host() == site) entry.second->reload();
    }
}

void SavedWebsiteSettings::clearWebsiteData(const Uuid& profileID, std::function<void()> done) {
    auto url = Url::parse(origin_);
    // With nothing to clear, `done` still runs, at once, so a caller waiting for it is not left
    // hanging.
    if (!url || !window_.application.profile(profileID)) {
        if (done) done();
        return;
    }
    clearSiteDataThen(window_.application, *url, profileID, std::move(done));
}

std::string savedWebsiteClearMessage(const std::string& profileName) {
    return "this can sign you out of this site and its subdomains in " + profileName +
           ". It cannot be undone.";
}

}  // namespace mirl
