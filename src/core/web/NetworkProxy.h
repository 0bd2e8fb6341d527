#pragma once

#include <map>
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
};

}  // namespace mirl
