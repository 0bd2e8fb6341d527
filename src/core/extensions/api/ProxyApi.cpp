/*
 * Turns the proxy settings of a profile's extensions into the one its network uses. A set call is
 * checked into a ProxyConfig, translated for the network, written to the extension's file and held
 * in kept_. follow() then picks the controlling extension, applies its settings and reports a
 * change to the extensions with the permission. readKept() loads settings from the files and has
 * to run before kept_ is consulted, so that stored ones count. Failed connections arrive in
 * connectionFailed(), where a probe of the proxy decides whether an error event goes out.
 */
#include "core/extensions/api/ProxyApi.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

constexpr const char* changeEvent = "proxy.settings.onChange";
constexpr const char* errorEvent = "proxy.onProxyError";
// Long enough for a proxy across the world to answer, short enough that a proxy that drops what
// it's sent is told of while the user still looks at the failed page.
constexpr auto proxyPatience = std::chrono::seconds(10);
constexpr const char* incognitoRefusal = "You do not have permission to access incognito preferences.";

struct ModeName {
    ProxyConfig::Mode mode;
    const char* name;
};
// Used in both directions: proxyConfigFromJson() finds a mode by its name, modeName() a name by
// its mode.
constexpr ModeName modeNames[] = {
    {ProxyConfig::Mode::direct, "direct"},        {ProxyConfig::Mode::autoDetect, "auto_detect"},
    {ProxyConfig::Mode::pacScript, "pac_script"}, {ProxyConfig::Mode::fixedServers, "fixed_servers"},
    {ProxyConfig::Mode::system, "system"},
};

const char* modeName(ProxyConfig::Mode mode) {
    for (const auto& entry : modeNames)
        if (entry.mode == mode) return entry.name;
    return "system";
}

// The rules' servers, in the order their fields are checked and shown.
struct ServerField {
    const char* name;
    // A pointer to member lets one loop read, set or reset the same field of whichever config is
    // at hand, as config.*field.member.
    std::optional<ProxyServerSpec> ProxyConfig::*member;
};
constexpr ServerField serverFields[] = {
    {"singleProxy", &ProxyConfig::singleProxy},     {"proxyForHttp", &ProxyConfig::proxyForHttp},
    {"proxyForHttps", &ProxyConfig::proxyForHttps}, {"proxyForFtp", &ProxyConfig::proxyForFtp},
    {"fallbackProxy", &ProxyConfig::fallbackProxy},
};

// The port of a server given without one: "socks5" gets 1080, "quic" 443, and "http" falls through
// to 80.
int defaultPort(const std::string& scheme) {
    if (scheme == "https" || scheme == "quic") return 443;
    if (scheme == "socks4" || scheme == "socks5") return 1080;
    return 80;
}

std::string typeOf(const JsonValue& value) {
    if (value.isNull()) return "null";
    if (value.isBool()) return "boolean";
    // Integers are tested before other numbers, so 8080 is reported as "integer" and 80.5 as
    // "number".
    if (value.isInteger()) return "integer";
    if (value.isNumber()) return "number";
    if (value.isString()) return "string";
    if (value.isArray()) return "array";
    return "object";
}

bool isASCII(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A name, an IPv4 address or an IPv6 address (without its brackets).
bool isHost(std::string_view host) {
    // A colon selects the IPv6 test. Characters are checked, not the address's form: "::1" passes,
    // while "proxy:8080" fails at its "p".
    if (host.empty() || host.size() > 253) return false;
    if (host.find(':') != std::string_view::npos)
        return std::all_of(host.begin(), host.end(), [](char c) {
            // The character functions are undefined for negative values, hence the cast to
            // unsigned char.
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

// Where a call's details went wrong, in the words the extension's call is refused with.
class Checked {
public:
    // The prefix is the path walked so far. at() and atIndex() return a longer copy and leave this
    // one alone, so one object can serve several properties.
    explicit Checked(std::string prefix) : prefix_(std::move(prefix)) {}

    static Checked details(std::string_view call) {
        return Checked("Error in invocation of " + std::string(call) +
                       "(object details, optional function callback): Error at parameter 'details': ");
    }

    // Steps nest: details(call).at("value").at("mode") ends its prefix in "Error at property
    // 'value': Error at property 'mode': ".
    Checked at(std::string_view property) const {
        return Checked(prefix_ + "Error at property '" + std::string(property) + "': ");
    }
    Checked atIndex(std::size_t index) const {
        return Checked(prefix_ + "Error at index " + std::to_string(index) + ": ");
    }

    // required() dereferences its pointer right after calling this, so it must not return.
    [[noreturn]] void fail(const std::string& text) const { throw ExtensionCallError(prefix_ + text); }

    // The caller works out `fits`; the value is passed along to name the type that was found.
    void expect(const JsonValue& value, bool fits, const char* type) const {
        if (!fits) fail(std::string("Invalid type: expected ") + type + ", found " + typeOf(value) + ".");
    }
    // The member, absent where it is missing or null.
    const JsonValue* optional(const JsonValue& object, std::string_view key) const {
        const JsonValue* found = object.find(key);
        // Null is treated like a missing member, so {"port": null} gets the scheme's default port.
        return found && !found->isNull() ? found : nullptr;
    }
    const JsonValue& required(const JsonValue& object, std::string_view key) const {
        const JsonValue* found = optional(object, key);
        if (!found) fail("Missing required property '" + std::string(key) + "'.");
        return *found;
    }
    std::optional<std::string> text(const JsonValue& object, std::string_view key) const {
        const JsonValue* found = optional(object, key);
        // No value means the member is absent. One of the wrong type throws, so callers can't
        // mistake it for a missing one.
        if (!found) return std::nullopt;
        at(key).expect(*found, found->isString(), "string");
        return found->asString();
    }
    // One of `names` (listed as the refusal lists them).
    std::optional<std::string> oneOf(const JsonValue& object, std::string_view key,
                                     std::initializer_list<const char*> names) const {
        // An absent member isn't checked against the names; the caller picks the default.
        auto given = text(object, key);
        if (!given) return std::nullopt;
        if (std::none_of(names.begin(), names.end(), [&](const char* name) { return *given == name; })) {
            std::string listed;
            for (const char* name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
            at(key).fail("Value must be one of " + listed + ".");
        }
        return given;
    }

private:
    std::string prefix_;
};

// Wrong types are reported through the path in `at`, but bad host and port values through `field`,
// as in 'rules.singleProxy.host'.
ProxyServerSpec serverFrom(const Checked& at, const JsonValue& value, const char* field) {
    at.expect(value, value.isObject(), "object");
    ProxyServerSpec server;
    server.scheme = at.oneOf(value, "scheme", {"http", "https", "quic", "socks4", "socks5"}).value_or("http");
    const JsonValue& host = at.required(value, "host");
    at.at("host").expect(host, host.isString(), "string");
    std::string name = host.asString();
    // Tested before isHost(), whose plain refusal would leave out the hint at Punycode.
    if (!isASCII(name))
        throw ExtensionCallError(
            "Invalid 'rules." + std::string(field) + ".host' entry '" + name +
            "'. 'host' field supports only ASCII URLs (encode URLs in Punycode format).");
    // Brackets are dropped here and put back by serverURI(): "[::1]" is held as "::1". A bare "[]"
    // is too short to be stripped and then fails isHost() on its brackets.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (!isHost(name))
        throw ExtensionCallError("Invalid 'rules." + std::string(field) + ".host' entry '" + host.asString() +
                                 "'.");
    server.host = name;
    // The scheme must be settled first, as the default port depends on it. A given port replaces
    // this value below.
    server.port = defaultPort(server.scheme);
    if (const JsonValue* port = at.optional(value, "port")) {
        at.at("port").expect(*port, port->isInteger(), "integer");
        // Both ends are allowed, so 0 and 65536 are refused. The range is checked before the cast,
        // which then can't lose digits.
        if (port->asInteger() < 1 || port->asInteger() > 65535)
            throw ExtensionCallError("Invalid 'rules." + std::string(field) + ".port' entry '" +
                                     std::to_string(port->asInteger()) + "'.");
        server.port = static_cast<int>(port->asInteger());
    }
    return server;
}

// The port is written even if it came from the scheme's default. serverFrom() reads the same shape
// back.
JsonValue serverJson(const ProxyServerSpec& server) {
    return JsonValue::object({{"scheme", server.scheme}, {"host", server.host}, {"port", server.port}});
}

std::string serverURI(const ProxyServerSpec& server) {
    if (server.scheme == "quic")
        throw ExtensionCallError(
            "Proxy scheme 'quic' is not supported here: the network engine has no QUIC proxies.");
    std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    return server.scheme + "://" + host + ":" + std::to_string(server.port);
}

// The hosts reached directly: what the bypass list names in the forms the engine matches (a
// rule for one scheme bypasses every scheme; "<local>", hosts without a dot, has no such form),
// and the loopback and link-local ones unless the list takes them out.
std::vector<std::string> directHostsFor(const std::vector<std::string>& bypassList) {
    std::vector<std::string> hosts;
    bool loopback = true;
    for (std::string entry : bypassList) {
        // In a blank entry nothing is found, so this erases up to npos and empties it. The next
        // search then gives npos, and npos + 1 is 0, which is a valid place to erase from.
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry == "<-loopback>") {
            loopback = false;
            continue;
        }
        if (entry.empty() || entry == "<local>") continue;
        if (auto scheme = entry.find("://"); scheme != std::string::npos) entry = entry.substr(scheme + 3);
        // An IPv6 address alone is matched without its brackets.
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']')
            entry = entry.substr(1, entry.size() - 2);
        if (std::find(hosts.begin(), hosts.end(), entry) == hosts.end()) hosts.push_back(entry);
    }
    // The flag is read after the loop, so "<-loopback>" counts wherever it stands in the list.
    // Hosts the list names itself stay either way.
    if (loopback)
        for (const char* implicit : {"localhost", "127.0.0.0/8", "::1", "169.254.0.0/16", "fe80::/10"})
            if (std::find(hosts.begin(), hosts.end(), implicit) == hosts.end()) hosts.push_back(implicit);
    return hosts;
}

// A missing scope passes, as do "regular" and "regular_only", which aren't told apart. A name
// outside the four is already refused by oneOf().
void checkScope(const JsonValue& details, const Checked& at) {
    if (auto scope = at.oneOf(details, "scope",
                              {"incognito_persistent", "incognito_session_only", "regular", "regular_only"});
        scope && scope->starts_with("incognito"))
        throw ExtensionCallError(incognitoRefusal);
}

}  // namespace

// Works in two passes. The first checks and reads what is given whatever the mode, so a bad port
// is refused even with "direct". The second drops what the mode doesn't use and demands what it
// needs.
ProxyConfig proxyConfigFromJson(const JsonValue& value, std::string_view call) {
    const Checked at = Checked::details(call).at("value");
    at.expect(value, value.isObject(), "object");
    ProxyConfig config;
    const JsonValue& mode = at.required(value, "mode");
    at.at("mode").expect(mode, mode.isString(), "string");
    auto named = std::find_if(std::begin(modeNames), std::end(modeNames),
                              [&](const ModeName& entry) { return mode.asString() == entry.name; });
    if (named == std::end(modeNames))
        at.at("mode").fail("Value must be one of auto_detect, direct, fixed_servers, pac_script, system.");
    config.mode = named->mode;

    if (const JsonValue* pac = at.optional(value, "pacScript")) {
        const Checked pacAt = at.at("pacScript");
        pacAt.expect(*pac, pac->isObject(), "object");
        // An empty url or data counts as not given: an empty url next to a script text keeps the
        // text, and with both empty "pac_script" is refused below.
        auto url = pacAt.text(*pac, "url");
        auto data = pacAt.text(*pac, "data");
        if (const JsonValue* mandatory = pacAt.optional(*pac, "mandatory")) {
            pacAt.at("mandatory").expect(*mandatory, mandatory->isBool(), "boolean");
            config.pacMandatory = mandatory->asBool();
        }
        if (url && !isASCII(*url))
            throw ExtensionCallError(
                "'pacScript.url' supports only ASCII URLs (encode URLs in Punycode format).");
        if (data && !isASCII(*data))
            throw ExtensionCallError(
                "'pacScript.data' supports only ASCII code (encode URLs in Punycode format).");
        // A script's address wins over its text.
        if (url && !url->empty())
            config.pacURL = url;
        else if (data && !data->empty())
            config.pacData = data;
    }
    if (const JsonValue* rules = at.optional(value, "rules")) {
        const Checked rulesAt = at.at("rules");
        rulesAt.expect(*rules, rules->isObject(), "object");
        for (const auto& field : serverFields)
            if (const JsonValue* server = rulesAt.optional(*rules, field.name))
                config.*field.member = serverFrom(rulesAt.at(field.name), *server, field.name);
        if (const JsonValue* bypass = rulesAt.optional(*rules, "bypassList")) {
            const Checked bypassAt = rulesAt.at("bypassList");
            bypassAt.expect(*bypass, bypass->isArray(), "array");
            // The index goes into the refusal, so a number as the second entry is reported at
            // index 1.
            for (std::size_t i = 0; i < bypass->size(); ++i) {
                const JsonValue& entry = (*bypass)[i];
                bypassAt.atIndex(i).expect(entry, entry.isString(), "string");
                if (!isASCII(entry.asString()))
                    throw ExtensionCallError(
                        "'rules.bypassList' supports only ASCII URLs (encode URLs in Punycode format).");
                // The entry is kept as given, blanks included, so reading the setting returns what
                // was set. directHostsFor() trims its own copies.
                config.bypassList.push_back(entry.asString());
            }
        }
    }

    // Each mode keeps only what it uses.
    if (config.mode != ProxyConfig::Mode::pacScript) {
        // proxyConfigJson() doesn't write these for other modes, so a leftover would make the
        // config in memory differ from the one read back from its file.
        config.pacURL.reset();
        config.pacData.reset();
        config.pacMandatory = false;
    } else if (!config.pacURL && !config.pacData) {
        throw ExtensionCallError(
            "Proxy mode 'pac_script' requires a 'pacScript' field with either a 'url' field or a 'data' "
            "field.");
    }
    if (config.mode != ProxyConfig::Mode::fixedServers) {
        // The parentheses are needed: a plain dot binds tighter than .*, so without them reset()
        // would be looked up on the pointer to member.
        for (const auto& field : serverFields) (config.*field.member).reset();
        config.bypassList.clear();
    } else {
        // A bypass list alone isn't enough; at least one server has to be given.
        if (std::none_of(std::begin(serverFields), std::end(serverFields),
                         [&](const ServerField& field) { return (config.*field.member).has_value(); }))
            throw ExtensionCallError("Proxy mode 'fixed_servers' requires a 'rules' field.");
        // The refusal names the first clashing field in table order: singleProxy with both
        // proxyForHttp and proxyForFtp names proxyForHttp.
        if (config.singleProxy)
            for (const auto& field : serverFields)
                if (field.member != &ProxyConfig::singleProxy && (config.*field.member))
                    throw ExtensionCallError("Proxy rule for singleProxy and " + std::string(field.name) +
                                             " cannot be set at the same time.");
    }
    return config;
}

// Writes the shape that proxyConfigFromJson() reads. The answer to get, the change event and the
// kept file all use it, so a change here has to be matched there.
JsonValue proxyConfigJson(const ProxyConfig& config) {
    auto shown = JsonValue::object({{"mode", modeName(config.mode)}});
    if (config.mode == ProxyConfig::Mode::pacScript) {
        auto pac = JsonValue::object();
        if (config.pacURL) pac["url"] = *config.pacURL;
        if (config.pacData) pac["data"] = *config.pacData;
        pac["mandatory"] = config.pacMandatory;
        shown["pacScript"] = pac;
    }
    if (config.mode == ProxyConfig::Mode::fixedServers) {
        auto rules = JsonValue::object();
        for (const auto& field : serverFields)
            if (const auto& server = config.*field.member) rules[field.name] = serverJson(*server);
        if (!config.bypassList.empty()) {
            auto list = JsonValue::array();
            for (const auto& entry : config.bypassList) list.push_back(entry);
            rules["bypassList"] = list;
        }
        shown["rules"] = rules;
    }
    return shown;
}

// Throws for what the network can't do. Callers translate before they keep a config, so one that
// can't be applied doesn't enter kept_.
NetworkProxySettings networkProxySettings(const ProxyConfig& config) {
    NetworkProxySettings settings;
    switch (config.mode) {
        case ProxyConfig::Mode::system:
            // Settings as constructed stand for the system's proxy; follow() applies the same when
            // no extension is in control.
            return settings;
        case ProxyConfig::Mode::direct:
            settings.mode = NetworkProxySettings::Mode::direct;
            return settings;
        case ProxyConfig::Mode::autoDetect:
            throw ExtensionCallError(
                "Proxy mode 'auto_detect' is not supported here: the network engine doesn't look for a proxy "
                "by itself.");
        case ProxyConfig::Mode::pacScript:
            throw ExtensionCallError(
                "Proxy mode 'pac_script' is not supported here: the network engine runs no "
                "PAC scripts.");
        case ProxyConfig::Mode::fixedServers:
            break;
    }
    settings.mode = NetworkProxySettings::Mode::custom;
    if (config.singleProxy) {
        // One server takes the addresses of all schemes, so perScheme stays empty.
        settings.defaultProxy = serverURI(*config.singleProxy);
    } else {
        // Addresses of the other schemes, and of a scheme without its own, go through the fallback.
        if (config.fallbackProxy) settings.defaultProxy = serverURI(*config.fallbackProxy);
        // With proxyForHttps and a fallback, "https" gets its own server and "http" goes to
        // defaultProxy.
        if (config.proxyForHttp) settings.perScheme["http"] = serverURI(*config.proxyForHttp);
        if (config.proxyForHttps) settings.perScheme["https"] = serverURI(*config.proxyForHttps);
        if (config.proxyForFtp) settings.perScheme["ftp"] = serverURI(*config.proxyForFtp);
    }
    settings.directHosts = directHostsFor(config.bypassList);
    return settings;
}

std::string_view toString(ProxyControl control) {
    switch (control) {
        case ProxyControl::notControllable:
            return "not_controllable";
        case ProxyControl::controlledByOtherExtensions:
            return "controlled_by_other_extensions";
        case ProxyControl::controllableByThisExtension:
            return "controllable_by_this_extension";
        case ProxyControl::controlledByThisExtension:
            return "controlled_by_this_extension";
    }
    // The switch returns for the four named levels; this line serves a value outside them.
    return "not_controllable";
}

// The loop runs to the end because the last match in the profile's order wins. With A before B and
// both having set a proxy, B controls; once B is disabled, A takes over with the setting it still
// has.
std::optional<Uuid> controllingExtension(const Profile& profile, const std::set<Uuid>& setters) {
    std::optional<Uuid> last;
    for (const auto& record : profile.extensions)
        if (record.enabled && holdsApiPermission(record, "proxy") && setters.count(record.id))
            last = record.id;
    return last;
}

// Control depends on the place in the profile's list. If B controls in the order A, B, C, then A
// sees it controlled by another extension, while C could take over because it comes later.
ProxyControl levelOfControl(const Profile& profile, const Uuid& asking, const std::set<Uuid>& setters,
                            bool controllable) {
    if (!controllable) return ProxyControl::notControllable;
    auto controller = controllingExtension(profile, setters);
    if (!controller) return ProxyControl::controllableByThisExtension;
    if (*controller == asking) return ProxyControl::controlledByThisExtension;
    auto position = [&](const Uuid& id) {
        auto found = std::find_if(profile.extensions.begin(), profile.extensions.end(),
                                  [&](const InstalledExtension& record) { return record.id == id; });
        // An extension that isn't in the list gets -1 and so ranks below the controller, which was
        // found in it.
        return found == profile.extensions.end() ? -1 : found - profile.extensions.begin();
    };
    return position(asking) > position(*controller) ? ProxyControl::controllableByThisExtension
                                                    : ProxyControl::controlledByOtherExtensions;
}

// The network's and the queue's callbacks hold a pointer to this object, so both are cancelled.
// Those still waiting get no answer.
ProxyProbes::~ProxyProbes() {
    for (auto& [server, attempt] : attempts_) {
        if (attempt.cancel) attempt.cancel();
        if (attempt.deadline && queue_) queue_->cancel(*attempt.deadline);
    }
}

// Runs one attempt per server at a time. Two questions about the same server lead to one
// connection, and its result goes to both.
void ProxyProbes::ask(const std::string& server, const Reach& reach, std::function<void(bool)> answer) {
    if (auto under = attempts_.find(server); under != attempts_.end()) {
        under->second.waiting.push_back(std::move(answer));
        return;
    }
    // The number tells attempts on the same server apart, so that a late answer to an earlier one
    // can't settle the one now under way.
    const std::uint64_t number = ++attemptsMade_;
    Attempt& attempt = attempts_[server];
    attempt.number = number;
    attempt.waiting.push_back(std::move(answer));
    // Without a queue there is no deadline, and the attempt lasts until the network answers.
    if (queue_)
        attempt.deadline = queue_->postAfter(patience_, [this, server, number] { this->answer(server, number, false, true); });
    // An answer given inside this call erases the entry and leaves `attempt` dangling, so the
    // entry is looked up afresh before the cancel function is stored.
    auto cancel = reach(server, [this, server, number](bool reachable) { this->answer(server, number, reachable, false); });
    // The network may have answered at once.
    if (auto still = attempts_.find(server); still != attempts_.end() && still->second.number == number)
        still->second.cancel = std::move(cancel);
}

void ProxyProbes::answer(const std::string& server, std::uint64_t number, bool reachable, bool outOfPatience) {
    auto found = attempts_.find(server);
    // The deadline and the network can both report. Whichever comes second finds the entry gone or
    // numbered differently and is ignored.
    if (found == attempts_.end() || found->second.number != number) return;
    Attempt attempt = std::move(found->second);
    // The entry goes before the callbacks run, so one that asks about the same server again starts
    // a new attempt and doesn't alter the list being walked.
    attempts_.erase(found);
    if (attempt.deadline && queue_ && !outOfPatience) queue_->cancel(*attempt.deadline);
    // An attempt that ran out of patience is still under way: it's stopped.
    if (outOfPatience && attempt.cancel) attempt.cancel();
    for (auto& waiting : attempt.waiting) waiting(reachable);
}

JsonValue proxyErrorDetails() {
    return JsonValue::object({{"fatal", true}, {"error", "net::ERR_PROXY_CONNECTION_FAILED"}, {"details", ""}});
}

ProxyApi::ProxyApi(ProxyApiServices services)
    : services_(std::move(services)), probes_(services_.queue, proxyPatience) {
    // The kept settings must be loaded before follow() can choose among them. Starting up applies
    // the choice without sending change events.
    if (const Profile* profile = services_.profile.read()) readKept(*profile);
    follow(false);
}

// Loads the settings of records that are new or newly permitted, drops those of removed ones and
// chooses again, since enabling, disabling or reordering can change who controls the proxy.
void ProxyApi::recordsChanged() {
    const Profile* profile = services_.profile.read();
    if (!profile) return;
    readKept(*profile);
    follow(true);
}

void ProxyApi::perform(const ExtensionApiRequest& request, ExtensionApiReply reply) {
    const std::string& api = request.call.api;
    // Refusals name the call as the extension's script knows it. An empty name marks a call that
    // isn't served here.
    std::string_view call = api == "proxy.settings.get"     ? "types.ChromeSetting.get"
                            : api == "proxy.settings.set"   ? "types.ChromeSetting.set"
                            : api == "proxy.settings.clear" ? "types.ChromeSetting.clear"
                                                            : "";
    if (call.empty()) return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
    const JsonValue& details = request.call.args[0];
    const Checked at = Checked::details(call);
    at.expect(details, details.isObject(), "object");
    const Profile* profile = services_.profile.read();
    if (!profile) return reply(ExtensionApiAnswer::reject("The extension’s profile is gone."));
    // Runs ahead of all three calls, so that get sees the kept settings and set isn't later
    // overwritten by an older file.
    readKept(*profile);

    if (api == "proxy.settings.get") {
        if (const JsonValue* incognito = at.optional(details, "incognito")) {
            at.at("incognito").expect(*incognito, incognito->isBool(), "boolean");
            if (incognito->asBool()) return reply(ExtensionApiAnswer::reject(incognitoRefusal));
        }
        return reply(ExtensionApiAnswer::resolve(answer(*profile, request.recordID)));
    }
    checkScope(details, at);
    if (api == "proxy.settings.set") {
        ProxyConfig config = proxyConfigFromJson(at.required(details, "value"), call);
        // Translated before anything is written, so "auto_detect" is refused for its mode and
        // leaves the earlier setting in place.
        NetworkProxySettings settings = networkProxySettings(config);
        if (!controllable())
            return reply(
                ExtensionApiAnswer::reject("Extensions can’t change the proxy setting of this profile."));
        // The file comes first because writing it can throw; the setting in memory then stays as
        // it was and still agrees with the file.
        keep(request.recordID, config);
        kept_[request.recordID] = {std::move(config), std::move(settings)};
    } else {
        // Clearing doesn't ask controllable(), so an extension can withdraw its setting while
        // there is no network to apply it to.
        keep(request.recordID, std::nullopt);
        kept_.erase(request.recordID);
    }
    // Marks the file as read. Otherwise readKept() could load it over the present value once an
    // extension that is still being installed joins the profile.
    read_.insert(request.recordID);
    // Comes before the reply, so an extension told of success finds a network that is present
    // already following the choice.
    follow(true);
    reply(ExtensionApiAnswer::resolve(JsonValue()));
}

// The value is that of the controlling extension, which needn't be the one asking. at() finds it
// because the controller is chosen from the keys of kept_.
JsonValue ProxyApi::answer(const Profile& profile, const Uuid& asking) const {
    auto held = setters();
    auto controller = controllingExtension(profile, held);
    return JsonValue::object(
        {{"value", proxyConfigJson(controller ? kept_.at(*controller).config : ProxyConfig{})},
         {"levelOfControl", std::string(toString(levelOfControl(profile, asking, held, controllable())))}});
}

// Can be called as often as needed: read_ lets each file be read once, and later calls mainly look
// for new and removed records.
void ProxyApi::readKept(const Profile& profile) {
    std::set<Uuid> present;
    for (const auto& record : profile.extensions) {
        present.insert(record.id);
        seen_.insert(record.id);
        // The permission is tested first, so an extension without it isn't marked as read and its
        // file is still loaded if the permission is granted later.
        if (!holdsApiPermission(record, "proxy") || !read_.insert(record.id).second) continue;
        auto file = services_.file ? services_.file(record.id) : std::nullopt;
        if (!file || !std::filesystem::exists(*file)) continue;
        try {
            JsonValue kept = parseJson(readFile(*file));
            const JsonValue* value = kept.isObject() ? kept.find("value") : nullptr;
            // Caught just below, so a file without a value is treated like one that can't be
            // parsed.
            if (!value) throw JsonError("no proxy setting");
            // A kept file passes the same checks and translation as a call, so one edited by hand
            // to a bad port is turned down too.
            ProxyConfig config = proxyConfigFromJson(*value);
            NetworkProxySettings settings = networkProxySettings(config);
            kept_[record.id] = {std::move(config), std::move(settings)};
        } catch (const std::exception& error) {
            // Setting the file aside can fail as well. That is reported and the loop goes on, so
            // one bad file doesn't keep the other extensions' settings from loading.
            try {
                setSideFileAside(*file, "The extension’s proxy setting", error, services_.problem);
            } catch (const std::exception& unmoved) {
                if (services_.problem) services_.problem(unmoved.what());
            }
        }
    }
    // A record that left the profile was removed; one still being installed hasn't joined yet.
    for (auto it = seen_.begin(); it != seen_.end();)
        if (!present.count(*it)) {
            // Forgetting read_ too lets the same id be read from its file again if it returns. The
            // entry of seen_ goes last because *it is needed until then, and erase() gives the
            // next position.
            kept_.erase(*it);
            read_.erase(*it);
            it = seen_.erase(it);
        } else {
            ++it;
        }
}

void ProxyApi::keep(const Uuid& recordID, const std::optional<ProxyConfig>& config) {
    auto file = services_.file ? services_.file(recordID) : std::nullopt;
    // Without a place for the file the setting is held in memory alone.
    if (!file) return;
    try {
        // Clearing a setting that has no file is no error, since std::filesystem::remove just
        // returns false for a missing one.
        if (config)
            writeFileAtomically(
                *file,
                writeJson(JsonValue::object({{"value", proxyConfigJson(*config)}, {"scope", "regular"}})));
        else
            std::filesystem::remove(*file);
    } catch (const std::exception& error) {
        // Rethrown as the error that bad arguments raise, so the extension's call is refused with
        // the reason.
        throw ExtensionCallError(std::string("The proxy setting couldn’t be kept: ") + error.what());
    }
}

// Includes disabled extensions and those that lost the permission; controllingExtension() passes
// over them.
std::set<Uuid> ProxyApi::setters() const {
    std::set<Uuid> held;
    for (const auto& [id, kept] : kept_) held.insert(id);
    return held;
}

// Looked up each time because the network can come and go; an unset function counts as no network.
bool ProxyApi::controllable() const { return services_.network && services_.network(); }

void ProxyApi::follow(bool tell) {
    const Profile* profile = services_.profile.read();
    if (!profile) return;
    auto controller = controllingExtension(*profile, setters());
    std::optional<ProxyConfig> now;
    if (controller) now = kept_.at(*controller).config;
    // Settings are compared, not extensions: if control passes to one with an equal config,
    // nothing is applied or told.
    if (now == applied_) return;
    NetworkProxy* network = services_.network ? services_.network() : nullptr;
    // Without a session there's nothing to follow yet; the next change tries again.
    if (!network) return;
    // When no extension is left in control, settings as constructed replace those applied before.
    network->apply(controller ? kept_.at(*controller).settings : NetworkProxySettings{});
    applied_ = now;
    // The network may be a different object than last time. The old connection is cut first, so
    // failures are heard from the one in use and just once.
    if (network != heard_) {
        failures_.disconnect();
        failures_ = network->connectionFailed.connect(sigc::mem_fun(*this, &ProxyApi::connectionFailed));
        heard_ = network;
    }
    if (!tell || !services_.events) return;
    // The value is the same for all receivers and built once; the level of control depends on the
    // receiver's place in the profile and is worked out per record.
    const JsonValue value = proxyConfigJson(now.value_or(ProxyConfig{}));
    const auto held = setters();
    services_.events(changeEvent, [&](const InstalledExtension& record) -> std::optional<JsonValue> {
        if (!holdsApiPermission(record, "proxy")) return std::nullopt;
        const Profile* current = services_.profile.read();
        if (!current) return std::nullopt;
        return JsonValue::array({JsonValue::object(
            {{"value", value},
             {"levelOfControl", std::string(toString(levelOfControl(*current, record.id, held, true)))}})});
    });
}

void ProxyApi::connectionFailed(const std::string& address) {
    // Only a proxy an extension chose is the extensions' to hear of.
    if (!applied_ || applied_->mode != ProxyConfig::Mode::fixedServers) return;
    NetworkProxy* network = services_.network ? services_.network() : nullptr;
    // A failure counts only while the network that was last given a setting is still the current
    // one.
    if (!network || network != heard_) return;
    auto server = network->proxyFor(address);
    // No server means the address was reached directly, so its failure says nothing about a proxy.
    if (!server) return;
    probes_.ask(
        *server,
        [network](const std::string& server, std::function<void(bool)> done) {
            return network->reach(server, std::move(done));
        },
        [this](bool reachable) {
            // A failed connection can be the site's fault, so the error is sent only if the proxy
            // itself didn't answer. Running out of patience arrives as false and counts as no
            // answer.
            if (reachable || !services_.events) return;
            const JsonValue arguments = JsonValue::array({proxyErrorDetails()});
            // Goes to all receivers with the permission, not just to the extension whose proxy
            // failed.
            services_.events(errorEvent, [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                if (!holdsApiPermission(record, "proxy")) return std::nullopt;
                return arguments;
            });
        });
}

std::unique_ptr<ProxyApi> makeProxyApi(ProxyApiServices services) {
    return std::make_unique<ProxyApi>(std::move(services));
}

}  // namespace mirl
