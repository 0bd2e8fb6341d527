#pragma once

#include <webkit/webkit.h>

#include "core/web/NetworkProxy.h"

namespace mirl {

// The proxy settings of a WebKitGTK network session, which outlives this object.
class WebKitNetworkProxy final : public NetworkProxy {
public:
    explicit WebKitNetworkProxy(WebKitNetworkSession* session) : session_(session) {}

    void apply(const NetworkProxySettings& settings) override;

private:
    WebKitNetworkSession* session_;
};

}  // namespace mirl
