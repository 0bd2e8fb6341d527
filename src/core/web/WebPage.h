#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/JsonValue.h"
#include "core/base/RgbaColor.h"
#include "core/web/PageDownloads.h"
#include "core/web/PageFind.h"
#include "core/web/PageMedia.h"
#include "core/web/PageNavigation.h"
#include "core/web/PagePrinting.h"
#include "core/web/PageScripts.h"
#include "core/web/PageSnapshots.h"
#include "core/web/PageZoom.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

class PageRequestDelegate;
class WebPage;

// What a page asks of the tab that owns it: the navigation policy, and the tab's own view
// of back and forward, which reaches beyond the page's list into the tab that opened it.
class WebPageDelegate {
public:
    virtual ~WebPageDelegate() = default;
    // Any navigation of the page: of one of its frames (the engine does not say which) or of a
    // new window. Answers once, before the call returns, and changes nothing that belongs to
    // the main frame's document: that waits for `decideMainFrameNavigation`.
    virtual NavigationPolicy decideNavigationPolicy(const NavigationAction& action) = 0;
    // The main frame is about to show a navigation the page allowed: `action` is the one it was
    // allowed as, with the address it loads now (after redirects). Once per main-frame
    // navigation: before its commit when it has a response (cancel then stops it), else at its
    // commit (the answer then stops nothing). May change `preferences` for the document.
    virtual NavigationPolicy decideMainFrameNavigation(const NavigationAction& action,
                                                       WebpagePreferences& preferences) = 0;
    // The response to a navigation of one of the page's frames arrived: show it, save it as a
    // download or drop it. Answers once, before the call returns.
    virtual NavigationPolicy decideResponsePolicy(const WebPage* /*source*/, const NavigationResponse&) {
        return NavigationPolicy::allow;
    }
    // The engine started a download for the page `source` (not one the page was asked to
    // start); it goes on as the engine's own unless the delegate hands it on.
    virtual void pageStartedDownload(const WebPage* /*source*/, std::shared_ptr<DownloadTransfer>) {}
    // A mouse button went down in the page, at `x`, `y` in the coordinates of the page's window.
    virtual void pagePressed(double /*x*/, double /*y*/) {}
    // Back (true) or forward destinations, nearest first.
    virtual std::vector<HistoryItemRef> historyItems(bool backward) = 0;
    virtual std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) = 0;
    virtual bool hasOpenerTrail() const = 0;
    virtual bool hasOpenerReturnItem() const = 0;
    // The pointer left the page.
    virtual void pointerLeftPage() = 0;
    // The page took the keyboard focus.
    virtual void pageFocused() = 0;
    // Who answers what the page asks of the user (dialogs, sign-in, devices, uploads) and the
    // messages of the browser's page scripts; none gives every request the dismissed answer.
    virtual PageRequestDelegate* pageRequests() { return nullptr; }
    // The page asks for a new window (`window.open`, a link to a new one): the answer is the page
    // the engine loads `action` into, made with this page as its related page, or none to refuse
    // it (the page's call then gets no window).
    virtual WebPage* createPage(const NavigationAction& /*action*/) { return nullptr; }
};

// How the engine schedules a page's work while its view is hidden: suspended, throttled (the
// engine's own behaviour for a hidden view) or as if shown.
enum class InactiveSchedulingPolicy { suspend, throttle, none };

// One tab's page as the web engine shows it. The model drives it through these calls and
// follows it through the signals; the engine's own types stay behind this port. Each concern
// has a port of its own, handed alone to who needs only it.
class WebPage : public PageNavigation,
                public PageScripts,
                public PageFind,
                public PageZoom,
                public PageMedia,
                public PagePrinting,
                public PageDownloads,
                public PageSnapshots {
public:
    virtual ~WebPage() = default;

    // The delegate is not owned; the owner clears it before it goes away.
    virtual void setDelegate(WebPageDelegate* delegate) = 0;

    virtual std::string title() const = 0;
    // The committed address, or the address being loaded; empty before the first load.
    virtual std::string address() const = 0;
    // 0 to 1 while loading.
    virtual double progress() const = 0;
    virtual bool isLoading() const = 0;
    // Every part of the page came over a verified secure connection.
    virtual bool hasOnlySecureContent() const = 0;
    virtual bool isInElementFullscreen() const = 0;
    // The colour the page declares for its surroundings, if any.
    virtual std::optional<RgbaColor> themeColor() const = 0;
    virtual std::optional<RgbaColor> underPageBackgroundColor() const = 0;

    // None while the engine's own agent is used.
    virtual std::optional<std::string> customUserAgent() const = 0;
    virtual void setCustomUserAgent(const std::optional<std::string>& agent) = 0;
    virtual void setJavaScriptCanOpenWindowsAutomatically(bool allowed) = 0;
    virtual void setDeveloperExtrasEnabled(bool enabled) = 0;

    // The page's view is in a window, and its size in points.
    virtual bool isInWindow() const { return false; }
    virtual double viewWidth() const { return 0; }
    virtual double viewHeight() const { return 0; }
    // The page's inspector shows in a window.
    virtual bool isInspectorShown() const { return false; }

    // The page's scheduling while hidden, and its preference for rendering near 60 frames a
    // second (what a new page has, and what it has now).
    virtual InactiveSchedulingPolicy inactiveSchedulingPolicy() const {
        return InactiveSchedulingPolicy::throttle;
    }
    virtual void setInactiveSchedulingPolicy(InactiveSchedulingPolicy) {}
    virtual bool prefersNear60FPSByDefault() const { return false; }
    virtual bool prefersNear60FPS() const { return false; }
    virtual void setPrefersNear60FPS(bool) {}

    // Asks the page whether it may close (it may ask the user to stay); `closeRequested`
    // fires when it agrees.
    virtual void tryClose() = 0;
    // Ends the page's content process; reported through `webProcessTerminated`.
    virtual void terminateWebProcess() = 0;

    // The main frame's title and address; a sub-frame changes neither.
    sigc::signal<void()>& titleChanged() { return titleChanged_; }
    sigc::signal<void()>& addressChanged() { return addressChanged_; }
    sigc::signal<void()>& loadingChanged() { return loadingChanged_; }
    sigc::signal<void()>& progressChanged() { return progressChanged_; }
    sigc::signal<void()>& backForwardChanged() { return backForwardChanged_; }
    sigc::signal<void()>& secureChanged() { return secureChanged_; }
    sigc::signal<void()>& fullscreenChanged() { return fullscreenChanged_; }
    sigc::signal<void()>& colorChanged() { return colorChanged_; }

    // Main-frame navigation events, in the order start, (redirect), commit, finish; or start
    // and a failure, before or after the commit.
    sigc::signal<void(NavigationHandle)>& navigationStarted() { return navigationStarted_; }
    sigc::signal<void(NavigationHandle)>& navigationCommitted() { return navigationCommitted_; }
    sigc::signal<void(NavigationHandle)>& navigationFinished() { return navigationFinished_; }
    sigc::signal<void(NavigationHandle, const NavigationError&)>& navigationFailed() {
        return navigationFailed_;
    }
    sigc::signal<void()>& webProcessTerminated() { return webProcessTerminated_; }
    sigc::signal<void()>& closeRequested() { return closeRequested_; }
    // A frame of the page submits a form.
    sigc::signal<void(const FormSubmission&)>& formSubmitted() { return formSubmitted_; }

protected:
    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> addressChanged_;
    sigc::signal<void()> loadingChanged_;
    sigc::signal<void()> progressChanged_;
    sigc::signal<void()> backForwardChanged_;
    sigc::signal<void()> secureChanged_;
    sigc::signal<void()> fullscreenChanged_;
    sigc::signal<void()> colorChanged_;
    sigc::signal<void(NavigationHandle)> navigationStarted_;
    sigc::signal<void(NavigationHandle)> navigationCommitted_;
    sigc::signal<void(NavigationHandle)> navigationFinished_;
    sigc::signal<void(NavigationHandle, const NavigationError&)> navigationFailed_;
    sigc::signal<void()> webProcessTerminated_;
    sigc::signal<void()> closeRequested_;
    sigc::signal<void(const FormSubmission&)> formSubmitted_;
};

struct WebPageConfiguration {
    std::shared_ptr<WebsiteDataStore> dataStore;
    // The page that asked for this one: the new page shares its web process and data, so that
    // the two know each other (`window.opener`). Its data store wins over `dataStore`.
    std::weak_ptr<WebPage> relatedPage;
    // A session of the page's own that keeps nothing (no cookies, cache or storage) past it;
    // `dataStore` is then unused.
    bool ephemeralData = false;
    // The documents' own scripts run from the start; the browser's always do.
    bool allowsContentJavaScript = true;
    // The extension (its key) whose own page the page opens at: without a related page, it
    // shares the web process of that extension's background page, whose window it then reaches.
    std::string extensionKey;
};

// Makes the pages of tabs.
class WebPageFactory {
public:
    virtual ~WebPageFactory() = default;
    virtual std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) = 0;
};

}  // namespace mirl
