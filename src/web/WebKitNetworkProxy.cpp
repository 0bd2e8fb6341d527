#include "web/WebKitNetworkProxy.h"

#include <memory>
#include <vector>

namespace mirl {

void WebKitNetworkProxy::apply(const NetworkProxySettings& settings) {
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
    direct.push_back(nullptr);
    std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)> custom(
        webkit_network_proxy_settings_new(
            settings.defaultProxy.empty() ? nullptr : settings.defaultProxy.c_str(), direct.data()),
        &webkit_network_proxy_settings_free);
    for (const auto& [scheme, proxy] : settings.perScheme)
        webkit_network_proxy_settings_add_proxy_for_scheme(custom.get(), scheme.c_str(), proxy.c_str());
    webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, custom.get());
}

}  // namespace mirl
