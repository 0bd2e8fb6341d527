#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/NativeMessaging.h"
#include "core/extensions/api/RuntimeApi.h"

namespace mirl {
namespace {

using namespace test;

struct Runtime {
    Runtime() {
        RuntimeApiPort port;
        port.openOptionsPage = [this](const Uuid&) { return optionsRefusal; };
        port.keepUninstallURL = [this](const Uuid&, const std::string& url) { uninstallURL = url; };
        port.report = [this](const Uuid&, const std::string& kind, const std::string& text) {
            done.push_back("report " + kind + " " + text);
        };
        port.reload = [this](const Uuid&) { done.push_back("reload after " + calls.latest()); };
        port.baseURL = [](const Uuid&) { return std::string("webkit-extension://key/"); };
        port.hasHiddenDocument = [this](const Uuid&) { return hiddenDocument; };
        port.createHiddenDocument = [this](const Uuid&, const std::string& url,
                                           std::function<void(std::optional<std::string>)> loaded) {
            done.push_back("create " + url);
            hiddenDocument = true;
            loaded(std::nullopt);
        };
        port.closeHiddenDocument = [this](const Uuid&) {
            done.push_back("close");
            hiddenDocument = false;
        };
        port.userScripts = [](const Uuid&) -> UserScriptHost* { return nullptr; };
        port.nativePort = [this](const Uuid&) { return &nativePort; };
        port.fromBackground = [](const ExtensionApiRequest&) { return true; };
        port.attachNativePort = [this](const Uuid&, const std::string& id) {
            done.push_back("attach " + id);
        };
        calls.table.add(makeRuntimeApi(std::move(port)));
    }

    std::optional<std::string> optionsRefusal;
    std::string uninstallURL = "unset";
    bool hiddenDocument = false;
    std::string nativePort;
    std::vector<std::string> done;
    ApiCalls calls{nullptr};
};

TEST(RuntimeApi, TheCallsThatNeedNoOtherPage) {
    Runtime runtime;
    auto& calls = runtime.calls;
    EXPECT_EQ(parseJson(calls.fromContentScript("runtime.getPlatformInfo", "[]")), platformInfo());
    struct Case {
        const char* address;
        const char* expected;
        const char* kept;
    };
    const Case cases[] = {
        {"https://a.example/bye", "null", "https://a.example/bye"},
        {"http://a.example/", "null", "http://a.example/"},
        {"", "null", ""},
        {"ftp://a.example/", R"(error: Invalid URL: "ftp://a.example/".)", "unset"},
        {"nowhere", R"(error: Invalid URL: "nowhere".)", "unset"},
    };
    for (const auto& c : cases) {
        runtime.uninstallURL = "unset";
        EXPECT_EQ(calls.call("runtime.setUninstallURL", std::string("[\"") + c.address + "\"]"), c.expected)
            << c.address;
        EXPECT_EQ(runtime.uninstallURL, c.kept) << c.address;
    }
    EXPECT_EQ(calls.call("runtime.openOptionsPage", "[]"), "null");
    runtime.optionsRefusal = "Could not create an options page.";
    EXPECT_EQ(calls.call("runtime.openOptionsPage", "[]"), "error: Could not create an options page.");
    EXPECT_EQ(calls.fromContentScript("runtime.diagnostic", R"(["error", "broke"])"), "null");
    // The caller hears the answer before its page goes with the reload.
    EXPECT_EQ(calls.call("runtime.reload", "[]"), "null");
    EXPECT_EQ(runtime.done, (std::vector<std::string>{"report error broke", "reload after null"}));
    // Content scripts reach no options page, uninstall address or reload.
    for (const char* api : {"runtime.openOptionsPage", "runtime.setUninstallURL", "runtime.reload"})
        EXPECT_EQ(calls.fromContentScript(api, R"([""])"),
                  std::string("error: unsupported extension API: ") + api);
    // Messages between the extension's pages are the engine's to carry.
    for (const char* api :
         {"runtime.sendMessage", "runtime.connect", "runtime.portMessage", "runtime.portDisconnect"})
        EXPECT_EQ(calls.call(api, "[]"), "not taken") << api;
}

TEST(RuntimeApi, NativeMessagesOfTheBrowsersOwnHostsAndItsPort) {
    Runtime runtime;
    auto& calls = runtime.calls;
    // The host's decision, as decideNativeMessage makes it, is what the caller hears.
    auto send = [&](const std::string& host, const std::string& message) {
        return calls.call("runtime.sendNativeMessage", "[\"" + host + "\", " + message + "]");
    };
    NativeMessageInputs inputs;
    inputs.record = &calls.record;
    inputs.baseURL = "webkit-extension://key/";
    auto expected = [&](const std::string& host, const std::string& message) {
        auto decision = decideNativeMessage(parseJson(message), host, inputs);
        return decision.error ? "error: " + *decision.error : std::string();
    };
    const std::string unknown = R"({"operation": "nothing"})";
    auto refused = expected("org.example.unknown", unknown);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(send("org.example.unknown", unknown), refused);
    // No user-script manager: no port to its host.
    auto portRefusal = nativePortRefusal(std::string("org.example.host"), false);
    ASSERT_TRUE(portRefusal);
    EXPECT_EQ(calls.call("runtime.connectNative", R"(["org.example.host", "p"])"), "error: " + *portRefusal);
    EXPECT_TRUE(runtime.done.empty());
    EXPECT_EQ(calls.fromContentScript("runtime.connectNative", R"(["org.example.host", "p"])"),
              "error: unsupported extension API: runtime.connectNative");
}

}  // namespace
}  // namespace mirl
