#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/web/FrameInfo.h"

namespace mirl {

class PageRequestDelegate;
class WebPage;

// Hands what a WebKitGTK page asks of the user (script dialogs and the leave-page question,
// HTTP sign-in, camera, microphone and location, file uploads) to the tab that owns the page,
// and answers the engine exactly once. Without a tab every request gets the dismissed answer;
// none is left to the engine's own dialogs.
class WebKitPageRequests {
public:
    using DelegateLookup = std::function<PageRequestDelegate*()>;
    // The frame in the middle of a call of a kind ("dialog", "notification") now, as the
    // web-process extension noted it; none when unknown.
    using CallingFrameLookup = std::function<std::optional<FrameInfo>(std::string_view kind)>;
    // Told when the page's leave-page question shows (no answer yet) and once the engine has the
    // user's answer (true: leave).
    using LeaveQuestionObserver = std::function<void(std::optional<bool> leave)>;

    // `page` is the port the tab knows the view by; both outlive this object.
    WebKitPageRequests(WebKitWebView* view, const WebPage& page, DelegateLookup delegate,
                       CallingFrameLookup callingFrame = {}, LeaveQuestionObserver leaveQuestion = {});
    ~WebKitPageRequests();
    WebKitPageRequests(const WebKitPageRequests&) = delete;
    WebKitPageRequests& operator=(const WebKitPageRequests&) = delete;

private:
    // The web-process extension noted a call of `kind` going on in the page's main frame.
    bool askedByMainFrame(std::string_view kind) const;
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
    static gboolean onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static void onNotificationClosed(WebKitNotification* notification, gpointer self);

    WebKitWebView* view_;
    const WebPage& page_;
    DelegateLookup delegate_;
    CallingFrameLookup callingFrame_;
    LeaveQuestionObserver leaveQuestion_;
};

}  // namespace mirl
