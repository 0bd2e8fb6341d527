#include "web/SessionDownloads.h"

#include <map>
#include <utility>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

constexpr const char* routerKey = "mirl-session-downloads";

// Kept on the session as its data, so it lives as long as the session; the handler is
// connected while any view listens.
struct Router {
    WebKitNetworkSession* session = nullptr;
    gulong handler = 0;
    std::map<WebKitWebView*, SessionDownloads::Started> views;

    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        auto* router = static_cast<Router*>(data);
        auto it = router->views.find(webkit_download_get_web_view(download));
        if (it == router->views.end()) return;
        // A copy: the listener may stop listening while it hears the download.
        SessionDownloads::Started started = it->second;
        started(download);
    }
};

Router* routerOf(WebKitNetworkSession* session, bool make) {
    auto* router = static_cast<Router*>(g_object_get_data(G_OBJECT(session), routerKey));
    if (router || !make) return router;
    router = new Router{session, 0, {}};
    g_object_set_data_full(G_OBJECT(session), routerKey, router, [](gpointer data) {
        delete static_cast<Router*>(data);
    });
    return router;
}

// Ends one view's listening; holds the session so that its router outlives the registration.
class Registration {
public:
    Registration(WebKitNetworkSession* session, WebKitWebView* view)
        : session_(GObjectRef<WebKitNetworkSession>::retain(session)), view_(view) {}
    ~Registration() {
        Router* router = routerOf(session_.get(), false);
        if (!router) return;
        router->views.erase(view_);
        if (router->views.empty() && router->handler) {
            g_signal_handler_disconnect(session_.get(), router->handler);
            router->handler = 0;
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    GObjectRef<WebKitNetworkSession> session_;
    WebKitWebView* view_;
};

}  // namespace

std::shared_ptr<void> SessionDownloads::listen(WebKitNetworkSession* session, WebKitWebView* view,
                                               Started started) {
    Router* router = routerOf(session, true);
    router->views.insert_or_assign(view, std::move(started));
    if (!router->handler)
        router->handler = g_signal_connect(session, "download-started", G_CALLBACK(&Router::onStarted), router);
    return std::make_shared<Registration>(session, view);
}

std::size_t SessionDownloads::listeners(WebKitNetworkSession* session) {
    Router* router = routerOf(session, false);
    return router ? router->views.size() : 0;
}

}  // namespace mirl
