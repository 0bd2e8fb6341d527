/*
 * Follows an extension's proxy setting from the JSON of its call to the session that carries the
 * loads. The first tests run the conversions alone: JSON to a configuration, back to JSON, and on
 * to network settings. The ProxyApiTest fixture then puts a profile, a recording session, a
 * temporary folder and a hand-driven queue behind an ExtensionApiTable. A call goes in through
 * perform, and its effects are read from session.applied, heard, problems and the kept proxy.json.
 * The last test drives ProxyProbes without the API around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/ProxyApi.h"
#include "core/model/Profile.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// Goes through the parsed configuration and out again, so the text returned shows what parsing
// kept, filled in or dropped. The result is compared as text, which makes the order of the keys
// part of the expectation.
std::string readBack(const std::string& value) {
    return writeJson(proxyConfigJson(proxyConfigFromJson(parseJson(value))));
}

// What a set call's value is refused with, or "taken".
std::string refusal(const std::string& value) {
    try {
        // Two steps can refuse: proxyConfigFromJson when the value is no configuration,
        // networkProxySettings when the engine can't follow a good one. Both throw
        // ExtensionCallError, so one table can hold both kinds of message. The settings themselves
        // are dropped here; settingsOf is for looking at them.
        networkProxySettings(proxyConfigFromJson(parseJson(value)));
        return "taken";
    } catch (const ExtensionCallError& error) {
        return error.what();
    }
}

// Takes the same two steps as refusal but catches nothing, so a value that is refused by mistake
// ends the test with its exception.
NetworkProxySettings settingsOf(const std::string& value) {
    return networkProxySettings(proxyConfigFromJson(parseJson(value)));
}

// The hosts reached directly even when the extension lists none. They are compared as a vector, so
// their order counts as well as their content.
const std::vector<std::string> implicitDirect = {"localhost", "127.0.0.0/8", "::1", "169.254.0.0/16",
                                                 "fe80::/10"};

// The documented configurations read back as a get call answers them: each server with its
// scheme and the scheme's port, and only what the mode uses.
TEST(ProxyConfigs, ReadBackWithTheirSchemesPortsAndOnlyWhatTheModeUses) {
    struct Case {
        const char* value;
        const char* answer;
    };
    // A server without a scheme is read as http, and a server without a port gets its scheme's: 80
    // for http, 443 for https, 1080 for both socks4 and socks5. The "direct" row with rules loses
    // them, since that mode uses none. "[::1]" is kept without its brackets, and a missing
    // "mandatory" reads back as false.
    const Case cases[] = {
        {R"({"mode": "direct"})", R"({"mode":"direct"})"},
        {R"({"mode": "system"})", R"({"mode":"system"})"},
        {R"({"mode": "auto_detect"})", R"({"mode":"auto_detect"})"},
        {R"({"mode": "direct", "rules": {"singleProxy": {"host": "p.example"}}})", R"({"mode":"direct"})"},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example"}}})",
         R"({"mode":"fixed_servers","rules":{"singleProxy":{"scheme":"http","host":"p.example","port":80}}})"},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"scheme": "https", "host": "p.example"}}})",
         R"({"mode":"fixed_servers","rules":{"singleProxy":{"scheme":"https","host":"p.example","port":443}}})"},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"scheme": "socks5", "host": "s.example"},
             "bypassList": ["<local>", "*.example.org"]}})",
         R"({"mode":"fixed_servers","rules":{"singleProxy":{"scheme":"socks5","host":"s.example","port":1080},)"
         R"("bypassList":["<local>","*.example.org"]}})"},
        {R"({"mode": "fixed_servers", "rules": {"proxyForHttp": {"host": "h.example", "port": 8080},
             "proxyForHttps": {"scheme": "socks4", "host": "10.0.0.1"}, "fallbackProxy": {"host": "[::1]", "port": 3128}}})",
         R"({"mode":"fixed_servers","rules":{"proxyForHttp":{"scheme":"http","host":"h.example","port":8080},)"
         R"("proxyForHttps":{"scheme":"socks4","host":"10.0.0.1","port":1080},)"
         R"("fallbackProxy":{"scheme":"http","host":"::1","port":3128}}})"},
        {R"({"mode": "pac_script", "pacScript": {"url": "http://wpad.example/proxy.pac"}})",
         // The writer escapes slashes.
         R"({"mode":"pac_script","pacScript":{"url":"http:\/\/wpad.example\/proxy.pac","mandatory":false}})"},
        {R"({"mode": "pac_script", "pacScript": {"data": "function FindProxyForURL() { return 'DIRECT'; }", "mandatory": true}})",
         R"({"mode":"pac_script","pacScript":{"data":"function FindProxyForURL() { return 'DIRECT'; }","mandatory":true}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(readBack(c.value), c.answer) << c.value;
}

// A value that isn't a configuration is refused with the reason; one the network engine can't
// follow is refused too, saying so.
TEST(ProxyConfigs, RefuseWhatIsNoConfigurationAndWhatTheEngineCantDo) {
    // The start of the messages about a value of the wrong shape: a wrong type, a missing property
    // or a word outside the allowed ones. What follows it names the path down to the property.
    // Messages about a well-formed value that makes no sense or can't be followed stand without
    // it.
    const std::string at =
        "Error in invocation of types.ChromeSetting.set(object details, optional function callback): "
        "Error at parameter 'details': Error at property 'value': ";
    struct Case {
        const char* value;
        std::string refusal;
    };
    // Some rows look right at first glance. Rules with just a bypassList name no server and count
    // as no rules at all. An empty "url" counts as missing. 70000 is an integer and passes the
    // type check, but lies above the highest port, 65535, and so gets the message about the entry
    // instead. The last row is the counterpart: an ordinary proxy is taken.
    const Case cases[] = {
        {R"("direct")", at + "Invalid type: expected object, found string."},
        {R"({})", at + "Missing required property 'mode'."},
        {R"({"mode": "manual"})",
         at +
             "Error at property 'mode': Value must be one of auto_detect, direct, fixed_servers, pac_script, "
             "system."},
        {R"({"mode": "fixed_servers"})", "Proxy mode 'fixed_servers' requires a 'rules' field."},
        {R"({"mode": "fixed_servers", "rules": {"bypassList": ["a.example"]}})",
         "Proxy mode 'fixed_servers' requires a 'rules' field."},
        {R"({"mode": "fixed_servers", "rules": []})",
         at + "Error at property 'rules': Invalid type: expected object, found array."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example"}, "proxyForHttps": {"host": "b.example"}}})",
         "Proxy rule for singleProxy and proxyForHttps cannot be set at the same time."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"port": 8080}}})",
         at +
             "Error at property 'rules': Error at property 'singleProxy': Missing required property 'host'."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example", "scheme": "ftp"}}})",
         at + "Error at property 'rules': Error at property 'singleProxy': Error at property 'scheme': Value "
              "must be one of http, https, quic, socks4, socks5."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example", "port": "80"}}})",
         at + "Error at property 'rules': Error at property 'singleProxy': Error at property 'port': Invalid "
              "type: expected integer, found string."},
        {R"({"mode": "fixed_servers", "rules": {"proxyForHttp": {"host": "a.example", "port": 70000}}})",
         "Invalid 'rules.proxyForHttp.port' entry '70000'."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "bücher.example"}}})",
         "Invalid 'rules.singleProxy.host' entry 'bücher.example'. 'host' field supports only ASCII URLs "
         "(encode URLs in Punycode format)."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "user@a.example/x"}}})",
         "Invalid 'rules.singleProxy.host' entry 'user@a.example/x'."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example"}, "bypassList": [1]}})",
         at + "Error at property 'rules': Error at property 'bypassList': Error at index 0: Invalid type: "
              "expected string, found integer."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example"}, "bypassList": ["ä.example"]}})",
         "'rules.bypassList' supports only ASCII URLs (encode URLs in Punycode format)."},
        {R"({"mode": "pac_script"})",
         "Proxy mode 'pac_script' requires a 'pacScript' field with either a 'url' field or a 'data' field."},
        {R"({"mode": "pac_script", "pacScript": {"url": ""}})",
         "Proxy mode 'pac_script' requires a 'pacScript' field with either a 'url' field or a 'data' field."},
        {R"({"mode": "pac_script", "pacScript": {"url": "http://a.example/p.pac", "mandatory": "yes"}})",
         at + "Error at property 'pacScript': Error at property 'mandatory': Invalid type: expected boolean, "
              "found string."},
        // What the network engine can't follow.
        {R"({"mode": "pac_script", "pacScript": {"url": "http://a.example/p.pac"}})",
         "Proxy mode 'pac_script' is not supported here: the network engine runs no PAC scripts."},
        {R"({"mode": "auto_detect"})",
         "Proxy mode 'auto_detect' is not supported here: the network engine doesn't look for a proxy by "
         "itself."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"scheme": "quic", "host": "a.example"}}})",
         "Proxy scheme 'quic' is not supported here: the network engine has no QUIC proxies."},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "a.example"}}})", "taken"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.value), c.refusal) << c.value;
}

// What the profile's session gets: the proxies by scheme, the fallback for the rest, and the
// hosts reached directly, loopback and link-local ones among them unless the list takes them out.
TEST(ProxyConfigs, BecomeTheSessionsProxiesAndDirectHosts) {
    // A default-constructed value stands for the system's own proxy setting. The API tests below
    // compare with NetworkProxySettings{} to see that the session got its own setting back, so the
    // default and "system" must stay equal.
    NetworkProxySettings system;
    EXPECT_EQ(settingsOf(R"({"mode": "system"})"), system);
    NetworkProxySettings direct;
    direct.mode = NetworkProxySettings::Mode::direct;
    EXPECT_EQ(settingsOf(R"({"mode": "direct"})"), direct);

    struct Case {
        const char* value;
        // Empty when the rules name neither a singleProxy nor a fallbackProxy; schemes without a
        // rule then have no proxy named for them.
        std::string defaultProxy;
        std::map<std::string, std::string> perScheme;
        std::vector<std::string> directHosts;
    };
    // Takes the list by value, so the implicit hosts are appended to a copy. The extension's own
    // entries come first in the expected order.
    auto withImplicit = [](std::vector<std::string> hosts) {
        hosts.insert(hosts.end(), implicitDirect.begin(), implicitDirect.end());
        return hosts;
    };
    const Case cases[] = {
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example", "port": 3128}}})",
         "http://p.example:3128",
         {},
         implicitDirect},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"scheme": "socks5", "host": "::1"}}})",
         "socks5://[::1]:1080",
         {},
         implicitDirect},
        {R"({"mode": "fixed_servers", "rules": {"proxyForHttp": {"host": "h.example"},
             "proxyForHttps": {"scheme": "https", "host": "s.example"}, "fallbackProxy": {"scheme": "socks4", "host": "f.example"}}})",
         "socks4://f.example:1080",
         {{"http", "http://h.example:80"}, {"https", "https://s.example:443"}},
         implicitDirect},
        {R"({"mode": "fixed_servers", "rules": {"proxyForHttps": {"host": "s.example"}}})",
         "",
         {{"https", "http://s.example:80"}},
         implicitDirect},
        // A rule for one scheme bypasses every scheme; simple host names have no rule here.
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example"},
             "bypassList": ["*.intranet.example", " https://a.example:8443", "<local>", "[fe80::1]", "10.0.0.0/8"]}})",
         "http://p.example:80",
         {},
         withImplicit({"*.intranet.example", "a.example:8443", "fe80::1", "10.0.0.0/8"})},
        {R"({"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example"},
             "bypassList": ["<-loopback>", "b.example"]}})",
         "http://p.example:80",
         {},
         {"b.example"}},
    };
    for (const auto& c : cases) {
        auto made = settingsOf(c.value);
        // Each row uses fixed_servers, and that mode becomes custom whichever of the rules are
        // given.
        EXPECT_EQ(made.mode, NetworkProxySettings::Mode::custom) << c.value;
        EXPECT_EQ(made.defaultProxy, c.defaultProxy) << c.value;
        EXPECT_EQ(made.perScheme, c.perScheme) << c.value;
        EXPECT_EQ(made.directHosts, c.directHosts) << c.value;
    }
}

// The extension installed last of those that set the proxy and are on controls it; one installed
// later may take it over, one installed earlier may not.
TEST(ProxyControls, TheLastInstalledEnabledSetterControls) {
    Profile profile;
    // The cases tell the records apart by id, so each default-constructed record must come with an
    // id of its own.
    InstalledExtension first, second, off, unpermitted;
    for (auto* record : {&first, &second, &off, &unpermitted}) record->permissions = {"proxy"};
    off.enabled = false;
    unpermitted.permissions = {"storage"};
    // The order in this list is the order of installation: first is the oldest, unpermitted the
    // newest. The records are copied in, so they must be fully set up before this line.
    profile.extensions = {first, second, off, unpermitted};
    using enum ProxyControl;
    struct Case {
        // The ids of the extensions that have a setting of their own. A set is sorted by id, so it
        // says nothing about who came later; that has to come from profile.extensions.
        std::set<Uuid> setters;
        std::optional<Uuid> controller;
        ProxyControl forFirst;
        ProxyControl forSecond;
    };
    // With {first, off}, off is installed later but turned off, so first stays in control and
    // second, being later than first, could still take over. With {off, unpermitted} nobody
    // qualifies, so there is no controller and either of the two working extensions may set the
    // proxy.
    const Case cases[] = {
        {{}, std::nullopt, controllableByThisExtension, controllableByThisExtension},
        {{first.id}, first.id, controlledByThisExtension, controllableByThisExtension},
        {{second.id}, second.id, controlledByOtherExtensions, controlledByThisExtension},
        {{first.id, second.id}, second.id, controlledByOtherExtensions, controlledByThisExtension},
        // A turned-off extension and one without the permission control nothing.
        {{off.id, unpermitted.id}, std::nullopt, controllableByThisExtension, controllableByThisExtension},
        {{first.id, off.id}, first.id, controlledByThisExtension, controllableByThisExtension},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(controllingExtension(profile, c.setters), c.controller) << i;
        EXPECT_EQ(levelOfControl(profile, first.id, c.setters, true), c.forFirst) << i;
        EXPECT_EQ(levelOfControl(profile, second.id, c.setters, true), c.forSecond) << i;
        // The last argument tells whether the profile has a session that takes a proxy. Without
        // one the level is notControllable for each set of setters, even where first would
        // otherwise be in control.
        EXPECT_EQ(levelOfControl(profile, first.id, c.setters, false), notControllable) << i;
    }
    // These words reach extensions as "levelOfControl" in get answers and onChange events, so
    // changing one changes what extensions see.
    EXPECT_EQ(toString(notControllable), "not_controllable");
    EXPECT_EQ(toString(controlledByOtherExtensions), "controlled_by_other_extensions");
    EXPECT_EQ(toString(controllableByThisExtension), "controllable_by_this_extension");
    EXPECT_EQ(toString(controlledByThisExtension), "controlled_by_this_extension");
}

// Stands in for the session's proxy. It changes nothing on the network: it notes the settings it
// is given, answers the route question from a fixed rule, and leaves each attempt to reach a
// server open so that the test decides when and how it ends.
class RecordingProxy final : public NetworkProxy {
public:
    void apply(const NetworkProxySettings& settings) override { applied.push_back(settings); }
    // An empty answer means the load goes directly. The host bypassed.example gets that, and other
    // addresses get the server in `through`, whatever settings were applied before.
    std::optional<std::string> proxyFor(const std::string& address) const override {
        return address.starts_with("http://bypassed.example") ? std::nullopt : std::optional(through);
    }
    // Each attempt waits in `reaching` until the test answers it.
    std::function<void()> reach(const std::string& server, std::function<void(bool)> done) override {
        reaching.push_back({server, std::move(done)});
        // Captures the attempt's index by value, since `reaching` may have grown by the time the
        // attempt is stopped. Calls are counted instead of noted as a flag, so a second stop of
        // the same attempt would show as 2.
        return [this, index = reaching.size() - 1] { ++stopped[index]; };
    }

    std::vector<NetworkProxySettings> applied;
    // The same server that setFixed names, so the route given here agrees with the setting in
    // force in the tests that use it.
    std::string through = "http://p.example:3128";
    struct Attempt {
        std::string server;
        std::function<void(bool)> done;
    };
    std::vector<Attempt> reaching;
    // Keyed by position in `reaching`. The two are cleared together, so that index 0 means the
    // first attempt of the current case again.
    std::map<std::size_t, int> stopped;
};

// A profile with two extensions that may set its proxy and one that may not, its session's proxy
// and the record folders of a data folder.
class ProxyApiTest : public ::testing::Test {
protected:
    ProxyApiTest() {
        first.name = "first";
        second.name = "second";
        other.name = "other";
        first.permissions = second.permissions = {"proxy"};
        other.permissions = {"storage"};
        // The profile holds copies. Later changes to first, second or other don't reach it, so a
        // test that turns an extension off goes through record() to find the copy. The ids are the
        // same in both, which is what links them.
        profile.extensions = {first, second, other};
        for (const auto& record : profile.extensions)
            fs::create_directories(folder.path() / record.id.toString());
    }

    // Builds a table around a new API object that works on the fixture's profile, session, folder
    // and queue. Calling it again with the same folder amounts to a restart, because what was kept
    // in proxy.json is still there. The callbacks hold `this`, so a table must go before the
    // fixture does; the tests keep theirs in locals.
    std::unique_ptr<ExtensionApiTable> made(bool withSession = true) {
        auto table = std::make_unique<ExtensionApiTable>();
        auto api =
            makeProxyApi({{[this] { return &profile; },
                           [this](const std::function<void(Profile&)>& change) { change(profile); }},
                          [this](const std::string& name, const auto& arguments) {
                              // The event's arguments are asked for separately for each record, in
                              // order of installation, and a record for which there are none hears
                              // nothing. That is how one change can reach two extensions with
                              // different levels of control. A line in `heard` is the extension's
                              // name, the event's name and the arguments as JSON.
                              for (const auto& record : profile.extensions)
                                  if (auto given = arguments(record))
                                      heard.push_back(record.name + " " + name + " " + writeJson(*given));
                          },
                          [this, withSession]() -> NetworkProxy* { return withSession ? &session : nullptr; },
                          [this](const Uuid& recordID) -> std::optional<fs::path> {
                              return folder.path() / recordID.toString() / "proxy.json";
                          },
                          [this](const std::string& text) { problems.push_back(text); }, &queue});
        // Noted before ownership moves into the table. The object stays where it is, so the
        // pointer holds as long as that table lives, and it is replaced on the next call of made.
        proxy = api.get();
        table->add(std::move(api));
        return table;
    }

    // Finds the profile's own copy by id and returns a reference to it, so changes made through it
    // are seen by the API. The reference is good until the list of extensions is changed.
    InstalledExtension& record(const InstalledExtension& which) {
        for (auto& held : profile.extensions)
            if (held.id == which.id) return held;
        // Throwing ends the test at once if the record was already removed, where a default record
        // would hide the mistake.
        throw std::logic_error("no such record");
    }

    // The call's answer, or its refusal as "refused: ...".
    std::string perform(const ExtensionApiTable& table, const InstalledExtension& caller,
                        const std::string& api, const std::string& details) {
        // The details become the first and sole argument of the call, so "[]" as details is an
        // array inside the argument array and is refused as a wrong type.
        ExtensionCall call{api, JsonValue::array({parseJson(details)})};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        // dispatch must report that it took the call even when the answer is a refusal. The answer
        // is written into a local, so these tests count on it arriving before dispatch returns;
        // otherwise the result is "no answer".
        EXPECT_TRUE(table.dispatch({caller.id, caller, call, source},
                                   [&](ExtensionApiAnswer given) { answer = given; }));
        if (!answer) return "no answer";
        return answer->ok ? writeJson(answer->value) : "refused: " + answer->error;
    }

    std::string got(const ExtensionApiTable& table, const InstalledExtension& caller) {
        return perform(table, caller, "proxy.settings.get", "{}");
    }

    // Expected text of a get answer, also used inside onChange lines. The value must already be in
    // the writer's form, without spaces and with its keys in order.
    static std::string answer(const std::string& value, const char* level) {
        return R"({"value":)" + value + R"(,"levelOfControl":")" + level + R"("})";
    }

    test::TempDir folder;
    test::ManualClock clock;
    // Works from the manual clock, which has to be declared before it. Time stands still until a
    // test calls advance.
    test::ManualMainQueue queue{clock};
    Profile profile;
    // Used as callers and for their ids. The profile's copies are what the API looks at to decide
    // on control.
    InstalledExtension first, second, other;
    RecordingProxy session;
    ProxyApi* proxy = nullptr;
    std::vector<std::string> heard;
    std::vector<std::string> problems;
};

constexpr const char* systemValue = R"({"mode":"system"})";
constexpr const char* directValue = R"({"mode":"direct"})";
// What reading back setFixed gives: the scheme left out there is filled in as http.
constexpr const char* fixedValue =
    R"({"mode":"fixed_servers","rules":{"singleProxy":{"scheme":"http","host":"p.example","port":3128}}})";
constexpr const char* setFixed =
    R"({"value": {"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example", "port": 3128}}}})";

// Setting and clearing: the session follows the extension in control, each extension that may
// set it hears the new value with its own level of control, and clearing gives the session
// back its own setting.
TEST_F(ProxyApiTest, TheSessionFollowsTheExtensionInControlAndEveryOneHearsTheChange) {
    auto table = made();
    // With no setting kept, setting up the API must leave the session alone.
    EXPECT_TRUE(session.applied.empty());
    EXPECT_EQ(got(*table, first), answer(systemValue, "controllable_by_this_extension"));

    EXPECT_EQ(perform(*table, first, "proxy.settings.set", setFixed), "null");
    // One set gives exactly one change of the session, whatever the number of extensions told
    // about it.
    ASSERT_EQ(session.applied.size(), 1u);
    EXPECT_EQ(session.applied.back().defaultProxy, "http://p.example:3128");
    // first is told too, although it made the change itself. second may still take over because it
    // was installed later. other lacks the permission and has no line.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"first proxy.settings.onChange [" +
                                            answer(fixedValue, "controlled_by_this_extension") + "]",
                                        "second proxy.settings.onChange [" +
                                            answer(fixedValue, "controllable_by_this_extension") + "]"}));
    EXPECT_EQ(got(*table, first), answer(fixedValue, "controlled_by_this_extension"));
    EXPECT_EQ(got(*table, second), answer(fixedValue, "controllable_by_this_extension"));

    // The one installed later takes over; the earlier one's setting waits behind it.
    EXPECT_EQ(
        perform(*table, second, "proxy.settings.set", R"({"value": {"mode": "direct"}, "scope": "regular"})"),
        "null");
    EXPECT_EQ(session.applied.back().mode, NetworkProxySettings::Mode::direct);
    // first still has its own setting, but the answer shows the value in force, not the caller's
    // own.
    EXPECT_EQ(got(*table, first), answer(directValue, "controlled_by_other_extensions"));
    // Setting it again changes nothing the session or anyone would see.
    heard.clear();
    EXPECT_EQ(perform(*table, first, "proxy.settings.set", setFixed), "null");
    // Still two: the fixed server and then direct. The repeated set is accepted, but the value in
    // force is second's and stays the same.
    EXPECT_EQ(session.applied.size(), 2u);
    EXPECT_TRUE(heard.empty());

    EXPECT_EQ(perform(*table, second, "proxy.settings.clear", "{}"), "null");
    // first's setting comes back into force by itself when second clears its own; first makes no
    // new call.
    EXPECT_EQ(session.applied.back().defaultProxy, "http://p.example:3128");
    EXPECT_EQ(perform(*table, first, "proxy.settings.clear", R"({"scope": "regular_only"})"), "null");
    // With the last setting gone the session gets the default value, which leaves it to the
    // system's setting.
    EXPECT_EQ(session.applied.back(), NetworkProxySettings{});
    EXPECT_EQ(got(*table, second), answer(systemValue, "controllable_by_this_extension"));
    // Clearing removes the kept file as well, so the setting can't return at the next start.
    EXPECT_FALSE(fs::exists(folder.path() / first.id.toString() / "proxy.json"));
    EXPECT_EQ(heard.back(), "second proxy.settings.onChange [" +
                                answer(systemValue, "controllable_by_this_extension") + "]");
}

// An extension that is turned off or removed gives up control; turned on again it has it back,
// and its setting outlives a restart while it stays installed.
TEST_F(ProxyApiTest, ControlEndsWithTheExtensionAndOutlivesARestart) {
    auto table = made();
    ASSERT_EQ(perform(*table, first, "proxy.settings.set", setFixed), "null");
    ASSERT_EQ(session.applied.size(), 1u);

    record(first).enabled = false;
    // The record was changed directly in the profile, so this call is what makes the API work out
    // control again and update the session.
    proxy->recordsChanged();
    ASSERT_EQ(session.applied.size(), 2u);
    EXPECT_EQ(session.applied.back(), NetworkProxySettings{});
    EXPECT_EQ(heard.back(), "second proxy.settings.onChange [" +
                                answer(systemValue, "controllable_by_this_extension") + "]");
    record(first).enabled = true;
    proxy->recordsChanged();
    // The setting was kept while the extension was off, so turning it on is enough to bring it
    // back.
    EXPECT_EQ(session.applied.back().defaultProxy, "http://p.example:3128");

    // A restart: the kept setting is applied before any call.
    table.reset();
    // Emptied between the two tables, so that the count of one below can come from nothing but the
    // new table's start.
    session.applied.clear();
    // The new API object has no memory of the earlier calls. It finds the setting in the
    // extension's proxy.json, since the folder belongs to the fixture and outlives the table.
    table = made();
    ASSERT_EQ(session.applied.size(), 1u);
    EXPECT_EQ(session.applied.back().defaultProxy, "http://p.example:3128");
    EXPECT_EQ(got(*table, first), answer(fixedValue, "controlled_by_this_extension"));

    // Takes the record out of the profile before the API is told, so that it no longer finds first
    // among the candidates.
    std::erase_if(profile.extensions, [&](const InstalledExtension& held) { return held.id == first.id; });
    proxy->recordsChanged();
    EXPECT_EQ(session.applied.back(), NetworkProxySettings{});
    EXPECT_EQ(got(*table, second), answer(systemValue, "controllable_by_this_extension"));
}

// The calls' refusals: the permission, incognito settings, what the engine can't do, a session
// that takes no proxy, and a kept file that can't be read, which is set aside.
TEST_F(ProxyApiTest, RefusesWhatItCantDo) {
    auto table = made();
    // Unlike the prefix in the conversion test, these begin with the "refused: " that perform
    // adds, and they stop at the parameter, because the fault here lies in the details around the
    // value. get and set each name their own method.
    const std::string getAt =
        "refused: Error in invocation of types.ChromeSetting.get(object details, optional function "
        "callback): "
        "Error at parameter 'details': ";
    const std::string setAt =
        "refused: Error in invocation of types.ChromeSetting.set(object details, optional function "
        "callback): "
        "Error at parameter 'details': ";
    struct Case {
        const InstalledExtension* caller;
        const char* api;
        const char* details;
        std::string answer;
    };
    // "incognito": false is the same as leaving it out, while true is refused and 1 is a wrong
    // type. Both incognito scopes are refused with the same words as the incognito get, but an
    // unknown scope gets the list of allowed words. onChange is an event, so calling it like a
    // method is unsupported.
    const Case cases[] = {
        {&other, "proxy.settings.get", "{}", "refused: The extension has no “proxy” permission."},
        {&first, "proxy.settings.get", R"({"incognito": true})",
         "refused: You do not have permission to access incognito preferences."},
        {&first, "proxy.settings.get", R"({"incognito": false})",
         answer(systemValue, "controllable_by_this_extension")},
        {&first, "proxy.settings.get", R"({"incognito": 1})",
         getAt + "Error at property 'incognito': Invalid type: expected boolean, found integer."},
        {&first, "proxy.settings.get", "[]", getAt + "Invalid type: expected object, found array."},
        {&first, "proxy.settings.set", R"({"value": {"mode": "direct"}, "scope": "incognito_persistent"})",
         "refused: You do not have permission to access incognito preferences."},
        {&first, "proxy.settings.clear", R"({"scope": "incognito_session_only"})",
         "refused: You do not have permission to access incognito preferences."},
        {&first, "proxy.settings.set", R"({"value": {"mode": "direct"}, "scope": "everywhere"})",
         setAt + "Error at property 'scope': Value must be one of incognito_persistent, "
                 "incognito_session_only, regular, regular_only."},
        {&first, "proxy.settings.set", R"({"scope": "regular"})",
         setAt + "Missing required property 'value'."},
        {&first, "proxy.settings.set", R"({"value": {"mode": "pac_script", "pacScript": {"data": "x"}}})",
         "refused: Proxy mode 'pac_script' is not supported here: the network engine runs no PAC scripts."},
        {&first, "proxy.settings.onChange", "{}",
         "refused: unsupported extension API: proxy.settings.onChange"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perform(*table, *c.caller, c.api, c.details), c.answer) << c.details;
    // A refused call must leave no trace: the session gets nothing and nobody is told.
    EXPECT_TRUE(session.applied.empty());
    EXPECT_TRUE(heard.empty());

    // Without a session, get still answers, with a level that tells the extension not to try, and
    // set is refused before anything about the value matters to the session.
    auto sessionless = made(false);
    EXPECT_EQ(got(*sessionless, first), answer(systemValue, "not_controllable"));
    EXPECT_EQ(perform(*sessionless, first, "proxy.settings.set", setFixed),
              "refused: Extensions can’t change the proxy setting of this profile.");

    const fs::path kept = folder.path() / second.id.toString() / "proxy.json";
    // Written before the next table is made, as if it had been left over from an earlier run.
    writeFileAtomically(kept, "{not json");
    auto restarted = made();
    // An unreadable setting counts as none, so the extension gets the ordinary answer and not an
    // error.
    EXPECT_EQ(got(*restarted, second), answer(systemValue, "controllable_by_this_extension"));
    // The file is gone from its place, so a later start doesn't trip over it again. The problem is
    // reported once.
    EXPECT_FALSE(fs::exists(kept));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("The extension’s proxy setting"), std::string::npos) << problems[0];
}

}  // namespace

// A load that couldn't connect while an extension's proxy carries it makes the namespace try
// the proxy; only one it couldn't reach is told, to the extensions that hold "proxy", once per
// failed load. Loads that go directly, and a profile whose proxy no extension set, never try.
TEST_F(ProxyApiTest, OnlyAProxyThatCantBeReachedIsToldAsAnError) {
    auto table = made();
    // The event's one argument is the error object. It is the same text for each failed load, so
    // the lines differ just in the extension's name.
    const std::string told =
        R"(first proxy.onProxyError [{"fatal":true,"error":"net::ERR_PROXY_CONNECTION_FAILED","details":""}])";
    const std::string toldSecond =
        R"(second proxy.onProxyError [{"fatal":true,"error":"net::ERR_PROXY_CONNECTION_FAILED","details":""}])";
    // Before any extension set a proxy, and with one that sends everything directly.
    session.connectionFailed.emit("http://site.example/");
    EXPECT_EQ(perform(*table, first, "proxy.settings.set", R"({"value": {"mode": "direct"}})"), "null");
    session.connectionFailed.emit("http://site.example/");
    // RecordingProxy names a server for site.example in both situations, so it is the setting in
    // force, not the session's route, that keeps the API from trying one.
    EXPECT_TRUE(session.reaching.empty());

    EXPECT_EQ(perform(*table, first, "proxy.settings.set", setFixed), "null");
    // Drops what the set calls above told, so that the cases see proxy errors and nothing else.
    heard.clear();
    struct Case {
        const char* name;
        std::vector<std::string> failed;
        std::optional<bool> reachable;  // none: the attempt runs out of patience
        // How many times the session is asked to reach the server. Loads that fail while an
        // attempt is under way share it.
        std::size_t attempts;
        // Counted in failed loads, not in lines heard: each one gives two lines, one for first and
        // one for second.
        std::size_t told;
    };
    // In the burst three loads fail before the first attempt is answered. They wait for that one
    // attempt, and its "no" is then told for each of them: 1 attempt, 3 told, 6 lines. For the
    // bypassed host the session names no proxy, so nothing is tried and its `reachable` goes
    // unused.
    const std::vector<Case> cases = {
        {"a bypassed host", {"http://bypassed.example/"}, true, 0, 0},
        {"a refused website behind a working proxy", {"http://site.example/"}, true, 1, 0},
        {"a proxy that refuses", {"http://site.example/"}, false, 1, 1},
        {"a burst of loads", {"http://a.example/", "http://b.example/", "https://c.example/"}, false, 1, 3},
        {"a proxy that never answers", {"http://site.example/"}, std::nullopt, 1, 1},
    };
    for (const auto& c : cases) {
        session.reaching.clear();
        session.stopped.clear();
        heard.clear();
        for (const auto& address : c.failed) session.connectionFailed.emit(address);
        ASSERT_EQ(session.reaching.size(), c.attempts) << c.name;
        // The bypassed host has no attempt, so there is no reaching[0] to answer.
        if (c.attempts) {
            EXPECT_EQ(session.reaching[0].server, "http://p.example:3128") << c.name;
            // The failed load alone is no proof against the proxy, so nothing may be told until
            // the attempt has ended.
            EXPECT_TRUE(heard.empty()) << c.name;
            // Without an answer the clock is moved 10 seconds on, which is enough for the attempt
            // to be given up. Giving up counts as not reachable, so the load is told.
            if (c.reachable)
                session.reaching[0].done(*c.reachable);
            else
                queue.advance(std::chrono::seconds(10));
            // A late answer of an attempt that ran out of patience changes nothing.
            session.reaching[0].done(false);
        }
        // Every extension that holds "proxy" hears each failed load once; "other" doesn't.
        std::vector<std::string> expected;
        // The lines come load by load, first before second within each.
        for (std::size_t i = 0; i < c.told; ++i) {
            expected.push_back(told);
            expected.push_back(toldSecond);
        }
        EXPECT_EQ(heard, expected) << c.name;
        // An attempt that was answered has ended by itself and isn't stopped; one that was given
        // up is stopped exactly once. Indexing the map adds a 0 where nothing was noted, so this
        // also works for the case without an attempt.
        EXPECT_EQ(session.stopped[0], c.reachable.has_value() ? 0 : 1) << c.name;
        // An answer must also take back the waiting time-out, or it would still be in the queue
        // here.
        EXPECT_EQ(queue.pendingCount(), 0u) << c.name;
    }

    // Cleared, the profile's own settings decide again: nothing is tried.
    EXPECT_EQ(perform(*table, first, "proxy.settings.clear", "{}"), "null");
    session.reaching.clear();
    session.connectionFailed.emit("http://site.example/");
    // The session would still name a proxy for this address. With no extension's setting left, the
    // API doesn't act on it.
    EXPECT_TRUE(session.reaching.empty());
}

// The attempts of different servers go on side by side, and an attempt under way when its
// asker goes is stopped.
TEST(ProxyProbes, EachServerHasOneAttemptAtATimeAndAGoneAskerStopsItsAttempts) {
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    std::vector<std::pair<std::string, std::function<void(bool)>>> attempts;
    int stopped = 0;
    // Like RecordingProxy::reach, this leaves the attempt open and returns the function that stops
    // it. Here the stops are added up over all servers, as the test needs just their number.
    ProxyProbes::Reach reach = [&](const std::string& server, std::function<void(bool)> done) {
        attempts.emplace_back(server, std::move(done));
        return std::function<void()>([&] { ++stopped; });
    };
    std::vector<std::string> answers;
    // Makes a callback that notes its name with the answer. The name is copied into it because the
    // parameter is gone when the answer comes, while `answers` is shared by reference.
    auto heard = [&](const std::string& name) {
        return [&answers, name](bool reachable) { answers.push_back(name + (reachable ? " reached" : " not")); };
    };
    {
        // Lives in a block of its own, so that its destruction, which is what the checks after the
        // block look at, happens before them.
        ProxyProbes probes(&queue, std::chrono::seconds(10));
        probes.ask("http://a:1", reach, heard("a1"));
        probes.ask("http://b:1", reach, heard("b"));
        probes.ask("http://a:1", reach, heard("a2"));
        // Three questions but two attempts: a2 joined the attempt that a1 had started, while b's
        // server got its own beside it.
        ASSERT_EQ(attempts.size(), 2u);
        EXPECT_EQ(probes.underWay(), 2u);
        attempts[0].second(true);
        // One answer serves both who asked about that server, in the order they asked. b is still
        // waiting.
        EXPECT_EQ(answers, (std::vector<std::string>{"a1 reached", "a2 reached"}));
        // Answered, the next question tries again.
        probes.ask("http://a:1", reach, heard("a3"));
        // An answer isn't remembered: the finished attempt is gone, so a3 starts a new one and
        // doesn't get the earlier result.
        EXPECT_EQ(attempts.size(), 3u);
        // An answer given at once.
        ProxyProbes::Reach atOnce = [](const std::string&, std::function<void(bool)> done) {
            done(false);
            return std::function<void()>([] {});
        };
        // The answer comes while the reach function is still running, before its stop function has
        // been returned. The question must be settled all the same, and no attempt may be left
        // behind.
        probes.ask("http://c:1", atOnce, heard("c"));
        EXPECT_EQ(answers.back(), "c not");
        // The attempts for a1 with a2 and for c ended with an answer, so there was nothing to
        // stop.
        EXPECT_EQ(stopped, 0);
    }
    // b and the second a were still under way.
    EXPECT_EQ(stopped, 2);
    // The time-outs of the two stopped attempts went with them; one left in the queue could fire
    // after probes is gone.
    EXPECT_EQ(queue.pendingCount(), 0u);
    // a1, a2 and c. Stopping gives no answer, so b and a3 hear nothing, not even "not".
    EXPECT_EQ(answers.size(), 3u);
}
