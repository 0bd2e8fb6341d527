#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/web/PageNavigation.h"
#include "platform/AsyncCall.h"
#include "platform/GLibHandle.h"

namespace mirl {

// A web view in no window that shares nothing with the user's browsing: an ephemeral session of
// its own (no cookies, cache or storage of any profile, nothing kept), a user content manager of
// its own (none of the browser's scripts), page scripts off while the program's own calls still
// run, no windows opened by script, a 1024 × 768 layout and a Safari-style user agent.
// `content` is the manager to use; none makes an empty one.
GObjectRef<WebKitWebView> makeOffscreenWebView(WebKitUserContentManager* content = nullptr);

// The script world the program's own calls run in.
const char* offscreenScriptWorld();

// Where an off-screen view may go: the policy for the address a navigation asks for.
using OffscreenNavigationRule = NavigationPolicy (*)(const std::optional<std::string>& address,
                                                     const void* data);

// Answers a "decide-policy" of an off-screen view: navigations by `rule`, new windows never,
// responses as the engine decides. The signal handler's return value.
gboolean decideOffscreenPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               OffscreenNavigationRule rule, const void* data);

// Runs `script` as the body of a function without arguments in the program's own script world
// of the view's page. `finish(owner, value, error)` runs while the owner lasts: the value (none
// on an error) and the error's text (none on success).
template <class Owner, class Finish>
void callOffscreenScript(const Lifetime<Owner>& lifetime, WebKitWebView* view, const std::string& script,
                         GCancellable* cancellable, Finish finish) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // The engine only reads the arguments; it never takes their floating reference.
    GVariantHandle arguments(g_variant_ref_sink(g_variant_builder_end(&builder)));
    startAsyncCall(
        lifetime,
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, arguments.get(),
                                                           offscreenScriptWorld(), nullptr, cancellable,
                                                           ready, data);
        },
        [finish = std::move(finish)](Owner& owner, GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
            GErrorHandle failure(error);
            std::optional<std::string> text;
            if (failure) text = failure->message ? failure->message : "the script failed";
            finish(owner, failure ? nullptr : value.get(), text);
        });
}

}  // namespace mirl
