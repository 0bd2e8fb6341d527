/*
 * Remembers what a window showed at one moment and lets site settings be read and changed only
 * against that memory. The constructor copies the profile, tab, address, site key and navigation,
 * and isCurrent compares them with the window's present state before a change goes through.
 * Setting changes are written to the profile's record under the site key, scheduled for saving,
 * and then applied to the selected tab. Zoom and the blocker exception go out through the hooks,
 * and website data through the clearing functions and the profile's data store.
 */
#include "core/privacy/window/SiteSettingsSession.h"

#include "core/base/SiteOriginKey.h"
#include "core/privacy/SiteSettingsRules.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

std::shared_ptr<BrowserTab> selected(const WindowContext& window) { return window.selectedTab(); }

std::optional<Uuid> selectedTabID(const WindowContext& window) {
    auto tab = selected(window);
    return tab ? std::optional<Uuid>(tab->id) : std::nullopt;
}

std::optional<Url> selectedURL(const WindowContext& window) {
    auto tab = selected(window);
    return tab ? tab->url.get() : std::nullopt;
}

std::optional<Uuid> selectedNavigation(const WindowContext& window) {
    auto tab = selected(window);
    return tab ? std::optional<Uuid>(tab->currentNavigation.id) : std::nullopt;
}

}  // namespace

// Members are initialized in the order the class declares them, so `url` must stay declared before
// `origin`, which is computed from it. The window is held weakly and may go before the session
// does.
SiteSettingsSession::SiteSettingsSession(WindowContext& window, Hooks hooks)
    : profileID(window.selectedProfileID.get()),
      tabID(selectedTabID(window)),
      url(selectedURL(window)),
      origin(siteOriginKey(url)),
      navigationID(selectedNavigation(window)),
      window_(window.aliveHandle()),
      hooks_(std::move(hooks)) {}

WindowContext* SiteSettingsSession::window() const { return WindowContext::of(window_); }

// Empty values compare equal: a session opened with no selected tab stays current while none is
// selected. Of the address only the site key counts, so a change of path that keeps both the key
// and the navigation ID leaves the session current.
bool SiteSettingsSession::isCurrent() const {
    if (invalidated) return false;
    WindowContext* w = window();
    if (!w) return false;
    if (w->selectedProfileID.get() != profileID) return false;
    if (selectedTabID(*w) != tabID || selectedNavigation(*w) != navigationID) return false;
    if (siteOriginKey(selectedURL(*w)) != origin) return false;
    return w->application.profile(profileID) != nullptr;
}

const Profile* SiteSettingsSession::profile() const {
    WindowContext* w = window();
    return w ? w->application.profile(profileID) : nullptr;
}

// Returns a copy, so changing the result stores nothing. With the window gone the defaults are
// built without a user agent preference.
SiteSettings SiteSettingsSession::siteSettings() const {
    const Profile* p = profile();
    if (origin && p && p->siteSettings) {
        auto found = p->siteSettings->find(*origin);
        if (found != p->siteSettings->end()) return found->second;
    }
    WindowContext* w = window();
    return defaultSiteSettings(w ? w->application.preferences().userAgentMode : std::nullopt);
}

std::optional<std::string> SiteSettingsSession::host() const {
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return url->host();
}

bool SiteSettingsSession::hasSiteSections() const { return host() && origin; }

void SiteSettingsSession::updateSiteSetting(const std::function<void(SiteSettings&)>& change,
                                            bool pointerLock) {
    if (!isCurrent()) return;
    WindowContext* w = window();
    if (!w || !origin || !url) return;
    const SiteSettings base = defaultSiteSettings(w->application.preferences().userAgentMode);
    w->updateProfile(profileID, [&](Profile& p) {
        if (!p.siteSettings) p.siteSettings.emplace();
        auto found = p.siteSettings->find(*origin);
        // The defaults only seed a missing record. A second change finds the first one's record
        // and keeps its other fields, even if the preferences have changed since.
        if (found == p.siteSettings->end()) found = p.siteSettings->emplace(*origin, base).first;
        change(found->second);
    });
    w->scheduleSave();
    // The update and the save call out into the window, so the selection is checked again before a
    // tab is given this session's settings.
    if (!isCurrent()) return;
    auto tab = w->selectedTab();
    if (!tab) return;
    tab->applySiteSettings(*url);
    if (pointerLock) tab->applyPointerLockSetting();
}

void SiteSettingsSession::resetOverrides() {
    if (!isCurrent()) return;
    WindowContext* w = window();
    if (!w || !origin || !url) return;
    // Erasing an absent key does nothing, and siteSettings falls back to the defaults afterwards.
    // The removed record may have held a pointer-lock choice, so that setting is applied again
    // below without a flag.
    w->updateProfile(profileID, [&](Profile& p) {
        if (p.siteSettings) p.siteSettings->erase(*origin);
    });
    w->scheduleSave();
    if (!isCurrent()) return;
    if (auto tab = w->selectedTab()) {
        tab->applySiteSettings(*url);
        tab->applyPointerLockSetting();
    }
}

void SiteSettingsSession::toggleBlockerException() {
    if (!isCurrent()) return;
    // A hook may be left unset; calling an empty std::function would throw.
    if (window() && hooks_.toggleSiteBlockerAllowance) hooks_.toggleSiteBlockerAllowance();
}

void SiteSettingsSession::setZoom(double factor) {
    if (!isCurrent()) return;
    if (window() && hooks_.setZoom) hooks_.setZoom(factor);
}

void SiteSettingsSession::resetZoom() {
    if (!isCurrent()) return;
    if (window() && hooks_.resetZoom) hooks_.resetZoom();
}

void SiteSettingsSession::reload() {
    if (!isCurrent()) return;
    WindowContext* w = window();
    if (auto tab = w ? w->selectedTab() : nullptr) tab->reload();
}

// `done` is not called without a host, a current session or a store, so a caller must not depend
// on an answer. A session not owned by a shared pointer gives an expired weak pointer here, and
// its answer is dropped.
void SiteSettingsSession::loadCookieCount(std::function<void(std::size_t)> done) const {
    auto siteHost = host();
    if (!siteHost || !isCurrent()) return;
    WindowContext* w = window();
    ProfileRuntime* runtime = w ? w->application.runtime(profileID) : nullptr;
    std::shared_ptr<WebsiteDataStore> store = runtime ? runtime->dataStore() : nullptr;
    if (!store) return;
    // The panel may have let the session go by the time the store answers.
    std::weak_ptr<const SiteSettingsSession> self = weak_from_this();
    store->fetchCookies([self, siteHost, done = std::move(done)](std::vector<WebsiteCookie> cookies) {
        auto session = self.lock();
        if (!session || !session->isCurrent()) return;
        done(siteCookieCount(cookies, *siteHost));
    });
}

void SiteSettingsSession::clearWebsiteData(std::function<void()> done) {
    if (!isCurrent() || !url) return;
    WindowContext* w = window();
    // isCurrent has just found the window, so `w` is not null. The run takes nothing from the
    // session but copies, so it goes on, and `done` still runs, after the session is gone.
    clearSiteDataThen(w->application, *url, profileID, std::move(done));
}

}  // namespace mirl
