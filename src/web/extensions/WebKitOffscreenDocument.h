#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "platform/GLibHandle.h"

namespace mirl {

// An extension's hidden document: its own page in a view that is never shown and never leaves
// that page. Its load ends once, by the first of finishing, failing, its 15-second deadline, its
// web process ending or being closed.
class WebKitOffscreenDocument {
public:
    static constexpr std::chrono::seconds loadDeadline{15};

    WebKitOffscreenDocument(WebKitNetworkSession* session, const std::string& key, std::string url,
                            const std::string& policy, MainQueue& queue);
    ~WebKitOffscreenDocument();
    WebKitOffscreenDocument(const WebKitOffscreenDocument&) = delete;
    WebKitOffscreenDocument& operator=(const WebKitOffscreenDocument&) = delete;

    // Starts the load; `completion` gets none for success, else the failure's text. A completion
    // given earlier is dropped uncalled.
    void load(std::function<void(std::optional<std::string>)> completion);
    // Stops the load and ends it with "The extension's hidden document was closed.".
    void close();
    // Runs after the document's web process ended.
    std::function<void()> didTerminate;

    WebKitWebView* view() const { return view_.get(); }

private:
    void finish(std::optional<std::string> error);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self);
    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

    std::string url_;
    MainQueue& queue_;
    GObjectRef<WebKitWebView> view_;
    std::function<void(std::optional<std::string>)> completion_;
    std::optional<MainQueue::TaskID> deadline_;
    Lifetime<WebKitOffscreenDocument> lifetime_{this};
};

}  // namespace mirl
