#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/SiteSettings.h"

namespace mirl {

class BrowserWindowState;
struct Profile;
class WindowContext;

// One opening of a window's site settings panel: the profile, tab, navigation, address and site
// key the window showed then. Every write checks that the window still shows exactly that, so
// a panel left open over another page, tab or profile changes nothing. Lives on the main thread.
class SiteSettingsSession : public std::enable_shared_from_this<SiteSettingsSession> {
public:
    // The window's commands the panel runs on its selected tab.
    struct Hooks {
        // Adds the selected tab's host to the profile's allowed sites, or takes it away.
        std::function<void()> toggleSiteBlockerAllowance;
        std::function<void(double factor)> setZoom;
        std::function<void()> resetZoom;
    };

    SiteSettingsSession(WindowContext& window, Hooks hooks);

    const Uuid profileID;
    const std::optional<Uuid> tabID;
    const std::optional<Url> url;
    const std::optional<std::string> origin;
    const std::optional<Uuid> navigationID;
    // Set when the panel that owns the session closes.
    bool invalidated = false;

    // The window still shows the session's profile, tab, navigation and site, and the profile
    // exists.
    bool isCurrent() const;
    // The window, while it lives.
    WindowContext* window() const;
    const Profile* profile() const;
    // The profile's record for the site, else the defaults.
    SiteSettings siteSettings() const;
    // The session's address's host as written; none without one.
    std::optional<std::string> host() const;
    // The address has a host and a site key: the panel shows the site's sections.
    bool hasSiteSections() const;

    // Writes one change into the site's record (made from the defaults when there is none) and
    // lets the selected tab apply what it can at once; a pointer-lock change also releases a
    // lock that is no longer allowed. Nothing unless the session is current.
    void updateSiteSetting(const std::function<void(SiteSettings&)>& change, bool pointerLock = false);
    // Removes the site's record; the blocker exception and the cookies stay.
    void resetOverrides();
    // The content-blocker exception for the site's host, switched.
    void toggleBlockerException();
    void setZoom(double factor);
    void resetZoom();
    void reload();

    // Counts the site's cookies in the profile; `done` gets the count only if the session is
    // still held (by a shared pointer) and current when the store answers.
    void loadCookieCount(std::function<void(std::size_t)> done) const;
    // Clears the site's cookies and website data in the profile; `done` runs when the run ends,
    // also when the profile was busy or gone and nothing ran. Nothing unless current.
    void clearWebsiteData(std::function<void()> done);

private:
    std::weak_ptr<BrowserWindowState*> window_;
    Hooks hooks_;
};

}  // namespace mirl
