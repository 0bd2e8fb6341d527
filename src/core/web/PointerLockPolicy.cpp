#include "core/web/PointerLockPolicy.h"

namespace mirl {

PointerLockPolicy pointerLockPolicy(const BrowserPreferences& preferences, const SiteSettings* siteSettings) {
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

}  // namespace mirl
