#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/model/SavedTab.h"
#include "core/tabs/HttpSignIn.h"
#include "core/tabs/MediaSources.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/tabs/OpenerNavigationTrail.h"
#include "core/tabs/PageCommands.h"
#include "core/tabs/PageDialogs.h"
#include "core/tabs/PageRequestDelegate.h"
#include "core/tabs/PageScriptMessages.h"
#include "core/tabs/PageSheetPresenter.h"
#include "core/tabs/PermissionDecisions.h"
#include "core/tabs/ResponsePolicy.h"
#include "core/tabs/TabFeatures.h"
#include "core/tabs/TabHost.h"
#include "core/web/FindController.h"
#include "core/web/PointerLockPolicy.h"
#include "core/web/ReaderDocument.h"
#include "core/web/WebPage.h"

namespace mirl {

struct SiteSettings;

// One tab of one profile in one window. It owns its page (made on first use through the
// window's page factory, released when the tab sleeps or is disposed), keeps the page state
// the browser shows, decides its page's navigations and follows their progress.
class BrowserTab final : public WebPageDelegate,
                         public PageRequestDelegate,
                         public std::enable_shared_from_this<BrowserTab> {
public:
    struct PendingLoginUsername {
        std::string origin;
        std::string username;
        Date date;
    };
    struct ScrollPosition {
        double x = 0;
        double y = 0;
    };

    // Builds a tab from its saved record, owned through the pointer (the profile's runtime keeps
    // it), so that its delayed work can tell when it is gone; makes no page and loads nothing.
    static std::shared_ptr<BrowserTab> make(const SavedTab& saved, const Uuid& profileID, TabHost& store,
                                            Clock& clock, MainQueue& queue);
    // Only `make` has one.
    class MadeShared {
        friend class BrowserTab;
        MadeShared() = default;
    };
    BrowserTab(MadeShared, const SavedTab& saved, const Uuid& profileID, TabHost& store, Clock& clock,
               MainQueue& queue);
    ~BrowserTab() override;
    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    // A weak handle that expires with the tab, for trails and delayed work.
    std::weak_ptr<BrowserTab> weakHandle() const { return const_cast<BrowserTab*>(this)->weak_from_this(); }

    const Uuid id;
    const Uuid profileID;
    const Uuid windowID;
    // What the tab runs its delayed work on, for its helpers too.
    Clock& clock() const { return clock_; }
    MainQueue& mainQueue() const { return queue_; }
    // The owning window; none once it has detached the tab.
    TabHost* store() const { return store_; }
    void detachStore() { store_ = nullptr; }

    // ---- the page ----
    // The tab's page, made on first use; a disposed tab answers the page it had (none when
    // that is gone). None when the tab has no window to make one in.
    WebPage* webView();
    const std::shared_ptr<WebPage>& existingWebView() const { return existingWebView_; }
    void releaseWebView();
    // Adds the browser's page scripts to `page` (its message handlers stay as they are), after
    // the page's scripts were removed so that they follow changed settings.
    void installUserScripts(PageScripts& page);
    // Brings the content blocker's rule lists in the page in line with the profile's blocker
    // switch and allowed sites for the tab's address. Nothing without a page or a window.
    void applyContentRules();

    // ---- loading ----
    // Only https, http and webkit-extension addresses load; others are ignored.
    void load(const Url& url, bool reload = false);
    // Takes `url` as the tab's address without loading it, as a restored tab holds its own: it
    // loads once shown (`activate`) or asked to. A tab that already has a page loads it now.
    void holdAddress(const Url& url);
    void reload();
    void reloadFromOrigin();
    bool isLiveWebPage() const;
    void refreshBackForward();
    void refreshNavigationState();

    // Replaces the tab's content by one of the browser's own pages: the page stops loading and
    // the tab keeps no address.
    void showBuiltInPage(BrowserPage builtIn);

    // ---- page commands (BrowserTabPageCommands.cpp) ----
    // What the caller knows of the window for saving: the application is ready and past the
    // onboarding, the window is the key window with no sheet, the tab is its selected one.
    struct SaveConditions {
        bool windowReady = false;
        bool assistive = false;
        bool menuOpen = false;
    };
    // Asks where to save the page and writes it there: its HTML for a name ending in ".html",
    // else an archive. Only for a user's gesture (`trigger`); failures go to `reportError`.
    void savePage(const std::optional<CommandTrigger>& trigger, const SaveConditions& conditions,
                  std::function<void(const std::string&)> reportError);
    // Writes the page to `path` in the format its name asks for.
    void writePage(const std::string& path, std::function<void(const std::string&)> reportError);
    // Shows the print dialog for the page, after the window's other sheets.
    void printPage();

    // ---- lifecycle ----
    void activate();
    void dispose();

    // ---- reader ----
    // Takes the page's article into the reading view, or leaves the view when it shows. The
    // window shows what fails: the script's error, or that the page has no article.
    void showReader();
    // Leaves the reading view: its page stops, and find in page works on the tab's page again.
    void closeReader();
    SavedTab savedTab() const;
    std::string displayTitle() const;
    bool isSettledOnURL() const;
    void clearHoveredLink();

    // ---- sleep ----
    // Whether the tab may sleep now after `idleInterval` without use: a loaded, idle web page
    // in the background of a regular profile, with nothing the user would lose.
    bool canUnload(std::chrono::seconds idleInterval, bool sleepEnabled) const;
    // Asks the page whether it can be restored exactly and, if the tab is still as it was,
    // releases its page and keeps what waking needs. `done`, when given, learns whether the
    // tab went to sleep.
    void unloadIfEligible(std::chrono::seconds idleInterval, bool sleepEnabled,
                          std::function<void(bool slept)> done = {});

    // ---- features ----
    // The features' parts of the tab, which its maker added as it made it (TabHost::attachFeatures).
    TabFeatures& features() { return features_; }
    const TabFeatures& features() const { return features_; }

    // ---- responses and downloads (BrowserTabDownloads.cpp) ----
    // The lower-cased type of the main frame's last response; none when it had none.
    std::optional<std::string> documentMIMEType;
    // Cancels a response of a page that is not the tab's current one or of a browser page.
    NavigationPolicy decideResponsePolicy(const WebPage* source, const NavigationResponse& response) override;
    // A download of the tab's current page goes to the first helper that takes it; one of a
    // page the tab no longer shows, or of a tab without its window, stays the engine's.
    void pageStartedDownload(const WebPage* source, std::shared_ptr<DownloadTransfer> download) override;
    void pagePressed(double x, double y) override;

    // ---- pointer lock (BrowserTabPointerLock.cpp) ----
    // Where the pointer was when the page took it, and whether the page holds it now.
    struct PointerCapturePosition {
        std::optional<ScreenPoint> origin;
        bool captured = false;
    };
    PointerCapturePosition pointerCapturePosition;
    // The tab may hold the pointer now: the selected tab of the key window, nothing over its
    // page, one of the web's pages with a site.
    bool canHoldPointerLock() const;
    // Answers the page's request as the site's setting says: at once, or through the window's
    // offer, which answers once the user decides. `completion` runs exactly once.
    void handlePointerLockRequest(std::function<void(bool)> completion);
    void requestPointerLock(const WebPage* source, std::function<void(bool)> completion) override;
    // The site's setting or the app's changed: a lock it no longer allows ends, and so does the
    // tab's pending offer.
    void applyPointerLockSetting();
    // Queues a dialog on the tab's window that shows, and whose answer counts, only while
    // `current` holds; `respond` runs exactly once (with an abort when it never showed).
    void presentDialog(const SiteJavaScriptDialog& dialog, std::function<bool()> current,
                       std::function<void(const SheetAnswer&)> respond);
    // The site whose pointer-lock setting the page follows now; none without a site key.
    std::optional<std::string> pointerLockSiteKey() const;
    // The page took (`captured`) or lost the pointer, as its script reports from `frameID`.
    void pointerCaptureChanged(bool captured, std::uint64_t frameID);
    // Forgets the capture; the pointer goes back where it was taken when the desktop can do so.
    void endPointerCapture(bool force);
    // Asks the frame that holds the pointer to let it go.
    void releasePointerLock();
    // An Escape key-down or key-up for a page that holds the pointer, which the real key never
    // reaches.
    void forwardKeyToPointerLockedPage(bool keyUp, bool repeat, const ModifierKeys& modifiers);

    // ---- notifications (BrowserTabPageRequests.cpp) ----
    // The site key of the page's address when the page may use notifications: a secure page
    // (https, or http from this computer) the tab shows now.
    std::optional<std::string> notificationOrigin(const WebPage* source) const;
    void requestNotificationPermission(const WebPage* source, std::function<void(bool)> completion) override;
    std::string notificationPermissionState(const WebPage* source) override;
    bool showNotification(const WebPage* source, const std::string& pageID, const std::string& title,
                          const std::string& body, bool silent) override;
    void closeNotification(const WebPage* source, const std::string& pageID) override;

    // ---- site settings ----
    void applySiteSettings(const Url& url);
    // The user agent this tab's page asks `target` with: the site's stored choice in the tab's
    // profile, else the program's; none when the tab has no window or `target` no site.
    std::optional<std::string> userAgentFor(const Url& target) const;
    // The blocker would filter `target` but has no lists yet.
    bool waitsForContentRules(const Url& target) const;

    // ---- back, forward and the opener ----
    std::vector<HistoryItemRef> historyItems(bool backward) override;
    std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) override;
    std::optional<NavigationHandle> restoreOpenerHistory(const OpenerTrailRef& trail, std::size_t index);
    void adoptOpenerTrail(BrowserTab& opener);
    void approveOpenerRestore(const std::optional<Uuid>& navigationID);
    // The tab a trail returns to when `closing` closes, when that tab still shows exactly the
    // captured page; none otherwise.
    static BrowserTab* returnTarget(const OpenerNavigationTrail& trail, const BrowserTab& closing);

    // ---- what the page asks ----
    NavigationPolicy decideNavigationPolicy(const NavigationAction& action) override;
    NavigationPolicy decideMainFrameNavigation(const NavigationAction& action,
                                               WebpagePreferences& preferences) override;
    bool hasOpenerTrail() const override { return openerTrail != nullptr; }
    bool hasOpenerReturnItem() const override { return openerReturnItem != nullptr; }
    void pointerLeftPage() override { clearHoveredLink(); }
    PageRequestDelegate* pageRequests() override { return this; }

    // ---- pages that open and close windows (BrowserTabPopups.cpp) ----
    // A new window the page asks for: a new selected tab of this window for a user's gesture or a
    // site allowed to open windows, another application for its schemes; none refuses it.
    WebPage* createPage(const NavigationAction& action) override;
    // The link the page's context menu opens in a new window, until the engine asks for it.
    std::optional<std::string> contextMenuWindowURL;
    // The context menu's open-in-new-window command: the engine opens `address` in a new pop-up
    // window whose page is related to this one.
    void openInNewWindowFromMenu(const std::string& address);
    // The site of the frame origin `origin` may open windows without a gesture.
    bool allowsAutomaticPopups(const std::string& origin) const;
    // A window the page was refused, as its script reports it from `sender`: kept for the
    // window's notice while the tab is selected.
    void handleBlockedPopupMessage(const std::string& token, const ScriptMessageSender& sender);
    // The notice's action: asks the frame to repeat its refused call.
    void openBlockedPopup(const std::string& token);
    void clearBlockedPopup();
    // The page `source` closed itself (`window.close()`) or let the tab's close go ahead.
    void pageDidClose(const WebPage* source);
    struct BlockedPopup {
        std::string token;
        std::uint64_t frameID = 0;
        Uuid navigationID;
    };
    std::optional<BlockedPopup> blockedPopup;

    // ---- page scripts and what the page asks of the user (BrowserTabPageRequests.cpp) ----
    // One message of the browser's page scripts, from the page `source`; dropped unless it comes
    // from the tab's current web page and passes every check of its kind.
    void handleScriptMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender,
                             const WebPage* source) override;
    void updateHoveredLink(const std::string& address, const std::string& frame);
    // Runs a media command ("toggle", "seek", "skip", "volume", "airplay", "mute", "pip") on one of
    // the page's elements, in the frame that reported it; nothing for a value that isn't finite or
    // a source the tab no longer lists.
    void controlMedia(const MediaSource& source, const std::string& action, double value);
    // The page cancelled wheel events lately: the back and forward swipe keeps out of its way.
    bool wheelClaimed() const { return clock_.monotonic() < claimedWheelUntil; }
    // A page's alert (answer ignored), confirm (first button) or prompt (first button and the
    // field); the dismissed answer when the request is not current or can't be shown.
    void runJavaScriptDialog(const WebPage* source, SiteJavaScriptDialog::Kind kind, const std::string& message,
                             const std::optional<DialogFrame>& frame, std::optional<std::string> defaultText,
                             std::function<void(int response, std::optional<std::string> text)> completion) override;
    // The page has a before-unload handler and is about to be left; `completion(true)` leaves it.
    void askToLeavePage(const WebPage* source, const std::optional<DialogFrame>& frame,
                        std::function<void(bool leave)> completion) override;
    PermissionDecision decideMediaCapture(const WebPage* source, const OriginParts& origin, MediaCaptureKind kind) override;
    PermissionDecision decideLocation(const WebPage* source, const OriginParts& origin) override;
    // Asks the user about a device when the site's settings leave it open; nothing is stored.
    void askPermission(const WebPage* source, const OriginParts& origin, std::optional<MediaCaptureKind> media,
                       std::function<void(bool allowed)> completion) override;
    void handleAuthenticationChallenge(const WebPage* source, const AuthenticationChallenge& challenge,
                                       std::function<void(const SignInResult&)> completion) override;
    // A page's file input: the chosen paths, or none.
    void runOpenPanel(const OpenPanelOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    // In a split, focusing a pane's page selects that pane's tab.
    void pageFocused() override;

    // ---- published state ----
    // Fires before any published property of the tab changes.
    sigc::signal<void()> objectWillChange;
    Published<bool> isDisposed{objectWillChange, {}};
    Published<bool> sleeping{objectWillChange, {}};
    Published<std::string> title{objectWillChange, {}};
    Published<std::optional<Url>> url{objectWillChange, {}};
    Published<BrowserPage> page{objectWillChange, {}};
    Published<bool> loading{objectWillChange, {}};
    Published<double> progress{objectWillChange, {}};
    Published<bool> canGoBack{objectWillChange, {}};
    Published<bool> canGoForward{objectWillChange, {}};
    Published<bool> secure{objectWillChange, {}};
    Published<bool> inElementFullscreen{objectWillChange, {}};
    // The link under the pointer, announced only through its own signal: it changes with every
    // move over a page's links and only the link preview shows it, so it re-renders no window.
    Published<std::optional<std::string>> hoveredLink;
    Published<std::optional<std::string>> navigationError{objectWillChange, {}};
    // The article's text while the reading view shows, and the article itself.
    Published<std::optional<std::string>> readerArticle{objectWillChange, {}};
    Published<std::optional<ReaderDocument>> readerDocument{objectWillChange, {}};
    Published<bool> pinned{objectWillChange, {}};
    Published<std::optional<std::string>> pinnedTitle{objectWillChange, {}};
    Published<std::optional<std::string>> pinnedIcon{objectWillChange, {}};
    Published<std::optional<std::string>> pinPresentation{objectWillChange, {}};
    Published<std::optional<std::string>> customIcon{objectWillChange, {}};
    Published<std::optional<std::string>> customTitle{objectWillChange, {}};
    // The tab's side chat is open.
    Published<bool> sideChatVisible{objectWillChange, false};

    // The page's media elements.
    TabMediaSources mediaSources;
    // Find in page, for the tab's whole life.
    FindController finder;
    // The reading view's page while it shows; the view owns it.
    std::weak_ptr<WebPage> readerWebView;
    // Page messages handed on to the areas that own them: a refused pop-up the page may open
    // later (token, frame), the page's answer to a browser shortcut held back for it (key,
    // claimed), the web store page's button, and a login form's message with its sender.
    sigc::signal<void(const std::string&, std::uint64_t)> blockedPopupReported;
    sigc::signal<void(const std::string&, bool)> siteShortcutAnswered;
    sigc::signal<void(const std::string&, const std::string&)> webStoreMessage;
    sigc::signal<void(const JsonValue&, const ScriptMessageSender&)> passwordMessage;

    // ---- bookkeeping ----
    // The configuration every page of the tab is made with, for an extension's own page; none
    // gives the profile's usual page.
    std::shared_ptr<const WebPageConfiguration> pageConfiguration;
    // The configuration a page that opened this tab gave it: its first page only is made with
    // it, and later ones (after sleep) are the tab's own.
    std::shared_ptr<const WebPageConfiguration> pendingConfiguration;
    std::optional<std::string> pinnedAddress;
    std::optional<Uuid> pinnedShortcutID;
    std::optional<Uuid> groupID;
    std::optional<Uuid> groupMemberID;
    Uuid pageRevision = Uuid::make();

    // What the tab knows of the navigation it shows or loads. A load starts a fresh record; the
    // engine's own navigations renew its id and the parts they end.
    struct NavigationRecord {
        // A visit recorded while the page had no title of its own yet, which takes the title when
        // it comes for the same page.
        struct UntitledVisit {
            Uuid navigation;
            std::optional<Url> address;
            Uuid visit;
        };

        Uuid id = Uuid::make();
        // The engine's navigation the tab follows; 0 for none.
        NavigationHandle handle = 0;
        // The address the tab asked for, until the engine commits or drops it.
        std::optional<Url> requestedURL;
        // The address a sign-in sheet may be shown for, until the navigation commits or fails.
        std::optional<Url> authenticationURL;
        bool reloadRequested = false;
        std::optional<Uuid> confirmedOpenerCloseID;
        // The navigation id and the expiry on the monotonic clock.
        std::optional<std::pair<Uuid, std::chrono::nanoseconds>> approvedOpenerRestore;
        // The reload from origin the tab follows, whose end its helpers hear as one.
        std::optional<NavigationHandle> originReload;
        std::optional<UntitledVisit> untitledVisit;
        // The page the tab slept on: its history, where it was scrolled and its address, and
        // whether the tab is waking to it.
        std::shared_ptr<SessionState> sleepState;
        std::optional<ScrollPosition> sleepScrollPosition;
        std::optional<Url> sleepRestoreURL;
        bool restoringFromSleep = false;
    };
    NavigationRecord currentNavigation;

    Date lastActivated;
    std::optional<std::string> hoveredLinkFrame;
    std::optional<PendingLoginUsername> pendingLoginUsername;
    std::optional<std::string> defaultUserAgent;
    bool closeRequested = false;
    bool loaded = false;
    bool sleepEligibleNavigation = false;

    OpenerTrailRef openerTrail;
    OpenerTrailRef pendingOpenerReturn;
    OpenerTrailRef openerReturnTrail;
    HistoryItemRef openerReturnItem;
    HistoryItemRef openerBoundaryItem;
    bool restoringOpenerHistory = false;
    // The page claims the wheel until then (monotonic time).
    std::chrono::nanoseconds claimedWheelUntil{0};
    // Sign-in sheets answered for one navigation: the engine counts no failures of its own.
    std::pair<Uuid, int> signInAttempts{Uuid(), 0};
    // The frame that holds the pointer lock.
    std::optional<std::uint64_t> pointerCaptureFrame;

    // Points the tab at an address without loading it, as the page reports or a preview shows.
    void setURL(std::optional<Url> value);

private:
    void urlDidChange(const std::optional<Url>& previous);
    void observeWebView();
    void updateSavedTab();
    std::optional<NavigationHandle> restoreHistory(const SessionState& state, WebPage& view,
                                                   std::size_t index, int boundaryOffset);
    std::optional<Url> pageURL() const;
    // The page the tab shows now, made by nothing: the disposed one while disposed.
    WebPage* currentPage() const;
    PointerLockPolicy pointerLockPolicyFor(const std::string& siteKey) const;
    // A site's settings in the tab's profile, the program's choices where it has none stored.
    SiteSettings siteSettingsOf(const std::string& siteKey) const;
    std::optional<std::string> agentOf(const SiteSettings& settings) const;
    // The window's side of the pointer lock and of notifications; none without a window.
    TabPointerLockHost* pointerLockHost() const { return store_ ? store_->pointerLock() : nullptr; }
    WebNotifications* notificationService() const;
    bool admitsPointerLockOffer(const PointerLockOffer& offer);
    void recordPointerCaptureOrigin(const std::optional<ScreenPoint>& point);
    NavigationContext navigationContext() const;

    void navigationStarted(NavigationHandle navigation);
    void navigationCommitted(NavigationHandle navigation);
    void navigationFinished(NavigationHandle navigation);
    void navigationFailed(NavigationHandle navigation, const NavigationError& error);
    void webProcessTerminated();
    void probeDefaultUserAgent();
    void restoreSleepScroll(ScrollPosition position, Uuid navigation);
    using SheetShower =
        std::function<std::unique_ptr<PresentedSheet>(PageSheetPresenter&, PageSheetPresenter::Answered)>;
    // Queues a sheet that is shown and answered only while `current` holds; `respond` runs once.
    void presentGuardedSheet(SheetShower show, std::function<bool()> current,
                             std::function<void(const SheetAnswer&)> respond);
    DialogCurrency dialogCurrency(const WebPage* source, const Uuid& navigation) const;
    void presentSiteDialog(const SiteJavaScriptDialog& dialog, const WebPage* source,
                           std::function<void(const SheetAnswer&)> respond);
    // Whether a request of `source` made now is still current.
    std::function<bool()> requestCurrency(const WebPage* source) const;
    // The user stays on the page at its leave-page question: the tab can be closed and navigated
    // again and, when the question came from the tab's own load `navigation`, shows the page again
    // once the engine has the answer.
    void stayOnPage(const Uuid& navigation, bool tabLoad, const std::function<void(bool)>& completion);

    TabHost* store_;
    Clock& clock_;
    MainQueue& queue_;
    std::shared_ptr<WebPage> existingWebView_;
    std::weak_ptr<WebPage> disposedWebView_;
    // The rule lists applyContentRules put in the page, by identity.
    std::vector<ContentRuleListRef> appliedRules_;
    std::vector<sigc::connection> observations_;
    // Fires as the tab goes, so that its sheets on screen end rather than wait for an answer
    // nobody can take any more.
    sigc::signal<void()> going_;
    // The user asked for a blocked pop-up: the page's repeated call is the user's.
    bool reopeningBlockedPopup_ = false;
    // Last: they go first, while the rest of the tab is still there.
    TabFeatures features_;
    // Tells each helper, one added meanwhile included.
    template <class Event>
    void tellHelpers(Event event) {
        features_.tell(event);
    }
};

// The idle time after which a background tab sleeps: `tabSleepMinutes` when it is one of 5,
// 10, 15, 30, 60, 120 or 240, else 30 minutes; at most 5 minutes while the power saver is on.
std::chrono::seconds tabSleepInterval(const std::optional<std::int64_t>& tabSleepMinutes, bool powerSaver);

}  // namespace mirl
