#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// What a profile's network session sends its requests through.
struct NetworkProxySettings {
    enum class Mode {
        // The desktop's own proxy settings: the profile's own, when nothing chose another.
        system,
        // No proxy at all.
        direct,
        // The proxies below.
        custom,
    };
    Mode mode = Mode::system;
    // The proxy of every address whose scheme `perScheme` doesn't name ("socks5://host:1080");
    // empty sends those directly.
    std::string defaultProxy;
    // A proxy per scheme of the address asked for ("http", "https").
    std::map<std::string, std::string> perScheme;
    // Hosts, domains ("example.com" with its subdomains), addresses and address ranges
    // ("127.0.0.0/8") reached directly, with a port where only that port is.
    std::vector<std::string> directHosts;

    bool operator==(const NetworkProxySettings&) const = default;
};

// The proxy settings of one profile's network session: the next request of every page of the
// profile follows the settings applied last.
class NetworkProxy {
public:
    virtual ~NetworkProxy() = default;
    virtual void apply(const NetworkProxySettings& settings) = 0;

    // The proxy server the session sends a request for `address` through under the settings
    // applied last ("http://127.0.0.1:3128"); none where it goes directly or the desktop's own
    // settings decide.
    virtual std::optional<std::string> proxyFor(const std::string& address) const {
        (void)address;
        return std::nullopt;
    }
    // Opens a connection straight to the proxy server `server` and closes it again; `done` hears
    // once whether it opened, unless the function returned was called first.
    virtual std::function<void()> reach(const std::string& server, std::function<void(bool)> done) {
        (void)server;
        done(true);
        return [] {};
    }

    // A page of the session couldn't connect for `address`: refused, no such host, timed out.
    sigc::signal<void(const std::string& address)> connectionFailed;
};

}  // namespace mirl
