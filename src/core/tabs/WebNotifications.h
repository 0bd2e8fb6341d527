#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/base/ProfileDataOwner.h"

namespace mirl {

class BrowserTab;
class WebNotifications;

// The window's side of its tabs' web notifications: the service, whether the window is the one
// the user works in, the site's stored answer, and bringing a tab forward.
class TabNotificationsHost {
public:
    virtual ~TabNotificationsHost() = default;

    virtual WebNotifications* notifications() { return nullptr; }
    // The window is the one the user works in now.
    virtual bool isKeyWindow() const { return false; }
    // Stores a site's answer to the notification question in the profile's site settings.
    virtual void storeSiteNotificationPermission(const Uuid&, const std::string&, bool) {}
    // Brings the tab's profile, the tab and the window forward.
    virtual void revealTab(BrowserTab&) {}
};

// The desktop's notification service, as the browser shows pages' notifications through it.
class DesktopNotifier {
public:
    struct Content {
        std::string title;
        std::string body;
        // The site, under the title.
        std::string subtitle;
        bool sound = true;
    };
    virtual ~DesktopNotifier() = default;
    // A service that can show notifications is there now.
    virtual bool available() const = 0;
    // Shows one notification under `identifier`; false when the desktop refused it.
    virtual bool deliver(const std::string& identifier, const Content& content) = 0;
    // Withdraws shown notifications.
    virtual void withdraw(const std::vector<std::string>& identifiers) = 0;
};

// A site's notification permission as the page reads it: "granted", "denied" or "default".
// Denied while the app-wide switch is off and in private profiles; else the site's stored
// choice ("allow", "deny"), "default" when it has none.
std::string notificationPermissionState(const BrowserPreferences& preferences, const Profile* profile,
                                        const std::string& origin);
// The answers every profile gives alike, for the web engine's single table that all pages
// read before they ask: a site is listed true when each profile grants it, false when each
// denies it, and left out (each page asks) when the profiles differ. A private profile denies
// every site, so while one is open no site is listed true; none is while `deliverable` is false.
std::map<std::string, bool> sharedNotificationPermissions(const BrowserPreferences& preferences,
                                                          const std::vector<Profile>& profiles, bool deliverable);
// "web.", the tab's id, "." and the page's own id for the notification.
std::string notificationIdentifier(const Uuid& tabID, const std::string& pageID);
// What the desktop shows: the title cut to 200 characters, the body to 1000, the site's host.
DesktopNotifier::Content notificationContent(const std::string& title, const std::string& body,
                                             const std::string& origin, bool silent);

// Web notifications of pages shown as desktop notifications: the permission of a site, the
// question to the user, delivery at most 5 a minute per tab, and a click back to the page.
class WebNotifications : public ProfileDataOwner {
public:
    // Where a click on a notification goes: the tab, while it still shows the same page.
    struct Target {
        Uuid profileID;
        Uuid tabID;
        std::weak_ptr<BrowserTab> tab;
        Uuid navigation;
    };

    explicit WebNotifications(Clock& clock) : clock_(clock) {}

    // The desktop's service; none shows nothing and grants nothing.
    DesktopNotifier* notifier = nullptr;

    std::map<std::string, Target> targets;
    std::map<Uuid, std::vector<Date>> deliveries;
    // The questions on screen, one per profile and site.
    std::set<std::string> requesting;

    std::string permissionState(const BrowserTab& tab, const std::string& origin) const;
    // Asks the user when the site's state is "default" and the tab may ask now; `done` gets the
    // state after it. "allow" is stored and "granted" answered only while the desktop has a
    // service to deliver; otherwise the page is told "denied" and nothing is stored.
    void request(BrowserTab& tab, const std::string& origin, std::function<void(const std::string&)> done);
    // Delivers a page's notification; throws with the reason when it may not or can't be shown.
    void show(BrowserTab& tab, const std::string& origin, const std::string& pageID, const std::string& title,
              const std::string& body, bool silent);
    void close(const BrowserTab& tab, const std::string& pageID);
    // A notification was clicked: its tab and window come forward and, while the tab still
    // shows the page, the page's notification (its own id) is clicked through `clickPage`.
    void activate(const std::string& identifier,
                  const std::function<void(BrowserTab&, const std::string& pageID)>& clickPage);

    // Drops the delivery targets of a profile and withdraws its shown notifications.
    void forgetProfile(const Uuid& profileID) override;

private:
    // The tab still shows the page of `origin` it showed at `navigation`, and may be asked.
    bool stillCurrent(const BrowserTab& tab, const Uuid& navigation, const std::string& origin) const;

    Clock& clock_;
};

}  // namespace mirl
