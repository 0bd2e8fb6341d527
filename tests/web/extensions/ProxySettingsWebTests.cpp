#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/ProxyApi.h"
#include "core/model/Profile.h"
#include "platform/GLibMainQueue.h"
#include "support/ClosedPort.h"
#include "support/HostCountingProxy.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingPageDelegate.h"
#include "support/ShownWebPage.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

void writeProxyFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::shared_ptr<WebKitDataStore> ephemeralStore() {
    return std::make_shared<WebKitDataStore>(
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()));
}

// Two profiles, each with its own session and one tab on screen; the first one's extensions
// reach its proxy setting through the browser.
class ProxySettingsWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>website " + req.get_param_value("n") + "</title>",
                            "text/html");
        });
        server.start();
        record.permissions = {"proxy"};
        profile.extensions = {record};
        ExtensionRuntime::BrowserCalls calls;
        calls.namespaces = std::make_shared<ExtensionApiTable>();
        calls.namespaces->add(
            makeProxyApi({{[this] { return &profile; },
                           [this](const std::function<void(Profile&)>& change) { change(profile); }},
                          [this](const std::string& name, const auto& arguments) {
                              runtime.dispatchEvent(name, arguments);
                          },
                          [this]() -> NetworkProxy* { return first->networkProxy(); },
                          [this](const Uuid& recordID) -> std::optional<fs::path> {
                              return temp / recordID.toString() / "proxy.json";
                          },
                          {},
                          &queue}));
        runtime.setBrowserCalls(calls);
    }

    // Loads the extension whose background is `script`, in a page of its own; its
    // background's view once the script ran and named the page "ready".
    WebKitWebView* loadExtension(const std::string& script) {
        const fs::path folder = temp / "ext";
        writeProxyFile(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
            "background": {"page": "bg.html"}, "permissions": ["proxy"]})");
        writeProxyFile(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
        writeProxyFile(folder / "bg.js", script + "\ndocument.title = 'ready';");
        fs::create_directories(temp / record.id.toString());
        std::optional<std::exception_ptr> done;
        runtime.load(record, folder, "abcdefghijklmnopabcdefghijklmnop",
                     [&](std::exception_ptr failure) { done = failure; });
        if (!test::runMainLoopUntil([&] { return done.has_value(); }) || *done) return nullptr;
        WebKitWebView* background = runtime.backgroundView(record.id);
        if (!background || !test::runMainLoopUntil([&] {
                const char* title = webkit_web_view_get_title(background);
                return title && std::string(title) == "ready";
            }))
            return nullptr;
        return background;
    }
    // Loads `address` in `page` and waits until its load failed.
    static bool fails(WebKitPage& page, const std::string& address) {
        bool failed = false;
        auto watch = page.navigationFailed().connect(
            [&](NavigationHandle, const NavigationError&) { failed = true; });
        page.load(address);
        bool ended = test::runMainLoopUntil([&] { return failed; });
        watch.disconnect();
        return ended;
    }

    // Loads the page in `page` at an address of its own, which no cache answers and whose title
    // names it: its address.
    std::string loadNext(WebKitPage& page) {
        page.load(server.url("/page?n=" + std::to_string(++loads)));
        return "website " + std::to_string(loads);
    }
    // The page shows what the server sent it.
    bool reachesTheServer(WebKitPage& page) {
        auto title = loadNext(page);
        return test::runMainLoopUntil([&] { return page.title() == title; });
    }
    // The page's request reaches the proxy, which refuses it, as the `count`th request it saw.
    bool goesThroughTheProxy(WebKitPage& page, int count) {
        auto title = loadNext(page);
        return test::runMainLoopUntil([&] { return proxy.requestCount() == count; }) &&
               test::runMainLoopUntil([&] { return !page.isLoading(); }) && page.title() != title;
    }

    test::TempDir temp;
    test::LoopbackServer server;
    test::HostCountingProxy proxy{test::HostCountingProxy::Answer::refuse};
    GLibMainQueue queue;
    std::shared_ptr<WebKitDataStore> first = ephemeralStore();
    std::shared_ptr<WebKitDataStore> second = ephemeralStore();
    WebKitExtensionRuntime runtime{first, queue};
    InstalledExtension record;
    Profile profile;
    test::RecordingPageDelegate delegate;
    int loads = 0;
};

}  // namespace

// An extension's page sets the profile's proxy: the profile's next request goes through it while
// the other profile's requests don't, and clearing it sends the profile's requests directly again.
// Loopback addresses go through only where the extension asks for it with "<-loopback>".
TEST_F(ProxySettingsWebTest, TheProfilesRequestsGoThroughTheProxyItsExtensionSets) {
    const fs::path folder = temp / "ext";
    writeProxyFile(folder / "manifest.json", R"({"manifest_version": 3, "name": "t", "version": "1",
        "background": {"page": "bg.html"}, "permissions": ["proxy"]})");
    writeProxyFile(folder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    writeProxyFile(folder / "bg.js", R"(
        globalThis.changes = [];
        chrome.proxy.settings.onChange.addListener((details) =>
            changes.push(details.value.mode + ' ' + details.levelOfControl));
        document.title = 'ready';)");
    fs::create_directories(temp / record.id.toString());
    std::optional<std::exception_ptr> done;
    runtime.load(record, folder, "abcdefghijklmnopabcdefghijklmnop",
                 [&](std::exception_ptr failure) { done = failure; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
    ASSERT_FALSE(*done);
    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const char* title = webkit_web_view_get_title(background);
        return title && std::string(title) == "ready";
    }));

    WebKitPage own(WebPageConfiguration{first});
    WebKitPage others(WebPageConfiguration{second});
    test::ShownWebPage ownShown(own, delegate);
    test::ShownWebPage othersShown(others, delegate);
    ASSERT_TRUE(reachesTheServer(own));

    const std::string port = std::to_string(proxy.port());
    EXPECT_EQ(test::runInView(
                  background,
                  "await chrome.proxy.settings.set({value: {mode: 'fixed_servers', rules: {singleProxy: "
                  "{host: '127.0.0.1', port: " +
                      port +
                      "}, bypassList: ['<-loopback>']}}});"
                      "const got = await chrome.proxy.settings.get({});"
                      "return got.levelOfControl + ' ' + got.value.rules.singleProxy.port"),
              "controlled_by_this_extension " + port);
    EXPECT_TRUE(goesThroughTheProxy(own, 1));
    EXPECT_EQ(proxy.requestsPerHost()["127.0.0.1"], 1);
    EXPECT_TRUE(reachesTheServer(others));
    EXPECT_EQ(proxy.requestCount(), 1);

    EXPECT_EQ(test::runInView(background,
                              "return await new Promise((done) => chrome.proxy.settings.clear({}, () => "
                              "done(String(chrome.runtime.lastError))))"),
              "undefined");
    EXPECT_TRUE(reachesTheServer(own));
    EXPECT_EQ(proxy.requestCount(), 1);

    // Without "<-loopback>" the loopback server is reached directly.
    EXPECT_EQ(test::runInView(
                  background,
                  "await chrome.proxy.settings.set({value: {mode: 'fixed_servers', rules: {singleProxy: "
                  "{host: '127.0.0.1', port: " +
                      port + "}}}}); return 'set'"),
              "set");
    EXPECT_TRUE(reachesTheServer(own));
    EXPECT_EQ(proxy.requestCount(), 1);
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return test::runInView(background, "return changes.join(', ')") ==
               "fixed_servers controlled_by_this_extension, system controllable_by_this_extension, "
               "fixed_servers controlled_by_this_extension";
    })) << test::runInView(background, "return changes.join(', ')");
}

// An extension's proxy that can't be reached fails the profile's loads as a refused website
// would: the extension hears of it once per failed load. A refused website while no proxy is
// set, behind a working proxy, or in another profile is not the extensions' business.
TEST_F(ProxySettingsWebTest, AProxyThatCantBeReachedIsToldToTheExtensionOncePerFailedLoad) {
    WebKitWebView* background = loadExtension(
        "globalThis.errors = [];"
        "chrome.proxy.onProxyError.addListener((details) => errors.push(JSON.stringify(details)));");
    ASSERT_TRUE(background);
    WebKitPage own(WebPageConfiguration{first});
    WebKitPage others(WebPageConfiguration{second});
    test::ShownWebPage ownShown(own, delegate);
    test::ShownWebPage othersShown(others, delegate);
    const int closed = test::closedPort();
    ASSERT_NE(closed, 0);
    const std::string refusedSite = "http://127.0.0.1:" + std::to_string(closed) + "/page";
    auto setProxy = [&](int port) {
        return test::runInView(background,
                               "await chrome.proxy.settings.set({value: {mode: 'fixed_servers', rules: {"
                               "singleProxy: {host: '127.0.0.1', port: " +
                                   std::to_string(port) + "}, bypassList: ['<-loopback>']}}}); return 'set'");
    };
    auto errors = [&] { return test::runInView(background, "return String(errors.length)"); };

    EXPECT_TRUE(fails(own, refusedSite));
    EXPECT_EQ(setProxy(proxy.port()), "set");
    // The working proxy answers for the refused website.
    EXPECT_TRUE(goesThroughTheProxy(own, 1));
    own.load(refusedSite);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return proxy.requestCount() == 2; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !own.isLoading(); }));
    EXPECT_TRUE(fails(others, refusedSite));

    EXPECT_EQ(setProxy(closed), "set");
    EXPECT_TRUE(fails(own, server.url("/page?n=proxied")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return errors() != "0"; }));
    EXPECT_EQ(test::runInView(background, "return errors.join()"),
              R"({"fatal":true,"error":"net::ERR_PROXY_CONNECTION_FAILED","details":""})");
    // The next failed load is heard after everything told before it: nothing else was.
    EXPECT_TRUE(fails(own, server.url("/page?n=again")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return errors() != "1"; }));
    EXPECT_EQ(errors(), "2");
}
