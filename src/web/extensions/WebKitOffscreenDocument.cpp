/*
 * Loads one extension page in a web view and turns the view's signals into one completion call.
 * Success, failure, the deadline, a dead web process and close() all meet in finish(), which
 * cancels the deadline and takes the completion out, so a later ending finds nothing to call. The
 * signals carry a raw pointer to the object, so they are disconnected before it goes.
 */
#include "web/extensions/WebKitOffscreenDocument.h"

#include "web/extensions/ExtensionScheme.h"
#include "web/extensions/ExtensionTransport.h"

namespace mirl {

WebKitOffscreenDocument::WebKitOffscreenDocument(WebKitNetworkSession* session, const std::string& key,
                                                 std::string url, const std::string& policy, MainQueue& queue)
    : url_(std::move(url)), queue_(queue) {
    view_ = GObjectRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                     "default-content-security-policy", policy.c_str(), nullptr)));
    ExtensionScheme::addOwnView(view_.get(), key);
    ExtensionTransport::listen(view_.get());
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onTerminated), this);
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
}

WebKitOffscreenDocument::~WebKitOffscreenDocument() {
    lifetime_.end();
    if (deadline_) queue_.cancel(*deadline_);
    // Disconnected before the load stops: stopping a running load emits load-failed, which would
    // call the completion from inside the destructor. A completion still held is dropped uncalled.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    ExtensionScheme::removeOwnView(view_.get());
    webkit_web_view_stop_loading(view_.get());
}

void WebKitOffscreenDocument::load(std::function<void(std::optional<std::string>)> completion) {
    completion_ = std::move(completion);
    // Without this, a second load started after 10 seconds would be ended by the first one's
    // deadline 5 seconds in.
    if (deadline_) queue_.cancel(*deadline_);
    deadline_ = queue_.postAfter(loadDeadline, lifetime_.guard([](WebKitOffscreenDocument& self) {
        // The task is already running, so its id is spent and finish() has nothing to cancel.
        self.deadline_.reset();
        self.finish("The extension's hidden document did not finish loading.");
    }));
    webkit_web_view_load_uri(view_.get(), url_.c_str());
}

void WebKitOffscreenDocument::close() {
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    webkit_web_view_stop_loading(view_.get());
    finish("The extension's hidden document was closed.");
}

void WebKitOffscreenDocument::finish(std::optional<std::string> error) {
    if (deadline_) queue_.cancel(*deadline_);
    deadline_.reset();
    // Taken out before the call, so a completion that calls load() again keeps the new completion
    // it stored.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(error));
}

void WebKitOffscreenDocument::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // WebKit emits this event after load-failed too; the completion is gone by then, so the
    // failure stands.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<WebKitOffscreenDocument*>(self)->finish(std::nullopt);
}

gboolean WebKitOffscreenDocument::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                                               gpointer self) {
    static_cast<WebKitOffscreenDocument*>(self)->finish(
        std::string(error ? error->message : "The load failed."));
    return FALSE;
}

void WebKitOffscreenDocument::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* document = static_cast<WebKitOffscreenDocument*>(self);
    // After a finished load this reports nothing, and didTerminate alone tells of the end.
    document->finish("The extension's hidden document stopped running.");
    if (document->didTerminate) document->didTerminate();
}

// The main frame stays on the document's page; its frames load freely.
gboolean WebKitOffscreenDocument::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type, gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The whole address must match: for a page ending in /a.html, a response for /a.html?x=1 is
    // ignored, as is one without an address.
    if (uri && static_cast<WebKitOffscreenDocument*>(self)->url_ == uri) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace mirl
