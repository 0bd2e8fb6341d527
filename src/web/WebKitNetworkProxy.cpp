/*
 * Puts proxy settings on a WebKit network session, tells which proxy an address would take, tries
 * whether a proxy server answers, and passes on page loads that failed for want of a connection.
 * Applying settings also keeps a copy, and later lookups answer from that copy, so they follow
 * whatever was applied last. The object hangs itself on the session as keyed data, which lets code
 * holding a bare session pointer find it. It takes no reference to the session, which therefore
 * has to outlive it.
 */
#include "web/WebKitNetworkProxy.h"

#include <memory>
#include <vector>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

constexpr const char* proxyKey = "mirl-network-proxy";

// An attempt to reach a proxy, shared by its callback and the function that stops it.
struct Reaching {
    std::function<void(bool)> done;
    GObjectRef<GCancellable> cancellable;
    // Set once the attempt is over, by its result or by being stopped; whichever comes first wins,
    // so `done` runs at most once.
    bool stopped = false;
};

void reached(GObject* client, GAsyncResult* result, gpointer data) {
    // Takes over the heap-held pointer that was passed as callback data. GIO calls back for a
    // cancelled attempt too, so it is freed either way.
    std::unique_ptr<std::shared_ptr<Reaching>> reaching(static_cast<std::shared_ptr<Reaching>*>(data));
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(client), result, &error);
    if (connection) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }
    if (error) g_error_free(error);
    auto& state = **reaching;
    // A stopped attempt has had its `done` emptied, and calling an empty function would throw.
    if (state.stopped) return;
    state.stopped = true;
    // Moved out after the attempt is marked over, so `done` may call the stop function itself
    // without effect.
    auto done = std::move(state.done);
    done(connection != nullptr);
}

}  // namespace

WebKitNetworkProxy::WebKitNetworkProxy(WebKitNetworkSession* session) : session_(session) {
    g_object_set_data(G_OBJECT(session_), proxyKey, this);
}

WebKitNetworkProxy::~WebKitNetworkProxy() {
    // Another proxy object may have taken the key on this session since; its entry must stay.
    if (g_object_get_data(G_OBJECT(session_), proxyKey) == this) g_object_set_data(G_OBJECT(session_), proxyKey, nullptr);
}

WebKitNetworkProxy* WebKitNetworkProxy::of(WebKitNetworkSession* session) {
    return session ? static_cast<WebKitNetworkProxy*>(g_object_get_data(G_OBJECT(session), proxyKey)) : nullptr;
}

void WebKitNetworkProxy::apply(const NetworkProxySettings& settings) {
    settings_ = settings;
    switch (settings.mode) {
        case NetworkProxySettings::Mode::system:
            webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
            return;
        case NetworkProxySettings::Mode::direct:
            webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
            return;
        case NetworkProxySettings::Mode::custom:
            break;
    }
    std::vector<const char*> direct;
    for (const auto& host : settings.directHosts) direct.push_back(host.c_str());
    // The engine reads the list up to a null. The entries borrow the strings in `settings`, which
    // outlive the call.
    direct.push_back(nullptr);
    std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)> custom(
        webkit_network_proxy_settings_new(
            settings.defaultProxy.empty() ? nullptr : settings.defaultProxy.c_str(), direct.data()),
        &webkit_network_proxy_settings_free);
    for (const auto& [scheme, proxy] : settings.perScheme)
        webkit_network_proxy_settings_add_proxy_for_scheme(custom.get(), scheme.c_str(), proxy.c_str());
    webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, custom.get());
}

std::optional<std::string> WebKitNetworkProxy::proxyFor(const std::string& address) const {
    if (settings_.mode != NetworkProxySettings::Mode::custom) return std::nullopt;
    // The engine's network library picks the proxy with the resolver its settings make; asking
    // one made the same way gives the one it picked, bypass rules and all.
    std::vector<const char*> direct;
    for (const auto& host : settings_.directHosts) direct.push_back(host.c_str());
    direct.push_back(nullptr);
    auto resolver = GObjectRef<GProxyResolver>::adopt(g_simple_proxy_resolver_new(
        settings_.defaultProxy.empty() ? nullptr : settings_.defaultProxy.c_str(), const_cast<char**>(direct.data())));
    for (const auto& [scheme, proxy] : settings_.perScheme)
        g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), scheme.c_str(), proxy.c_str());
    GError* error = nullptr;
    char** proxies = g_proxy_resolver_lookup(resolver.get(), address.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    std::optional<std::string> picked;
    if (proxies && proxies[0] && std::string_view(proxies[0]) != "direct://") picked = proxies[0];
    g_strfreev(proxies);
    return picked;
}

std::function<void()> WebKitNetworkProxy::reach(const std::string& server, std::function<void(bool)> done) {
    GError* error = nullptr;
    // Port 80 applies when the server names none; one ending in ":3128" is tried on 3128.
    auto address = GObjectRef<GSocketConnectable>::adopt(g_network_address_parse_uri(server.c_str(), 80, &error));
    if (!address) {
        if (error) g_error_free(error);
        // Here the answer comes before this function returns, so the caller must be ready for it
        // already.
        done(false);
        return [] {};
    }
    auto client = GObjectRef<GSocketClient>::adopt(g_socket_client_new());
    // The proxy itself, not through another.
    g_socket_client_set_enable_proxy(client.get(), FALSE);
    auto reaching = std::make_shared<Reaching>();
    reaching->done = std::move(done);
    reaching->cancellable = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    g_socket_client_connect_async(client.get(), address.get(), reaching->cancellable.get(), reached,
                                  new std::shared_ptr<Reaching>(reaching));
    return [reaching] {
        if (reaching->stopped) return;
        // Marked and emptied before cancelling, so the late callback finds nothing to report.
        // Dropping the returned function without calling it leaves the attempt running.
        reaching->stopped = true;
        reaching->done = nullptr;
        g_cancellable_cancel(reaching->cancellable.get());
    };
}

bool WebKitNetworkProxy::isConnectionFailure(const GError& error) {
    if (error.domain == G_RESOLVER_ERROR) return error.code != G_RESOLVER_ERROR_INTERNAL;
    // Codes are numbered per domain, so the same number elsewhere means another error.
    if (error.domain != G_IO_ERROR) return false;
    switch (error.code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_PROXY_FAILED:
            return true;
        default:
            return false;
    }
}

void WebKitNetworkProxy::loadFailed(const char* address, const GError& error) {
    // Other failures, such as a cancelled load, say nothing about the proxy and are not passed on.
    if (!address || !*address || !isConnectionFailure(error)) return;
    connectionFailed.emit(address);
}

}  // namespace mirl
