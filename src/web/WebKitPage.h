#pragma once

#include <webkit/webkit.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/base/Lifetime.h"
#include "core/web/WebPage.h"
#include "platform/GLibHandle.h"
#include "web/MirlWebView.h"
#include "web/PageCloseAttempt.h"
#include "web/SessionDownloads.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitFind.h"
#include "web/WebKitPageRequests.h"

namespace mirl {

class BackgroundQueue;
class MainQueue;

// A content rule list WebKit compiled (a content filter); the web layer's pages install it.
class WebKitContentRuleList final : public ContentRuleList {
public:
    // Takes over the caller's reference.
    explicit WebKitContentRuleList(WebKitUserContentFilter* filter) : filter_(filter) {}
    WebKitUserContentFilter* filter() const { return filter_.get(); }

private:
    GLibHandle<WebKitUserContentFilter, webkit_user_content_filter_unref> filter_;
};

// A page on a MirlWebView. Owns a reference to the view; the window places `widget()` in its
// layout.
//
// WebKitGTK does not say which frame a navigation action is for, so the action policy only
// allows or cancels. The main frame's own navigation is known when its response arrives
// (`is_main_frame_main_resource`), or at its commit when it has none: that is when the
// delegate decides the main frame's navigation and its document's preferences. The browser's
// web-process extension reports the frame of every script message and form submission.
// Tests derive from it only to stand in the engine's trust of a loopback certificate.
class WebKitPage : public WebPage {
public:
    // A page with WebKit's default network session.
    WebKitPage();
    explicit WebKitPage(const WebPageConfiguration& configuration);
    ~WebKitPage() override;

    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    void setDelegate(WebPageDelegate* delegate) override;

    NavigationHandle load(const std::string& address) override;
    NavigationHandle loadHTML(const std::string& html, const std::string& baseAddress) override;
    InactiveSchedulingPolicy inactiveSchedulingPolicy() const override { return inactivePolicy_; }
    void setInactiveSchedulingPolicy(InactiveSchedulingPolicy policy) override;
    bool prefersNear60FPSByDefault() const override;
    bool prefersNear60FPS() const override;
    void setPrefersNear60FPS(bool prefers) override;
    NavigationHandle reload() override;
    NavigationHandle reloadFromOrigin() override;
    void stop() override;
    void keepShownPage() override;

    std::optional<NavigationHandle> goBack() override;
    std::optional<NavigationHandle> goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    BackForwardList backForwardList() const override;
    std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) override;

    std::shared_ptr<SessionState> sessionState() const override;
    void setSessionState(const SessionState& state) override;
    std::optional<NavigationHandle> restoreSessionState(const SessionState& state) override;

    std::string title() const override;
    std::string address() const override;
    void startDownload(const std::string& address, const std::optional<std::string>& userAgent,
                       std::function<void(std::shared_ptr<DownloadTransfer>)> started) override;
    void resumeDownload(const Bytes& resumeData,
                        std::function<void(std::shared_ptr<DownloadTransfer>)> started) override;
    double progress() const override;
    bool isLoading() const override;
    bool hasOnlySecureContent() const override;
    bool isInElementFullscreen() const override { return fullscreen_; }
    std::optional<RgbaColor> themeColor() const override;
    std::optional<RgbaColor> underPageBackgroundColor() const override;
    // Where snapshots are scaled (off the main thread) and handed back; without them the
    // scaling runs on the main thread.
    void setWorkQueues(BackgroundQueue* background, MainQueue* mainQueue);
    void takeSnapshot(double width, double height, int snapshotWidth,
                      std::function<void(std::shared_ptr<const PageSnapshot>)> done) override;
    bool isInWindow() const override;
    double viewWidth() const override;
    double viewHeight() const override;
    bool isCapturingMedia() const override;
    CaptureState captureState(CaptureDevice device) const override;
    void setCaptureState(CaptureDevice device, CaptureState state, std::function<void()> done) override;
    bool isInspectorShown() const override;

    void evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) override;
    void evaluateScriptWithoutGesture(const std::string& script, ScriptWorld world,
                                      ScriptCallback done) override;
    void mainDocumentData(std::size_t limit, std::function<void(std::optional<std::string>)> done) override;
    void printedDocumentData(std::size_t limit,
                             std::function<void(std::optional<std::string>, std::string)> done) override;
    void callAsyncScript(const std::string& body, const JsonValue& arguments, ScriptWorld world,
                         ScriptCallback done) override;
    void evaluateScriptInFrame(std::uint64_t frameID, const std::string& script,
                               FrameScriptCallback done) override;

    void addUserScript(const UserScript& script) override;
    void removeAllUserScripts() override;
    void addExtensionUserScripts() override;
    void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) override;
    void removeScriptMessageHandler(const std::string& name) override;
    void addContentRuleList(const ContentRuleListRef& list) override;
    void removeContentRuleList(const ContentRuleListRef& list) override;

    std::optional<std::string> customUserAgent() const override { return customUserAgent_; }
    void setCustomUserAgent(const std::optional<std::string>& agent) override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override;
    void setDeveloperExtrasEnabled(bool enabled) override;

    void pauseAllMedia() override;
    void tryClose() override;
    void terminateWebProcess() override;
    void find(const FindRequest& request) override { find_->find(request); }
    void hideFindResults() override { find_->hide(); }
    // Hands an answer of the engine's find on, with the number of the match it shows.
    void answerFind(FindAnswer answer, bool caseSensitive);
    void saveArchive(const std::string& path, std::function<void(std::optional<std::string> error)> done) override;

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_.get()); }
    // The frame in the middle of a call of `kind` ("open", "dialog"), as the web-process extension
    // reported it; none outside such a call.
    std::optional<FrameInfo> callingFrame(std::string_view kind) const;
    MirlWebView* mirlView() const { return view_.get(); }
    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

protected:
    // Whether the main page's certificate, with the faults the engine found in it, makes its
    // content secure: only when it has no fault.
    virtual bool trustsCertificate(GTlsCertificate* certificate, GTlsCertificateFlags errors) const;

private:
    // A frame navigation the delegate allowed, kept until the main frame shows whether it was
    // the main frame's.
    struct AllowedNavigation {
        std::string address;  // normalised
        NavigationAction action;
    };
    // A main-frame navigation stopped at its response to be asked for again, because the
    // settings its document needs changed only then.
    struct AskingAgain {
        std::string address;  // normalised
        NavigationAction action;
        bool restarted = false;
    };

    void connect();
    // Remembers a main-frame load this page starts, so its start gets the handle the load gave.
    NavigationHandle expectLoad(const std::string& address);
    NavigationHandle takeExpectedStart(const std::string& address);
    // The allowed navigation the main frame now loads `address` for; a plain one when there is
    // none (the engine's own loads).
    NavigationAction mainFrameAction(const std::string& address, const char* method, bool& askedAgain);
    // Takes the newest allowed navigation to the (normalised) address out of the list.
    std::optional<NavigationAction> takeAllowed(const std::string& address);
    // The main frame's load has started or been redirected: the navigation allowed just before is
    // taken as the main frame's.
    void bindStartedNavigation();
    NavigationPolicy decideMainFrame(const NavigationAction& action);
    gboolean decideResponse(WebKitResponsePolicyDecision* decision);
    // `onNewWebProcess` ends the page's web process first, on the same later turn.
    void askAgain(WebKitURIRequest* request, const NavigationAction& action, bool onNewWebProcess = false);
    // Ends the web process on a later main-loop turn, without a word to the delegate: the engine
    // cannot take that from inside its own report of a failed load.
    void restartWebProcessSoon();
    void restartWebProcess();
    // A load the content process failed because it lost the network process: the process is
    // replaced and, once per navigation, the address loaded again. False when the failure is the
    // navigation's to report.
    bool recoverOnNewWebProcess(const char* failingAddress, const GError& error);
    void applyPreferences(const WebpagePreferences& preferences);
    void receiveMessage(WebKitUserMessage* message);

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                              gpointer self);
    static void onNotify(GObject*, GParamSpec* property, gpointer self);
    static void onCaptureStateChanged(GObject*, GParamSpec*, gpointer self);
    static void onSettingsChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void onBackForwardChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                     gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void onInsecureContent(WebKitWebView*, WebKitInsecureContentEvent, gpointer self);
    static gboolean onFullscreen(WebKitWebView*, gpointer self);
    static gboolean onLeaveFullscreen(WebKitWebView*, gpointer self);
    static void onClose(WebKitWebView*, gpointer self);
    void leaveQuestion(std::optional<bool> leave);
    // Sends the web process a message whose answer comes after everything it sent before.
    void settleClose();
    void closeSettled(std::uint64_t ticket);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    // A download the session reports for this page's view.
    void downloadStarted(WebKitDownload* download);

    GObjectRef<MirlWebView> view_;
    // Where the view's downloads are reported, with those of every other page of the session.
    GObjectRef<WebKitNetworkSession> session_;
    // This view's place among the session's listeners for downloads; goes before the session.
    std::shared_ptr<void> sessionDownloads_;
    std::unique_ptr<WebKitPageRequests> requests_;
    std::unique_ptr<WebKitFind> find_;
    WebPageDelegate* delegate_ = nullptr;
    BackgroundQueue* background_ = nullptr;
    MainQueue* mainQueue_ = nullptr;
    // Downloads this page was asked to start, which the session announces too.
    bool startingOwnDownload_ = false;
    std::set<WebKitDownload*> ownDownloads_;
    GObjectRef<GCancellable> cancellable_;
    InactiveSchedulingPolicy inactivePolicy_ = InactiveSchedulingPolicy::throttle;

    struct ExpectedLoad {
        std::string address;  // normalised
        NavigationHandle handle;
    };
    std::deque<ExpectedLoad> expected_;
    std::deque<AllowedNavigation> allowed_;
    // The allowed navigation the main frame's load started or was redirected with, taken then, so
    // a sub-frame's request for the same address that comes later can't lend it its kind.
    std::optional<AllowedNavigation> started_;
    std::optional<AskingAgain> askingAgain_;
    // After the user stayed from a load the engine dropped but still reports: the address it
    // reports and the page's shown one, until the next load.
    struct StayedOn {
        std::string dropped;
        std::string shown;
    };
    std::optional<StayedOn> stayedOn_;
    // Waiting for the page to report a capture state it was asked for.
    std::vector<std::function<void()>> captureWaiters_;
    // The navigation last loaded again on a new content process; whether the page is ending the
    // old one for that, which the tab is not told of.
    std::optional<NavigationHandle> restartedNavigation_;
    bool restartingWebProcess_ = false;
    // The browser's own close of the page, which the engine's close signal is checked against.
    PageCloseAttempt closeAttempt_;
    bool inTryClose_ = false;
    std::map<std::string, ScriptMessageHandler, std::less<>> messageHandlers_;
    std::map<std::string, FrameInfo, std::less<>> callingFrames_;
    NavigationHandle nextHandle_ = 0;
    NavigationHandle current_ = 0;
    // The delegate decided the current main-frame navigation.
    bool mainFrameDecided_ = false;
    // Counts changes of the view's settings and zoom.
    unsigned settingsChanges_ = 0;
    bool failed_ = false;
    bool insecureContent_ = false;
    bool fullscreen_ = false;
    std::optional<std::string> customUserAgent_;
    // Pages answer scripts after this object may be gone; pending calls check it.
    Lifetime<WebKitPage> lifetime_{this};
};

// Makes WebKitGTK pages.
class WebKitPageFactory final : public WebPageFactory {
public:
    WebKitPageFactory() = default;
    // Pages that scale their snapshots on `background` and answer through `mainQueue`.
    WebKitPageFactory(BackgroundQueue& background, MainQueue& mainQueue)
        : background_(&background), mainQueue_(&mainQueue) {}
    // The queues of the pages made from now on (a factory made before its queues).
    void setWorkQueues(BackgroundQueue& background, MainQueue& mainQueue) {
        background_ = &background;
        mainQueue_ = &mainQueue;
    }
    std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) override;

private:
    BackgroundQueue* background_ = nullptr;
    MainQueue* mainQueue_ = nullptr;
};

}  // namespace mirl
