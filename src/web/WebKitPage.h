#pragma once

#include <webkit/webkit.h>

#include <deque>
#include <memory>
#include <string>

#include "core/web/WebPage.h"
#include "web/MirlWebView.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPageRequests.h"

namespace mirl {

// The name of the script world in which the browser's own scripts run apart from the page's.
inline constexpr const char* clientScriptWorldName = "mirl";

// A page on a MirlWebView. Owns a reference to the view; the window places `widget()` in its
// layout.
class WebKitPage final : public WebPage {
public:
    // A page with WebKit's default network session.
    WebKitPage();
    explicit WebKitPage(const WebPageConfiguration& configuration);
    ~WebKitPage() override;

    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    void setDelegate(WebPageDelegate* delegate) override;

    NavigationHandle load(const std::string& address) override;
    NavigationHandle reload() override;
    NavigationHandle reloadFromOrigin() override;
    void stop() override;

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
    double progress() const override;
    bool isLoading() const override;
    bool hasOnlySecureContent() const override;
    bool isInElementFullscreen() const override { return fullscreen_; }
    std::optional<RgbaColor> themeColor() const override;
    std::optional<RgbaColor> underPageBackgroundColor() const override;

    void evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) override;
    void callAsyncScript(const std::string& body, const Json& arguments, ScriptWorld world,
                         ScriptCallback done) override;

    std::optional<std::string> customUserAgent() const override { return customUserAgent_; }
    void setCustomUserAgent(const std::optional<std::string>& agent) override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override;
    void setDeveloperExtrasEnabled(bool enabled) override;

    void pauseAllMedia() override;
    void tryClose() override;
    void terminateWebProcess() override;

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_); }
    MirlWebView* mirlView() const { return view_; }
    GtkWidget* widget() const { return GTK_WIDGET(view_); }

private:
    struct HeldDecision;

    void connect();
    // Remembers a main-frame load this page starts, so its policy question and its start are
    // recognised as the main frame's.
    NavigationHandle expectLoad(const std::string& address);
    bool takeExpectedDecision(const std::string& address);
    NavigationHandle takeExpectedStart(const std::string& address);
    void decideAction(WebKitPolicyDecision* decision, NavigationAction action);
    void applyPreferences(const WebpagePreferences& preferences);

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void onNotify(GObject*, GParamSpec* property, gpointer self);
    static void onBackForwardChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                     gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void onInsecureContent(WebKitWebView*, WebKitInsecureContentEvent, gpointer self);
    static gboolean onFullscreen(WebKitWebView*, gpointer self);
    static gboolean onLeaveFullscreen(WebKitWebView*, gpointer self);
    static void onClose(WebKitWebView*, gpointer self);

    MirlWebView* view_;
    std::unique_ptr<WebKitPageRequests> requests_;
    WebPageDelegate* delegate_ = nullptr;
    // Pages answer scripts after this object may be gone; pending calls hold this weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GCancellable* cancellable_;

    struct ExpectedLoad {
        std::string address;  // normalised
        NavigationHandle handle;
        bool decided = false;
    };
    std::deque<ExpectedLoad> expected_;
    // Addresses whose main-frame policy the delegate answered, waiting for their start.
    std::deque<std::string> decidedMainFrame_;
    NavigationHandle nextHandle_ = 0;
    NavigationHandle current_ = 0;
    bool failed_ = false;
    bool insecureContent_ = false;
    bool fullscreen_ = false;
    std::optional<std::string> customUserAgent_;
};


// Makes WebKitGTK pages.
class WebKitPageFactory final : public WebPageFactory {
public:
    std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) override;
};

}  // namespace mirl
