#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/model/BrowserPreferences.h"
#include "core/model/SiteSettings.h"

namespace mirl {

enum class PointerLockPolicy { deny, ask, allow };

// How a page's request to lock the pointer is answered: never while the app-wide setting forbids
// pointer capture, else as the site's choice says ("deny", "ask"; anything else allows).
PointerLockPolicy pointerLockPolicy(const BrowserPreferences& preferences, const SiteSettings* siteSettings);

// The sites of a profile that carry a pointer-lock choice, with that choice.
using PointerLockChoices = std::map<std::string, std::string>;
PointerLockChoices pointerLockChoices(const std::optional<std::map<std::string, SiteSettings>>& siteSettings);
// The sites whose choice differs between two readings (set, changed or removed).
std::set<std::string> changedPointerLockSites(const PointerLockChoices& before, const PointerLockChoices& after);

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
