#pragma once

#include <webkit/webkit.h>

#include "core/web/NetworkProxy.h"

namespace mirl {

// The proxy settings of a WebKitGTK network session, which outlives this object.
class WebKitNetworkProxy final : public NetworkProxy {
public:
    explicit WebKitNetworkProxy(WebKitNetworkSession* session);
    ~WebKitNetworkProxy() override;
    WebKitNetworkProxy(const WebKitNetworkProxy&) = delete;
    WebKitNetworkProxy& operator=(const WebKitNetworkProxy&) = delete;

    // The proxy settings of the session, if any object keeps them.
    static WebKitNetworkProxy* of(WebKitNetworkSession* session);

    void apply(const NetworkProxySettings& settings) override;
    std::optional<std::string> proxyFor(const std::string& address) const override;
    std::function<void()> reach(const std::string& server, std::function<void(bool)> done) override;

    // A load of one of the session's pages failed for `address` with `error`: one that couldn't
    // connect is told through `connectionFailed`.
    void loadFailed(const char* address, const GError& error);
    // Whether `error` says a connection couldn't be made (refused, no such host, timed out).
    static bool isConnectionFailure(const GError& error);

private:
    WebKitNetworkSession* session_;
    NetworkProxySettings settings_;
};

}  // namespace mirl
