/*
 * Settles whether a page may lock the pointer: by preference and site choice when it asks, and by
 * the state of its window and tab at a given moment. The functions keep no state; a settings
 * change is found by taking pointerLockChoices before and after it and comparing the two.
 */
#include "core/web/PointerLockPolicy.h"

namespace mirl {

PointerLockPolicy pointerLockPolicy(const BrowserPreferences& preferences, const SiteSettings* siteSettings) {
    // Comes before the site's choice, so no site setting can override it.
    if (preferences.allowsPointerCapture == false) return PointerLockPolicy::deny;
    if (siteSettings && siteSettings->pointerLock) {
        if (*siteSettings->pointerLock == "deny") return PointerLockPolicy::deny;
        if (*siteSettings->pointerLock == "ask") return PointerLockPolicy::ask;
    }
    return PointerLockPolicy::allow;
}

bool canHoldPointerLock(const PointerLockContext& c) {
    if (!c.hasWindow || !c.viewInWindow) return false;
    // Element full screen moves the page to a window of its own.
    if (c.viewInOwnWindow && !c.viewInElementFullscreen) return false;
    if (!c.applicationActive || !c.windowKeyVisibleWithoutSheet) return false;
    if (c.omnibarVisible || c.findVisible || c.siteSettingsVisible) return false;
    if (!c.profileSelected || !c.tabSelected) return false;
    return c.showsWebPage && c.hasSiteKey;
}

PointerLockChoices pointerLockChoices(const std::optional<std::map<std::string, SiteSettings>>& siteSettings) {
    PointerLockChoices choices;
    if (siteSettings)
        for (const auto& [site, settings] : *siteSettings)
            if (settings.pointerLock) choices.emplace(site, *settings.pointerLock);
    return choices;
}

// The first pass finds removed and altered choices, the second the added ones: {a: ask, b: deny}
// against {b: allow, c: ask} gives a, b and c.
std::set<std::string> changedPointerLockSites(const PointerLockChoices& before, const PointerLockChoices& after) {
    std::set<std::string> changed;
    for (const auto& [site, choice] : before)
        if (auto it = after.find(site); it == after.end() || it->second != choice) changed.insert(site);
    for (const auto& [site, choice] : after)
        if (!before.contains(site)) changed.insert(site);
    return changed;
}

}  // namespace mirl
