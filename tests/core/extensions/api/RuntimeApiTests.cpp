/*
 * Runs the runtime calls against a port of lambdas that write what they were asked to do into one
 * list, done. Tests compare that list as well as the answers, which shows both the order of
 * effects and that a refused call had none. State that outlives a call, such as the hidden
 * document and the uninstall address, sits in the fixture, where the port's lambdas change it and
 * later calls see it. The calls covered are the simple ones first, then native messages and native
 * ports.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/NativeMessaging.h"
#include "core/extensions/api/RuntimeApi.h"

namespace mirl {
namespace {

using namespace test;

// The table starts without an API, and the constructor body adds it once the members exist. The
// port's lambdas hold this, so the fixture must not be copied or moved.
struct Runtime {
    Runtime() {
        RuntimeApiPort port;
        // No value means the page opened and the call answers null; a text becomes the call's
        // error.
        port.openOptionsPage = [this](const Uuid&) { return optionsRefusal; };
        port.keepUninstallURL = [this](const Uuid&, const std::string& url) { uninstallURL = url; };
        port.report = [this](const Uuid&, const std::string& kind, const std::string& text) {
            done.push_back("report " + kind + " " + text);
        };
        // Reads the latest answer at the moment of the reload, so the entry itself tells whether
        // the caller was answered first.
        port.reload = [this](const Uuid&) { done.push_back("reload after " + calls.latest()); };
        port.baseURL = [](const Uuid&) { return std::string("webkit-extension://key/"); };
        port.hasHiddenDocument = [this](const Uuid&) { return hiddenDocument; };
        port.createHiddenDocument = [this](const Uuid&, const std::string& url,
                                           std::function<void(std::optional<std::string>)> loaded) {
            done.push_back("create " + url);
            // Set before loaded is called, so whoever asks from within that callback already finds
            // the document. Calling loaded at once, with no error, lets the create call answer
            // before it returns.
            hiddenDocument = true;
            loaded(std::nullopt);
        };
        port.closeHiddenDocument = [this](const Uuid&) {
            done.push_back("close");
            hiddenDocument = false;
        };
        // No user-script manager here, which is what makes the port to its host refused below.
        port.userScripts = [](const Uuid&) -> UserScriptHost* { return nullptr; };
        port.nativePort = [this](const Uuid&) { return &nativePort; };
        port.fromBackground = [](const ExtensionApiRequest&) { return true; };
        port.attachNativePort = [this](const Uuid&, const std::string& id) {
            done.push_back("attach " + id);
        };
        calls.table.add(makeRuntimeApi(std::move(port)));
    }

    std::optional<std::string> optionsRefusal;
    // A mark no case passes in, so a rejected address, which leaves it alone, differs from an
    // accepted empty one, which replaces it with "".
    std::string uninstallURL = "unset";
    bool hiddenDocument = false;
    std::string nativePort;
    std::vector<std::string> done;
    ApiCalls calls{nullptr};
};

TEST(RuntimeApi, TheCallsThatNeedNoOtherPage) {
    Runtime runtime;
    auto& calls = runtime.calls;
    // Compared as parsed values, so the spacing of the JSON text doesn't matter. Content scripts
    // may make this call.
    EXPECT_EQ(parseJson(calls.fromContentScript("runtime.getPlatformInfo", "[]")), platformInfo());
    struct Case {
        const char* address;
        const char* expected;
        const char* kept;
    };
    // Http and https addresses are kept, and an empty one is taken too. Another scheme or a text
    // that is no address gives an error and leaves the kept value as it was.
    const Case cases[] = {
        {"https://a.example/bye", "null", "https://a.example/bye"},
        {"http://a.example/", "null", "http://a.example/"},
        {"", "null", ""},
        {"ftp://a.example/", R"(error: Invalid URL: "ftp://a.example/".)", "unset"},
        {"nowhere", R"(error: Invalid URL: "nowhere".)", "unset"},
    };
    for (const auto& c : cases) {
        // Put back for each case, or a refused address would show what the case before it had
        // kept.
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
    // Opening the options page writes nothing to done, so two entries are all there should be.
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
    // "theme" is granted so that the refusal of theme.reset below can't come from a missing
    // permission.
    calls.record.permissions = {"offscreen", "theme"};
    // The host is put in quotes and the message goes in as raw JSON, so a host must hold no
    // character that JSON would need escaped.
    auto send = [&](const std::string& host, const std::string& message) {
        return calls.call("runtime.sendNativeMessage", "[\"" + host + "\", " + message + "]");
    };
    const std::string host = compatibilityHost;
    const std::string create = R"({"operation": "offscreen.createDocument", "args": {"url":
        "webkit-extension://key/doc.html", "reasons": ["BLOBS"], "justification": "x"}})";
    // The operation is one the browser's own host answers below, so the refusal here comes from
    // the host's name.
    EXPECT_EQ(send("org.example.echo", R"({"operation": "offscreen.hasDocument"})"),
              std::string("error: ") + arbitraryHostRefusal);
    EXPECT_EQ(send(host, create), R"({"value":null})");
    // These sends depend on their order: the first create sets hiddenDocument, this one reads it,
    // the second create is refused because of it, and the close clears it.
    EXPECT_EQ(send(host, R"({"operation": "offscreen.hasDocument"})"), R"({"value":true})");
    EXPECT_EQ(send(host, create), "error: The extension already has a hidden document.");
    EXPECT_EQ(send(host, R"({"operation": "offscreen.closeDocument"})"), R"({"value":null})");
    // One "create" for two create messages: the second was refused before it reached the port.
    EXPECT_EQ(runtime.done, (std::vector<std::string>{"create webkit-extension://key/doc.html", "close"}));
    // What changes the profile's records is the extension manager's.
    EXPECT_EQ(send(host, R"({"operation": "theme.reset"})"), "error: unsupported extension API: theme.reset");
    // No user-script manager: no port to its host, and content scripts open none.
    EXPECT_EQ(calls.call("runtime.connectNative", "[\"" + std::string(userScriptsHost) + "\", \"p\"]"),
              "error: " + nativePortRefusal(std::string(userScriptsHost), false).value_or("(none)"));
    EXPECT_EQ(calls.fromContentScript("runtime.connectNative", R"(["org.example.host", "p"])"),
              "error: unsupported extension API: runtime.connectNative");
    // Still the create and the close: an opened port would have added an "attach" entry.
    EXPECT_EQ(runtime.done.size(), 2u);
}

}  // namespace
}  // namespace mirl
