/*
 * Builds isolated web views that need no window, and answers their policy requests.
 * `makeOffscreenWebView` prepares the shared web context before it creates anything, then gives
 * the view its own session and settings. `decideOffscreenPolicy` turns the caller's rule into a
 * use or ignore decision.
 */
#include "web/OffscreenWebView.h"

#include "core/web/UserAgents.h"
#include "web/WebContextSetup.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl {

GObjectRef<WebKitWebView> makeOffscreenWebView(WebKitUserContentManager* content) {
    prepareDefaultWebContext();
    auto session = GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
    // Stops scripts that come with the page's markup, but not those run through the view's API,
    // which `callOffscreenScript` depends on.
    webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    static const std::string userAgent = WebKitAdapter::safariUserAgent(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    webkit_settings_set_user_agent(settings.get(), userAgent.c_str());
    // A manager passed in stays the caller's as well, so it gains a reference; a new one already
    // carries the reference adopted here.
    auto own = content ? GObjectRef<WebKitUserContentManager>::retain(content)
                       : GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto view = GObjectRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session.get(), "settings",
                                     settings.get(), "user-content-manager", own.get(), nullptr)));
    gtk_widget_set_size_request(GTK_WIDGET(view.get()), 1024, 768);
    return view;
}

const char* offscreenScriptWorld() { return webprocess::scriptWorldName; }

gboolean decideOffscreenPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               OffscreenNavigationRule rule, const void* data) {
    // This must come before the cast below, as a response decision is not a navigation decision.
    // FALSE leaves it to the engine's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> address;
    if (uri) address = uri;
    // New windows are refused without asking the rule. An action without an address still reaches
    // the rule, as an empty optional.
    bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                   rule(address, data) == NavigationPolicy::allow;
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace mirl
