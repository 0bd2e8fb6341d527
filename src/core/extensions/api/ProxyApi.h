#pragma once

#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/extensions/ExtensionSideFile.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/web/NetworkProxy.h"

namespace mirl {

// One proxy server as extensions name it; the port is the scheme's default where none was given.
struct ProxyServerSpec {
    std::string scheme = "http";
    std::string host;
    int port = 80;

    bool operator==(const ProxyServerSpec&) const = default;
};

// A proxy configuration as extensions set it ("direct", "auto_detect", "pac_script",
// "fixed_servers" or "system"), read and checked.
struct ProxyConfig {
    enum class Mode { direct, autoDetect, pacScript, fixedServers, system };
    Mode mode = Mode::system;
    std::optional<std::string> pacURL;
    std::optional<std::string> pacData;
    bool pacMandatory = false;
    std::optional<ProxyServerSpec> singleProxy;
    std::optional<ProxyServerSpec> proxyForHttp;
    std::optional<ProxyServerSpec> proxyForHttps;
    std::optional<ProxyServerSpec> proxyForFtp;
    std::optional<ProxyServerSpec> fallbackProxy;
    std::vector<std::string> bypassList;

    bool operator==(const ProxyConfig&) const = default;
};

// Reads the `value` of a set call; throws ExtensionCallError with the text the call is refused
// with for one that isn't a proxy configuration. `call` names the call in that text
// ("types.ChromeSetting.set").
ProxyConfig proxyConfigFromJson(const JsonValue& value, std::string_view call = "types.ChromeSetting.set");
// The configuration as a get call answers it: every server with its scheme and port.
JsonValue proxyConfigJson(const ProxyConfig& config);
// What the profile's network session takes for the configuration; throws ExtensionCallError for
// what the engine can't do (a PAC script, looking for a proxy, QUIC proxies). Loopback and
// link-local hosts are reached directly unless the bypass list holds "<-loopback>": handing
// them to a proxy that an extension chose would give it the pages the web trusts as local.
NetworkProxySettings networkProxySettings(const ProxyConfig& config);

enum class ProxyControl {
    notControllable,
    controlledByOtherExtensions,
    controllableByThisExtension,
    controlledByThisExtension,
};
// "not_controllable", "controlled_by_other_extensions", ...
std::string_view toString(ProxyControl control);

// The extension whose setting the profile's proxy follows: of the enabled records that hold
// "proxy" and are among `setters`, the one installed last (last in the profile's list).
std::optional<Uuid> controllingExtension(const Profile& profile, const std::set<Uuid>& setters);
// What `asking` may do with the profile's proxy: an extension installed later than the one in
// control may take it over; none may where the profile's session takes no proxy settings.
ProxyControl levelOfControl(const Profile& profile, const Uuid& asking, const std::set<Uuid>& setters,
                            bool controllable);

// Whether proxy servers can be reached, tried one attempt per server at a time: every question
// asked while an attempt is under way waits on its answer, so a burst of failed loads costs one
// connection. An attempt that hasn't answered within `patience` counts as unreachable; without a
// queue attempts wait for the network's own answer.
class ProxyProbes {
public:
    // Tries to connect to `server`; `done` hears once whether it could, unless the function
    // returned is called first.
    using Reach =
        std::function<std::function<void()>(const std::string& server, std::function<void(bool)> done)>;

    ProxyProbes(MainQueue* queue, std::chrono::nanoseconds patience) : queue_(queue), patience_(patience) {}
    ~ProxyProbes();
    ProxyProbes(const ProxyProbes&) = delete;
    ProxyProbes& operator=(const ProxyProbes&) = delete;

    void ask(const std::string& server, const Reach& reach, std::function<void(bool reachable)> answer);
    // Attempts under way.
    std::size_t underWay() const { return attempts_.size(); }

private:
    struct Attempt {
        std::uint64_t number = 0;
        std::vector<std::function<void(bool)>> waiting;
        std::function<void()> cancel;
        std::optional<MainQueue::TaskID> deadline;
    };
    void answer(const std::string& server, std::uint64_t number, bool reachable, bool outOfPatience);

    MainQueue* queue_;
    std::chrono::nanoseconds patience_;
    std::map<std::string, Attempt> attempts_;
    std::uint64_t attemptsMade_ = 0;
};

// The error a proxy that couldn't be reached is told with ({fatal, error, details}).
JsonValue proxyErrorDetails();

// What the proxy namespace of one profile works with.
struct ProxyApiServices {
    ExtensionProfileAccess profile;
    ExtensionApiEvents events;
    // The profile's network session; none where it takes no proxy settings.
    std::function<NetworkProxy*()> network;
    // The file a record's setting is kept in, in its record folder; none keeps it in memory only.
    std::function<std::optional<std::filesystem::path>(const Uuid& recordID)> file;
    SideFileProblem problem;
    // Bounds the attempts to reach a proxy that failed a load; none leaves them to the network.
    MainQueue* queue = nullptr;
};

// "proxy": `proxy.settings` of the profile's extensions. Each extension's setting is kept in its
// record folder and outlives a restart while it stays installed; the profile's session follows
// the setting of the extension in control, and its own (the desktop's) again when none is.
// While an extension's proxy is in use, a load that couldn't connect makes the namespace try the
// proxy that carried it: the engine gives a refused proxy and a refused website the same
// error, and only a proxy that can't be reached is told to the extensions as
// `proxy.onProxyError`.
class ProxyApi final : public ExtensionApiNamespace, public sigc::trackable {
public:
    // Applies the kept setting of the extension in control, if any.
    explicit ProxyApi(ProxyApiServices services);

    std::string_view name() const override { return "proxy"; }
    std::string_view permission() const override { return "proxy"; }
    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override;

    // The profile's records changed (one installed, turned on or off, removed): the session
    // follows whichever extension is in control now.
    void recordsChanged();

private:
    struct Kept {
        ProxyConfig config;
        NetworkProxySettings settings;
    };

    JsonValue answer(const Profile& profile, const Uuid& asking) const;
    // Reads the kept settings of the records that hold "proxy" and weren't read yet, and forgets
    // those of records that are gone.
    void readKept(const Profile& profile);
    void keep(const Uuid& recordID, const std::optional<ProxyConfig>& config);
    std::set<Uuid> setters() const;
    bool controllable() const;
    // Brings the session in line with the extension in control, telling the extensions when
    // the value changed.
    void follow(bool tell);
    // A load of the profile couldn't connect for `address`.
    void connectionFailed(const std::string& address);

    ProxyApiServices services_;
    std::map<Uuid, Kept> kept_;
    std::set<Uuid> read_;
    // The records met in the profile: one that leaves it was removed.
    std::set<Uuid> seen_;
    // The configuration the session follows now; none: the profile's own.
    std::optional<ProxyConfig> applied_;
    // The session whose failed loads are heard.
    NetworkProxy* heard_ = nullptr;
    sigc::connection failures_;
    ProxyProbes probes_;
};

std::unique_ptr<ProxyApi> makeProxyApi(ProxyApiServices services);

}  // namespace mirl
