#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <functional>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/base/Uuid.h"
#include "core/web/LinkDisposition.h"
#include "core/web/BrowserSplit.h"
#include "core/web/PointerLockOffer.h"
#include "core/web/PointerLockPolicy.h"
#include "core/extensions/WebStoreBridge.h"
#include "core/tabs/PageScriptMessages.h"
#include "core/web/WebPage.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class PageSheetPresenter;
class TabNotificationsHost;
class TabPointerLockHost;
class WebNotifications;

// What a tab asks of the window that owns it (the window state) and, through it, of the
// application: its profile, preferences and website data, and the window operations that a
// page's navigations lead to. The window detaches its tabs before it goes away.
class TabHost {
public:
    virtual ~TabHost() = default;

    virtual Uuid windowID() const = 0;
    // Two windows of one application answer the same object.
    virtual const void* application() const = 0;
    // The profile's record (settings, history, pins); its tab layout is the window's business.
    // Read, not copied: a profile's history can be long and navigations ask often.
    virtual const Profile& profile(const Uuid& profileID) const = 0;
    virtual Uuid selectedProfileID() const = 0;
    virtual const BrowserPreferences& preferences() const = 0;

    virtual WebPageFactory& pageFactory() = 0;
    // The profile's website data, made with its runtime on first use.
    virtual std::shared_ptr<WebsiteDataStore> dataStore(const Uuid& profileID) = 0;

    // The content blocker's rule lists for pages whose profile blocks content.
    virtual std::vector<ContentRuleListRef> contentRuleLists() const { return {}; }
    // The blocker has no lists yet; a filtered page's load waits until `next` runs.
    virtual bool contentRulesPending() const { return false; }
    virtual void whenContentRulesReady(std::function<void()> next) { next(); }
    // At a start, the profile's extensions that filter requests haven't set up their listeners
    // and rules yet; a page's load waits until `next` runs (a few seconds at most).
    virtual bool requestFiltersPending(const Uuid& /*profileID*/) const { return false; }
    virtual void whenRequestFiltersReady(const Uuid& /*profileID*/, std::function<void()> next) { next(); }

    // Opens what the user gave as an address, as the address bar opens it (or in a new tab).
    virtual void openAddress(const std::string& /*text*/, bool /*newTab*/) {}
    // Shows the window's error message.
    virtual void showError(const std::string& /*message*/) {}
    // Gives the keyboard focus to the selected tab's page (or its reading view).
    virtual void focusPage() {}
    // The tab was torn down.
    virtual void tabDisposed(const Uuid& /*tabID*/) {}
    // The tab's page took the zoom its site keeps, which differs from the one it had.
    virtual void siteZoomApplied(BrowserTab&, double /*before*/, double /*after*/) {}
    // A page was made or changed what it shows: the pages' activity settings follow.
    virtual void pagesOnScreenChanged() {}
    virtual void webViewMade() { pagesOnScreenChanged(); }

    // Gives a tab just made its features' helpers (BrowserTab::features), each made with the
    // side of the window its feature asks.
    virtual void attachFeatures(BrowserTab&) = 0;
    // The window state this host is the tabs' side of, for the code above the tabs that works on
    // a tab's window; none for a host that is no window's.
    virtual BrowserWindowState* ownerWindow() { return nullptr; }
    // The tab is listed among this window's live tabs and not disposed.
    virtual bool contains(const BrowserTab& tab) const = 0;
    virtual bool isSelectedTab(const BrowserTab& tab) const = 0;
    // Something of the window needs the tab's page kept: it shows in the split, a prompt or
    // offer is tied to it, a sheet is up, or a download of its profile is running.
    virtual bool holdsTabAwake(const BrowserTab&) const { return false; }
    // Copies the tab's saved record into the workspace (when it changed) and schedules a save.
    virtual void updateSavedTab(BrowserTab& tab) = 0;
    // Adds the tab's page to its profile's history when the rules allow it; the new visit's
    // id, or none when none was added.
    virtual std::optional<Uuid> recordVisit(BrowserTab& tab) = 0;
    // The page's own title came after its visit was recorded without it: the visit takes the
    // tab's title.
    virtual void retitleVisit(BrowserTab& tab, const Uuid& visitID) = 0;
    // The extension store's origin, whose listing pages install into the browser.
    virtual std::string webStoreOrigin() const { return defaultWebStoreOrigin; }
    // A message of the store page script in one of the window's tabs.
    virtual void webStoreMessage(BrowserTab&, const StoreMessage&, const ScriptMessageSender&) {}
    // The window's side of its tabs' pointer lock; none where it has none, and the tabs' pages
    // then never hold the pointer.
    virtual TabPointerLockHost* pointerLock() { return nullptr; }
    // The split the window shows now; none while it shows a single page.
    virtual std::optional<BrowserSplit> activeSplit() const = 0;
    virtual void openLink(const std::string& address, LinkDisposition disposition, const Uuid& profileID,
                          BrowserTab& opener) = 0;
    // An address in a scheme the tab does not load, for the links that open other applications.
    virtual void openExternally(const std::string& address, BrowserTab& tab,
                                const NavigationAction& action) = 0;
    virtual void requestCloseTab(BrowserTab& tab) = 0;
    // The page agreed to close (or closed itself): the tab goes.
    virtual void closeTab(BrowserTab& tab) = 0;

    // ---- pages that open and close windows ----
    // A selected tab of this window for a page that `opener`'s page asked for, linked to its
    // opener; its page is to be made with `configuration`. None when the window can't open one.
    virtual std::shared_ptr<BrowserTab> openTabForPage(BrowserTab&, std::shared_ptr<const WebPageConfiguration>) {
        return nullptr;
    }
    // The selected tab of a new pop-up window for a page that `opener`'s page asked for, linked
    // to its opener; its page is to be made with `configuration`. None when no window opens.
    virtual std::shared_ptr<BrowserTab> openWindowForPage(BrowserTab&, std::shared_ptr<const WebPageConfiguration>) {
        return nullptr;
    }
    // The window was opened for a page's new-window request.
    virtual bool isPopupWindow() const { return false; }
    // The tabs the window holds for the shown profile.
    virtual std::size_t tabCount() const { return 0; }
    // Closes the window as its user would.
    virtual void closeWindow() {}
    // The window's notice that a pop-up was blocked ("pop-up blocked from …"), whose action
    // `open` opens it after all; and the short notice that it couldn't be.
    virtual void showBlockedPopupNotice(const std::string&, std::function<void()>) {}
    virtual void showPopupReopenFailedNotice() {}
    // Takes the pop-up-blocked notice away, if it shows.
    virtual void dismissBlockedPopupNotice() {}

    // ---- what a page asks of the user ----
    // The window's sheets; none where the window shows none (the page then gets the dismissed
    // answer).
    virtual PageSheetPresenter* sheetPresenter() { return nullptr; }
    // Fires before the window's selection or shown profile changes; none when it can't tell.
    virtual sigc::signal<void()>* windowWillChange() { return nullptr; }
    virtual void selectTab(BrowserTab&) {}

    // ---- web notifications ----
    // The window's side of its tabs' notifications; none where pages get none.
    virtual TabNotificationsHost* notificationHost() { return nullptr; }
};

}  // namespace mirl
