#pragma once

#include <optional>
#include <string>

#include "core/model/BrowserPreferences.h"
#include "core/model/SiteSettings.h"

namespace mirl {

enum class PointerLockPolicy { deny, ask, allow };

// How a page's request to lock the pointer is answered: never while the app-wide setting forbids
// pointer capture, else as the site's choice says ("deny", "ask"; anything else allows).
PointerLockPolicy pointerLockPolicy(const BrowserPreferences& preferences, const SiteSettings* siteSettings);

// What decides whether a tab may hold the pointer lock right now.
struct PointerLockContext {
    bool hasWindow = false;            // the tab has its window state and that its native window
    bool viewInWindow = false;         // the tab's web view is in a window
    bool viewInOwnWindow = false;      // ...in a window other than the tab's (element full screen)
    bool viewInElementFullscreen = false;
    bool applicationActive = false;
    bool windowKeyVisibleWithoutSheet = false;
    bool omnibarVisible = false;
    bool findVisible = false;
    bool siteSettingsVisible = false;
    bool profileSelected = false;      // the window shows the tab's profile
    bool tabSelected = false;          // and this tab
    bool showsWebPage = false;         // not one of the browser's own pages
    bool hasSiteKey = false;           // the page's address has a site key
};

bool canHoldPointerLock(const PointerLockContext& context);

}  // namespace mirl
