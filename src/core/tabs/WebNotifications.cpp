/*
 * Answers pages that ask for notification permission, and passes their notifications to the
 * desktop and clicks back to the page. Permission is worked out anew from preferences, profile and
 * site settings at each step, since it can change while a dialog is up. show() records under the
 * notification's identifier which tab and navigation it came from; activate() uses that record to
 * find the tab again, and close() and forgetProfile() remove it. Tabs are held weakly, so a
 * notification doesn't keep its tab alive.
 */
#include "core/tabs/WebNotifications.h"

#include <chrono>
#include <stdexcept>

#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageSheetPresenter.h"

namespace mirl {

namespace {

constexpr std::size_t deliveriesPerMinute = 5;
constexpr double rateWindowSeconds = 60;
constexpr std::size_t titleCharacters = 200;
constexpr std::size_t bodyCharacters = 1000;
constexpr std::size_t mostTargets = 200;

// An origin that doesn't parse or has no host is shown as it stands.
std::string hostOf(const std::string& origin) {
    auto url = Url::parse(origin);
    if (url && url->host() && !url->host()->empty()) return *url->host();
    return origin;
}

// Taken from the address of the page itself. A tab with no page or an unreadable address gives
// none, which equals no origin, so the callers' comparisons fail.
std::optional<std::string> currentSiteKey(const BrowserTab& tab) {
    const auto& page = tab.existingWebView();
    if (!page) return std::nullopt;
    auto address = Url::parse(page->address());
    if (!address) return std::nullopt;
    return siteOriginKey(*address);
}

}  // namespace

// The browser-wide switch and private mode come before the site's own setting, so a stored "allow"
// has no effect under them. A site with no stored choice, or another value, gets "default".
std::string notificationPermissionState(const BrowserPreferences& preferences, const Profile* profile,
                                        const std::string& origin) {
    if (!preferences.effectiveWebNotifications() || !profile || profile->privateMode) return "denied";
    if (profile->siteSettings) {
        if (auto it = profile->siteSettings->find(origin); it != profile->siteSettings->end()) {
            if (it->second.notifications == "allow") return "granted";
            if (it->second.notifications == "deny") return "denied";
        }
    }
    return "default";
}

// An origin gets an entry only when all profiles agree on a settled state. If one allows it and
// another has no choice stored, the states "granted" and "default" differ and the origin is left
// out. When `deliverable` is false, agreed grants are left out as well, while agreed denials stay.
std::map<std::string, bool> sharedNotificationPermissions(const BrowserPreferences& preferences,
                                                          const std::vector<Profile>& profiles, bool deliverable) {
    std::set<std::string> origins;
    for (const auto& profile : profiles)
        if (profile.siteSettings)
            for (const auto& [origin, site] : *profile.siteSettings)
                if (site.notifications) origins.insert(origin);
    std::map<std::string, bool> shared;
    if (profiles.empty()) return shared;
    for (const auto& origin : origins) {
        std::optional<std::string> common;
        for (const auto& profile : profiles) {
            auto state = notificationPermissionState(preferences, &profile, origin);
            if (common && *common != state) {
                common = "default";
                break;
            }
            common = state;
        }
        if (*common == "denied") shared[origin] = false;
        if (*common == "granted" && deliverable) shared[origin] = true;
    }
    return shared;
}

// activate() reads the page's id back as the text after the last dot, so this order matters and
// `pageID` must hold no dot.
std::string notificationIdentifier(const Uuid& tabID, const std::string& pageID) {
    return "web." + tabID.toString() + "." + pageID;
}

DesktopNotifier::Content notificationContent(const std::string& title, const std::string& body,
                                             const std::string& origin, bool silent) {
    return {prefixCharacters(title, titleCharacters), prefixCharacters(body, bodyCharacters), hostOf(origin), !silent};
}

namespace {

TabNotificationsHost* notificationHostOf(const BrowserTab& tab) {
    return tab.store() ? tab.store()->notificationHost() : nullptr;
}

}  // namespace

std::string WebNotifications::permissionState(const BrowserTab& tab, const std::string& origin) const {
    TabHost* host = tab.store();
    if (!host) return "denied";
    const Profile& profile = host->profile(tab.profileID);
    // The window answers an unknown id with a stand-in record.
    return notificationPermissionState(host->preferences(), profile.id == tab.profileID ? &profile : nullptr, origin);
}

// The checks that a late answer still concerns the page that asked: same navigation, same site,
// and no denial set meanwhile.
bool WebNotifications::stillCurrent(const BrowserTab& tab, const Uuid& navigation, const std::string& origin) const {
    if (tab.isDisposed || tab.currentNavigation.id != navigation) return false;
    if (currentSiteKey(tab) != origin) return false;
    return permissionState(tab, origin) != "denied";
}

void WebNotifications::request(BrowserTab& tab, const std::string& origin,
                               std::function<void(const std::string&)> done) {
    auto state = permissionState(tab, origin);
    // A settled choice is answered at once, without a dialog.
    if (state != "default") return done(state);
    TabHost* host = tab.store();
    TabNotificationsHost* window = notificationHostOf(tab);
    PageSheetPresenter* presenter = host ? host->sheetPresenter() : nullptr;
    // Only the selected tab of the key window may ask. Elsewhere the answer is "default" and
    // nothing is stored, so the page can ask again later.
    if (!host || !window || !host->isSelectedTab(tab) || !window->isKeyWindow() || !presenter)
        return done("default");
    std::string key = tab.profileID.toString() + origin;
    // One open question per profile and site: a second request meanwhile gets "default". finish()
    // has to run for the key to be freed.
    if (!requesting.insert(key).second) return done("default");

    SiteJavaScriptDialog dialog;
    dialog.title = "allow notifications from " + hostOf(origin) + "?";
    dialog.message = "this website can send notifications while it’s open in mirl. you can change this in website settings.";
    dialog.firstButton = "allow";
    dialog.secondButton = "don’t allow";
    dialog.windowTitle = "notifications";
    dialog.privateStyle = false;

    auto handle = tab.weakHandle();
    Uuid navigation = tab.currentNavigation.id;
    Uuid profileID = tab.profileID;
    auto finish = [this, handle, navigation, profileID, origin, key, done](int response) {
        requesting.erase(key);
        auto tab = handle.lock();
        // An aborted dialog or a page that moved on is answered "denied" without storing it,
        // because the user made no choice.
        if (!tab || response == sheetResponse::abort || !stillCurrent(*tab, navigation, origin)) return done("denied");
        TabNotificationsHost* host = notificationHostOf(*tab);
        if (response != sheetResponse::first) {
            if (host) host->storeSiteNotificationPermission(profileID, origin, false);
            return done("denied");
        }
        // The user's choice is the site's, kept even while the desktop shows no notifications
        // (the site panel says so); the page is granted only what can reach the desktop.
        if (!host) return done("denied");
        host->storeSiteNotificationPermission(profileID, origin, true);
        done(notifier && notifier->available() ? "granted" : "denied");
    };
    // The question goes away, unanswered, once the page that asked has moved on.
    auto current = [this, handle, navigation, origin] {
        auto tab = handle.lock();
        return tab && stillCurrent(*tab, navigation, origin);
    };
    tab.presentDialog(dialog, std::move(current),
                      [finish = std::move(finish)](const SheetAnswer& answer) { finish(answer.response); });
}

void WebNotifications::show(BrowserTab& tab, const std::string& origin, const std::string& pageID,
                            const std::string& title, const std::string& body, bool silent) {
    // Checked again for each notification, as the setting or the page may have changed since the
    // grant.
    if (permissionState(tab, origin) != "granted" || tab.isDisposed || currentSiteKey(tab) != origin)
        throw std::runtime_error("Notification permission is denied.");
    Date now = clock_.now();
    auto& dates = deliveries[tab.id];
    // A sliding window per tab: after deliveries at 0, 10, 20, 30 and 40 seconds, one at 50 is
    // refused, and one at 60 passes because the first has just dropped out.
    std::erase_if(dates, [&](const Date& date) { return now.secondsSince(date) >= rateWindowSeconds; });
    if (dates.size() >= deliveriesPerMinute) throw std::runtime_error("This website is sending notifications too quickly.");
    // Counted before the delivery is tried, so a failed delivery uses up a place; a refused one
    // doesn't.
    dates.push_back(now);

    auto identifier = notificationIdentifier(tab.id, pageID);
    std::erase_if(targets, [](const auto& entry) { return entry.second.tab.expired(); });
    // Stored before deliver(), so that a click can be matched as soon as the notification shows.
    // The same page id in the same tab replaces its earlier entry.
    targets[identifier] = Target{tab.profileID, tab.id, tab.weakHandle(), tab.currentNavigation.id};
    // Past the limit all entries but the new one are dropped; clicks on the older notifications
    // then do nothing.
    if (targets.size() > mostTargets) {
        auto newest = targets.extract(identifier);
        targets.clear();
        targets.insert(std::move(newest));
    }
    if (!notifier || !notifier->deliver(identifier, notificationContent(title, body, origin, silent)))
        throw std::runtime_error("This notification couldn’t be delivered.");
}

void WebNotifications::close(const BrowserTab& tab, const std::string& pageID) {
    auto identifier = notificationIdentifier(tab.id, pageID);
    if (notifier) notifier->withdraw({identifier});
    targets.erase(identifier);
}

void WebNotifications::activate(const std::string& identifier,
                                const std::function<void(BrowserTab&, const std::string& pageID)>& clickPage) {
    auto it = targets.find(identifier);
    if (it == targets.end()) return;
    auto tab = it->second.tab.lock();
    TabNotificationsHost* host = tab && !tab->isDisposed ? notificationHostOf(*tab) : nullptr;
    if (!host) return;
    // Copied before revealTab(), which runs window code, so that nothing below depends on the map
    // entry still being there.
    Uuid navigation = it->second.navigation;
    host->revealTab(*tab);
    // The tab is revealed even when its page has moved on, but the click goes only to the
    // navigation that showed the notification.
    if (tab->currentNavigation.id != navigation || !clickPage) return;
    auto dot = identifier.rfind('.');
    clickPage(*tab, dot == std::string::npos ? std::string() : identifier.substr(dot + 1));
}

void WebNotifications::forgetProfile(const Uuid& profileID) {
    // Collected first, as one list serves both the withdrawal from the desktop and the erasing,
    // which can't be done inside the loop over the map.
    std::vector<std::string> identifiers;
    for (const auto& [identifier, target] : targets)
        if (target.profileID == profileID) identifiers.push_back(identifier);
    if (identifiers.empty()) return;
    if (notifier) notifier->withdraw(identifiers);
    for (const auto& identifier : identifiers) targets.erase(identifier);
}

}  // namespace mirl
