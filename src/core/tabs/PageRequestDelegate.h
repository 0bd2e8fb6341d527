#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/tabs/HttpSignIn.h"
#include "core/tabs/PageDialogs.h"
#include "core/tabs/PageScriptMessages.h"
#include "core/tabs/PermissionDecisions.h"

namespace mirl {

class WebPage;

// What a page asks of the user and tells the browser, as the web engine's glue hands it to the
// tab that owns the page. `source` is the asking page: the tab answers only its current one.
// Every completion runs exactly once.
class PageRequestDelegate {
public:
    virtual ~PageRequestDelegate() = default;

    virtual void handleScriptMessage(std::string_view name, const JsonValue& body,
                                     const ScriptMessageSender& sender, const WebPage* source) = 0;
    // `completion` gets the sheet's response and, for a prompt's first button, the field.
    virtual void runJavaScriptDialog(
        const WebPage* source, SiteJavaScriptDialog::Kind kind, const std::string& message,
        const std::optional<DialogFrame>& frame, std::optional<std::string> defaultText,
        std::function<void(int response, std::optional<std::string> text)> completion) = 0;
    virtual void askToLeavePage(const WebPage* source, const std::optional<DialogFrame>& frame,
                                std::function<void(bool leave)> completion) = 0;
    virtual PermissionDecision decideMediaCapture(const WebPage* source, const OriginParts& origin,
                                                  MediaCaptureKind kind) = 0;
    virtual PermissionDecision decideLocation(const WebPage* source, const OriginParts& origin) = 0;
    virtual void askPermission(const WebPage* source, const OriginParts& origin,
                               std::optional<MediaCaptureKind> media,
                               std::function<void(bool allowed)> completion) = 0;
    virtual void handleAuthenticationChallenge(const WebPage* source,
                                               const AuthenticationChallenge& challenge,
                                               std::function<void(const SignInResult&)> completion) = 0;
    // The page asks to lock the pointer; `completion(true)` lets it.
    virtual void requestPointerLock(const WebPage*, std::function<void(bool)> completion) { completion(false); }
    // The page asks to show notifications; `completion(true)` lets it.
    virtual void requestNotificationPermission(const WebPage*, std::function<void(bool)> completion) {
        completion(false);
    }
    // The page's notification permission as its site's stored choice: "granted", "denied" or
    // "default".
    virtual std::string notificationPermissionState(const WebPage*) { return "denied"; }
    // The page shows a notification (`pageID` is its own id) or takes it back; false when it is
    // not shown.
    virtual bool showNotification(const WebPage*, const std::string&, const std::string&, const std::string&, bool) {
        return false;
    }
    virtual void closeNotification(const WebPage*, const std::string&) {}
    virtual void runOpenPanel(const OpenPanelOptions& options,
                              std::function<void(std::optional<std::vector<std::string>>)> completion) = 0;
};

}  // namespace mirl
