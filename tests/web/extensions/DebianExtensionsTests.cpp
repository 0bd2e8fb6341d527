#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/Text.h"
#include "core/extensions/ExtensionAction.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionNotifications.h"
#include "core/extensions/ExtensionResources.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/ProxyApi.h"
#include "core/model/Profile.h"
#include "platform/GLibMainQueue.h"
#include "support/HostCountingProxy.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RecordingPageDelegate.h"
#include "support/ShownWebPage.h"
#include "support/TempDir.h"
#include "support/WebViewScript.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitNetworkProxy.h"
#include "web/WebKitPage.h"
#include "web/extensions/ExtensionScheme.h"
#include "web/extensions/WebKitExtensionRuntime.h"

// Extensions nobody here wrote, as Debian packages them for Chromium-family browsers (the
// project's bootstrap installs them): each one installs, its background starts without an error,
// and its pop-up and options page show their text and controls.

using namespace mirl;
namespace fs = std::filesystem;

namespace {

std::string run(WebKitWebView* view, const std::string& body) { return test::runInView(view, body); }

// What a page shows once it is ready: its visible text, and how many controls of a size one can
// press it lays out.
const char* const shownText = R"(
    const controls = Array.from(document.querySelectorAll('button, [role=button], a[href], input, select'))
        .filter((element) => { const box = element.getBoundingClientRect(); return box.width > 4 && box.height > 4; });
    return JSON.stringify({text: document.body ? document.body.innerText : '', controls: controls.length});)";

struct Packaged {
    const char* folder;
    const char* name;
    // A page script's condition for the pop-up having filled itself in, and a text it then shows.
    const char* popupReady;
    const char* popupText;
    // A page script's condition for the options page having filled itself in.
    const char* optionsReady;
    // What the extensions page says of it.
    const char* status;
    // The namespaces mirl lacks that its pages may call.
    std::vector<std::string> lacks = {"webNavigation", "cookies", "declarativeNetRequest"};
    // A background script's condition for its listening to its pages, where that comes after
    // its page's load.
    const char* backgroundListens = nullptr;
};

const Packaged packaged[] = {
    // Its pop-up stays see-through until its background answered and it drew a few frames; then
    // its power button shows with the counts. Its dashboard shows its settings once its background
    // loaded the filter lists.
    {"/usr/share/chromium/extensions/ublock-origin", "uBlock Origin",
     "return !document.body.classList.contains('loading') && "
     "document.getElementById('switch').getBoundingClientRect().width > 20",
     "Blocked on this page",
     "const pane = document.getElementById('iframe').contentDocument;"
     "return !document.body.classList.contains('notReady') && !!pane && !!pane.body && "
     "pane.body.innerText.includes('Appearance')",
     "installed · works",
     {"webNavigation", "cookies", "declarativeNetRequest"},
     // It listens for its pages' ports once its modules' awaits are over: a pop-up opened before
     // then gets no answer.
     "return chrome.runtime.onConnect.hasListeners()"},
    {"/usr/share/chromium/extensions/privacy-badger", "Privacy Badger",
     "return document.body.innerText.trim().length > 40", "Privacy Badger",
     "return document.body.innerText.includes('Privacy Badger')", "installed · works"},
    // Its native application can't be reached here: the pop-up says so.
    {"/usr/share/chromium/extensions/keepassxc-browser", "KeePassXC-Browser",
     "return getComputedStyle(document.getElementById('initial-state')).display === 'none' && "
     "getComputedStyle(document.getElementById('error-encountered')).display !== 'none'",
     "Cannot connect to KeePassXC.", "return document.body.innerText.includes('General Settings')",
     "installed · may not work: uses native messaging"},
    // Its pop-up marks the mode it read from its storage; its options page says it has no
    // proxies yet.
    {"/usr/share/webext/foxyproxy",
     "FoxyProxy Standard",
     "return document.getElementById('disabled').classList.contains('on')",
     "What's My IP?",
     "return document.body.innerText.includes('You do not have any proxy settings')",
     "installed · may not work: uses chrome.proxy.onRequest",
     {"proxy.onRequest"}},
    // Its pop-up's table is drawn, empty; its options page offers its date formats.
    {"/usr/share/webext/form-history-control",
     "Form History Control (II)",
     "return document.body.innerText.includes('No data available in table')",
     "Form History Control (II)",
     "return document.body.innerText.includes('Select the date format')",
     "installed · works",
     {}},
};

// A view on screen in a window of its own, as in its panel or tab: pages that wait for their next
// frames go on only there.
class OnScreen {
public:
    explicit OnScreen(WebKitWebView* view) : window_(gtk_window_new()) {
        gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window_));
    }
    ~OnScreen() { gtk_window_destroy(GTK_WINDOW(window_)); }
    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;

private:
    GtkWidget* window_;
};

// One window with one tab, as the extensions see it, and a runtime and manager to install them.
class DebianExtensionsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>website</title><p>a page", "text/html");
        });
        server.start();
        // One window with one tab, a loopback page, as the extensions see them.
        ExtensionRuntime::BrowserCalls calls;
        calls.answer = [this](const Uuid& recordID, const std::string& api,
                              const JsonValue& args) -> JsonValue {
            auto tab = tabSeen();
            auto window = JsonValue::object({{"id", std::int64_t{1}},
                                             {"focused", true},
                                             {"type", "normal"},
                                             {"state", "normal"},
                                             {"incognito", false},
                                             {"tabs", JsonValue::array({tab})}});
            // A new tab or window shows what it was opened at, on screen, as the browser's tabs load
            // it: an address without a scheme is a path inside the extension.
            auto open = [&](std::string url) {
                if (url.find("://") == std::string::npos)
                    for (const auto& record : profile.extensions)
                        if (record.id == recordID)
                            url = ExtensionScheme::baseURL(ExtensionManager::extensionKey(record)) +
                                  url.substr(std::min(url.find_first_not_of('/'), url.size()));
                opened.push_back(std::make_shared<WebKitPage>());
                openedOnScreen.push_back(std::make_unique<test::ShownWebPage>(*opened.back(), delegate));
                opened.back()->load(url);
                auto made = tab;
                made["id"] = std::int64_t{7} + static_cast<std::int64_t>(opened.size());
                made["url"] = url;
                return made;
            };
            if (api == "tabs.create" && args[0]["url"].isString()) return open(args[0]["url"].asString());
            if (api == "windows.create" && args[0]["url"].isString()) {
                auto made = window;
                made["id"] = std::int64_t{2};
                made["type"] = args[0]["type"].isString() ? args[0]["type"] : JsonValue("normal");
                made["tabs"] = JsonValue::array({open(args[0]["url"].asString())});
                return made;
            }
            // The one tab is at the loopback page: a query for another address finds nothing.
            if (api == "tabs.query" && args[0]["url"].isString() &&
                args[0]["url"].asString() != page.address())
                return JsonValue::array();
            if (api == "tabs.query") return JsonValue::array({tab});
            if (api == "tabs.get" || api == "tabs.update") return tab;
            if (api == "windows.getAll") return JsonValue::array({window});
            if (api.starts_with("windows.get")) return window;
            return JsonValue();
        };
        calls.page = [this](std::int64_t number,
                            std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
            if (number != 7) return nullptr;
            url = page.address();
            return tab;
        };
        calls.pages = [this] {
            return std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>>{{7, tab}};
        };
        // What the pages report reaches the record as in the browser, and is kept here too.
        calls.report = [this](const Uuid& recordID, const std::string& kind, const std::string& text) {
            reports.push_back(kind + ": " + text);
            manager.recordRuntimeReport(recordID, kind, text);
        };
        // The desktop shows what they notify.
        calls.notify = [this](const Uuid&, const std::string&,
                              const std::optional<ExtensionNotice>& notice) -> std::optional<std::string> {
            if (notice) notices.push_back(*notice);
            return std::nullopt;
        };
        // The profile's proxy setting, over the session the extensions' pages use.
        calls.namespaces = std::make_shared<ExtensionApiTable>();
        calls.namespaces->add(
            makeProxyApi({{[this] { return &profile; },
                           [this](const std::function<void(Profile&)>& change) { change(profile); }},
                          [this](const std::string& name, const auto& arguments) {
                              runtime.dispatchEvent(name, arguments);
                          },
                          [this]() -> NetworkProxy* { return &sessionProxy; },
                          {},
                          {}}));
        runtime.setBrowserCalls(calls);
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        services.profile = [this]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [this](const std::function<void(Profile&)>& change) { change(profile); };
        services.confirm = [](const InstallConfirmation&, std::function<void(bool)> answer) {
            answer(true);
            return true;
        };
        manager.attach(std::move(services));
    }

    // The one tab, as the extensions see it.
    JsonValue tabSeen() {
        return JsonValue::object({{"id", std::int64_t{7}},
                                  {"windowId", std::int64_t{1}},
                                  {"index", std::int64_t{0}},
                                  {"active", true},
                                  {"highlighted", true},
                                  {"pinned", false},
                                  {"incognito", false},
                                  {"status", "complete"},
                                  {"url", page.address()},
                                  {"title", page.title()}});
    }

    const InstalledExtension& installed(const fs::path& folder) {
        std::optional<std::exception_ptr> outcome;
        manager.installFolder(folder, std::nullopt, std::nullopt, true,
                              [&](std::exception_ptr failure) { outcome = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }));
        if (outcome && *outcome) {
            try {
                std::rethrow_exception(*outcome);
            } catch (const std::exception& error) {
                ADD_FAILURE() << folder << ": " << error.what();
            }
        }
        EXPECT_EQ(profile.extensions.size(), 1u);
        return profile.extensions.at(0);
    }

    // Waits for the page to say it is ready, then gives what it shows.
    JsonValue shown(WebKitWebView* view, const std::string& ready) {
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return run(view, ready) == "true"; }))
            << run(view, "return document.documentElement.outerHTML.slice(0, 2000)");
        return parseJson(run(view, shownText));
    }

    test::TempDir data;
    test::LoopbackServer server;
    WebKitPage page;
    test::RecordingPageDelegate delegate;
    test::ShownWebPage shownPage{page, delegate};
    std::shared_ptr<WebKitPage> tab{&page, [](WebKitPage*) {}};
    // The tabs the extensions opened.
    std::vector<std::shared_ptr<WebKitPage>> opened;
    std::vector<std::unique_ptr<test::ShownWebPage>> openedOnScreen;
    Profile profile;
    WebKitNetworkProxy sessionProxy{webkit_network_session_get_default()};
    GLibMainQueue queue;
    WebKitExtensionRuntime runtime{nullptr, queue};
    ExtensionManager manager{profile.id, nullptr};
    std::vector<std::string> reports;
    std::vector<ExtensionNotice> notices;
};

class DebianExtensionsTest : public DebianExtensionsFixture,
                             public ::testing::WithParamInterface<Packaged> {};

// The extensions' own pages in the tabs they open: a first-run page opened as it installs, the
// dashboard opened from its pop-up.
class DebianOwnPagesTest : public DebianExtensionsFixture {
protected:
    void TearDown() override { openedOnScreen.clear(); }

    // The extension of Debian's `folder` installed, its background page loaded, and the base of
    // its own addresses; false where the folder is missing (scripts/bootstrap installs it) or no
    // background came.
    struct Started {
        const InstalledExtension* record = nullptr;
        WebKitWebView* background = nullptr;
        std::string base;
        explicit operator bool() const { return record && background; }
    };
    Started startedFrom(const fs::path& folder) {
        Started started;
        if (!fs::exists(folder / "manifest.json")) {
            ADD_FAILURE() << folder << " is missing: scripts/bootstrap installs it";
            return started;
        }
        started.record = &installed(folder);
        started.background = runtime.backgroundView(started.record->id);
        if (!started.background) return started;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(started.background); }));
        started.base = run(started.background, "return chrome.runtime.getURL('')");
        return started;
    }

    // The tab opened at `path` of the extension (beside its home page on the web, say).
    WebKitPage* openedAt(const std::string& base, const std::string& path) {
        WebKitPage* found = nullptr;
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            for (const auto& tab : opened)
                if (tab->address() == base + path) found = tab.get();
            return found != nullptr;
        })) << ::testing::PrintToString(addresses());
        return found;
    }

    // What the extension's pages reported: no error, and only these other lines.
    void expectReportedOnly(const std::vector<std::string>& expected) {
        for (const auto& line : reports)
            EXPECT_TRUE(std::find(expected.begin(), expected.end(), line) != expected.end()) << line;
    }

    std::vector<std::string> addresses() const {
        std::vector<std::string> all;
        for (const auto& tab : opened) all.push_back(tab->address());
        return all;
    }
};

TEST_P(DebianExtensionsTest, StartsAndShowsItsPopUpAndOptionsPage) {
    const Packaged& extension = GetParam();
    ASSERT_TRUE(fs::exists(fs::path(extension.folder) / "manifest.json"))
        << extension.folder << " is missing: scripts/bootstrap installs it";
    // The folder as Debian installs it: itself a link, with some files linked to shared packages.
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    const InstalledExtension& record = installed(extension.folder);
    EXPECT_EQ(record.name, extension.name);
    EXPECT_TRUE(record.enabled);

    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(background); }));
    EXPECT_EQ(run(background, "return typeof chrome.runtime.getManifest"), "function");
    if (extension.backgroundListens)
        ASSERT_TRUE(test::runMainLoopUntil([&] { return run(background, extension.backgroundListens) == "true"; }));

    std::string base = run(background, "return chrome.runtime.getURL('')");
    auto manifest = parseJson(run(background, "return JSON.stringify(chrome.runtime.getManifest())"));
    const std::string* popup = stringMember(manifest["browser_action"], "default_popup");
    ASSERT_TRUE(popup);
    auto popupView = runtime.makePageView(record.id, base + *popup, true);
    ASSERT_TRUE(popupView);
    {
        OnScreen screen(popupView.get());
        auto popupShows = shown(popupView.get(), extension.popupReady);
        EXPECT_NE(popupShows["text"].asString().find(extension.popupText), std::string::npos)
            << writeJson(popupShows);
        EXPECT_GT(popupShows["controls"].asInteger(), 0) << writeJson(popupShows);
    }
    popupView = {};

    auto options = extensionOptionsPage(manifest);
    ASSERT_TRUE(options);
    auto optionsView = runtime.makePageView(record.id, base + options->path);
    ASSERT_TRUE(optionsView);
    {
        OnScreen screen(optionsView.get());
        auto optionsShow = shown(optionsView.get(), extension.optionsReady);
        EXPECT_GT(optionsShow["controls"].asInteger(), 0) << writeJson(optionsShow).substr(0, 500);
    }
    // A round trip through the background, so what its start threw has been reported.
    EXPECT_EQ(run(background, "return await new Promise((done) => setTimeout(() => done('idle'), 0))"),
              "idle");

    // Nothing it ran threw, and what it called that mirl lacks is only what it is known to lack.
    std::vector<std::string> errors, lacking;
    for (const auto& line : reports) (line.starts_with("error: ") ? errors : lacking).push_back(line);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    for (const auto& line : lacking)
        EXPECT_TRUE(std::find(extension.lacks.begin(), extension.lacks.end(),
                              line.substr(line.find(' ') + 1)) != extension.lacks.end())
            << line;
    for (const auto& line : profile.extensions.at(0).diagnostics.value_or(std::vector<std::string>{}))
        EXPECT_FALSE(isRuntimeErrorLine(line)) << line;
    EXPECT_EQ(profile.extensions.at(0).status, extension.status);
}

// uBlock Origin with its bundled lists: a host its lists name is never reached, and an element its
// cosmetic filters name is hidden. Every host but the loopback address is served by a loopback
// proxy, which counts what reaches it.
class UBlockOriginTest : public DebianExtensionsFixture {
protected:
    void SetUp() override {
        // The page is on a host of its own: the lists turn the generic element hiding off on
        // loopback addresses.
        proxy.server.Get(".*", [this](const httplib::Request& request, httplib::Response& res) {
            std::string host = request.get_header_value("Host");
            {
                std::lock_guard lock(mutex);
                ++proxied[host];
            }
            // A page holding a frame of its own site and one of another, each showing an ad and a
            // story and telling its parent, when asked, how it shows them.
            if (request.path.ends_with("/framed")) {
                res.set_content(
                    "<!DOCTYPE html><title>loading</title><div class='banner-ad'>an ad</div>"
                    "<div class='story'>a story</div><iframe src='http://news.example/inner'></iframe>"
                    "<iframe src='http://other.example/inner'></iframe>"
                    "<script>onload = () => { document.title = 'framed'; };</script>",
                    "text/html");
                return;
            }
            if (request.path.ends_with("/inner")) {
                res.set_content(
                    "<!DOCTYPE html><title>inner</title><div class='banner-ad'>an ad</div>"
                    "<div class='story'>a story</div><script>addEventListener('message', (event) => {"
                    " if (event.data !== 'ask') return;"
                    " const shown = (name) => getComputedStyle(document.querySelector(name)).display;"
                    " parent.postMessage(location.host + ' ' + shown('.banner-ad') + ' ' + shown('.story'),"
                    " '*'); });</script>",
                    "text/html");
                return;
            }
            if (host == "news.example") {
                std::string n = request.get_param_value("n");
                res.set_content(
                    "<!DOCTYPE html><title>waiting</title><div class='banner-ad'>an ad</div>"
                    "<div class='story'>a story</div><script>var seen = [];"
                    "function done(name, ok) { seen.push(name + (ok ? '+' : '-'));"
                    " if (seen.length == 2) document.title = '" +
                        n +
                        ": ' + seen.sort().join(' '); }</script><img src='http://adnxs.com/ad.svg?n=" + n +
                        "' onload='done(\"listed\", true)' onerror='done(\"listed\", false)'>"
                        "<img src='http://unlisted.example/pic.svg?n=" +
                        n + "' onload='done(\"unlisted\", true)' onerror='done(\"unlisted\", false)'>",
                    "text/html");
                return;
            }
            res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>",
                            "image/svg+xml");
        });
        proxy.start();
        DebianExtensionsFixture::SetUp();
        const char* ignored[] = {"127.0.0.1", "localhost", nullptr};
        auto* settings = webkit_network_proxy_settings_new(proxy.url("").c_str(), ignored);
        webkit_network_session_set_proxy_settings(webkit_network_session_get_default(),
                                                  WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }

    void TearDown() override {
        webkit_network_session_set_proxy_settings(webkit_network_session_get_default(),
                                                  WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    }

    int proxiedTo(const std::string& host) {
        std::lock_guard lock(mutex);
        return proxied[host];
    }

    test::LoopbackServer proxy;
    std::mutex mutex;
    std::map<std::string, int> proxied;
};

TEST_F(UBlockOriginTest, BlocksListedHostsAndHidesListedElements) {
    fs::path folder = "/usr/share/chromium/extensions/ublock-origin";
    ASSERT_TRUE(fs::exists(folder / "manifest.json"))
        << folder << " is missing: scripts/bootstrap installs it";
    auto copy = data / "chosen" / "ublock-origin";
    fs::create_directories(copy.parent_path());
    fs::copy(fs::canonical(folder), copy, fs::copy_options::recursive);
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    const InstalledExtension& record = installed(copy);
    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);

    // Its lists load in the background after it starts: until then it lets everything through.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return run(background, "return String(!!self.µBlock && self.µBlock.readyToFilter === true)") ==
               "true";
    }));
    // The site's first page starts a web process of its own, whose requests reach the listeners
    // once the browser gave it its socket: the second page is the one that counts.
    page.load("http://news.example/ads?n=1");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title().starts_with("1: "); }));
    int before = proxiedTo("adnxs.com");
    page.load("http://news.example/ads?n=2");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title().starts_with("2: "); }));
    EXPECT_EQ(page.title(), "2: listed- unlisted+") << ::testing::PrintToString(reports);
    EXPECT_EQ(proxiedTo("adnxs.com"), before);
    EXPECT_GT(proxiedTo("unlisted.example"), 0);

    // Its cosmetic filters hide what its lists name, and only that.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            return run(page.view(),
                       "return getComputedStyle(document.querySelector('.banner-ad')).display") == "none";
        },
        30));
    EXPECT_EQ(run(page.view(), "return getComputedStyle(document.querySelector('.story')).display"), "block");

    // A version 2 extension styles a tab it may reach through tabs.insertCSS, without "scripting".
    EXPECT_EQ(
        run(background,
            "try { await chrome.tabs.insertCSS(7, {code: '.story { color: rgb(255, 0, 0) }', frameId: 0, "
            "cssOrigin: 'user'}); return 'inserted'; } catch (e) { return e.message; }"),
        "inserted");
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return run(page.view(), "return getComputedStyle(document.querySelector('.story')).color") ==
               "rgb(255, 0, 0)";
    }));

    for (const auto& line : reports) EXPECT_NE(line, "missing: webRequest");
}

// Its content script runs in every frame and its background styles each frame it names: the
// listed element is hidden in the page and in both its frames, of its own site and of another.
TEST_F(UBlockOriginTest, HidesListedElementsInEveryFrame) {
    fs::path folder = "/usr/share/chromium/extensions/ublock-origin";
    ASSERT_TRUE(fs::exists(folder / "manifest.json"))
        << folder << " is missing: scripts/bootstrap installs it";
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    const InstalledExtension& record = installed(folder);
    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return run(background, "return String(!!self.µBlock && self.µBlock.readyToFilter === true)") ==
               "true";
    }));
    page.load("http://news.example/framed");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "framed"; }));
    // Each frame answers for itself: the page can't look into the other site's frame.
    const char* const shownInEveryFrame = R"(
        const shown = (name) => getComputedStyle(document.querySelector(name)).display;
        const answers = await Promise.all(Array.from(document.querySelectorAll('iframe'), (frame) =>
            new Promise((done) => {
                const heard = (event) => {
                    if (event.source !== frame.contentWindow) return;
                    removeEventListener('message', heard);
                    done(event.data);
                };
                addEventListener('message', heard);
                frame.contentWindow.postMessage('ask', '*');
            })));
        return [location.host + ' ' + shown('.banner-ad') + ' ' + shown('.story'), ...answers].join(', ');)";
    const std::string hidden = "news.example none block, news.example none block, other.example none block";
    EXPECT_TRUE(test::runMainLoopUntil([&] { return run(page.view(), shownInEveryFrame) == hidden; }, 30))
        << run(page.view(), shownInEveryFrame);
}

TEST_F(DebianOwnPagesTest, PrivacyBadgersFirstRunPageShowsInTheTabItOpens) {
    auto started = startedFrom("/usr/share/chromium/extensions/privacy-badger");
    ASSERT_TRUE(started);
    const std::string& base = started.base;
    auto* firstRun = openedAt(base, "skin/firstRun.html");
    ASSERT_TRUE(firstRun);
    auto shows = shown(firstRun->view(), "return document.body.innerText.includes('Privacy Badger')");
    EXPECT_GT(shows["text"].asString().size(), 200u) << writeJson(shows).substr(0, 500);
    EXPECT_GT(shows["controls"].asInteger(), 0) << writeJson(shows).substr(0, 500);
    // Its style sheet and scripts came through: the page is laid out, not bare text.
    EXPECT_NE(run(firstRun->view(), "return getComputedStyle(document.body).fontFamily"), "");
    EXPECT_EQ(run(firstRun->view(), "return String(document.styleSheets.length > 0)"), "true");
}

// Pages an extension without a pop-up opens when its toolbar button is pressed.
TEST_F(DebianOwnPagesTest, LightbeamsGraphOpensInATabFromItsToolbarButton) {
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    auto started = startedFrom("/usr/share/webext/lightbeam");
    ASSERT_TRUE(started);
    const InstalledExtension& record = *started.record;
    const std::string& base = started.base;
    runtime.performAction(record.id, tabSeen());
    auto* graph = openedAt(base, "index.html");
    ASSERT_TRUE(graph);
    // Its graph is drawn from what it stored, and its counts are filled in.
    auto shows = shown(graph->view(),
                       "const canvas = document.querySelector('#visualization canvas');"
                       "return !!canvas && canvas.width > 0 && canvas.height > 0");
    EXPECT_NE(asciiLowercased(shows["text"].asString()).find("data gathered since"), std::string::npos)
        << writeJson(shows).substr(0, 500);
    EXPECT_GT(shows["controls"].asInteger(), 0) << writeJson(shows).substr(0, 500);
    EXPECT_EQ(run(graph->view(), "return String(document.styleSheets.length > 0)"), "true");
    // Nothing its pages ran threw, and they called nothing else mirl lacks.
    expectReportedOnly({});
}

TEST_F(DebianOwnPagesTest, BulkMediaDownloadersWindowOpensFromItsToolbarButton) {
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    auto started = startedFrom("/usr/share/chromium/extensions/bulk-media-downloader");
    ASSERT_TRUE(started);
    const InstalledExtension& record = *started.record;
    const std::string& base = started.base;
    runtime.performAction(record.id, tabSeen());
    // Its window is for the tab the button was pressed in.
    auto* window = openedAt(base, "data/window/index.html?tabId=7");
    ASSERT_TRUE(window);
    // Its settings came back from its storage and opened the how-to.
    auto shows = shown(window->view(),
                       "return document.body.dataset.tabId === '7' && "
                       "document.querySelector('#details details').open === true");
    EXPECT_NE(shows["text"].asString().find("How to use this tool"), std::string::npos)
        << writeJson(shows).substr(0, 500);
    EXPECT_GT(shows["controls"].asInteger(), 0) << writeJson(shows).substr(0, 500);
    EXPECT_EQ(run(window->view(), "return String(document.styleSheets.length > 0)"), "true");
    expectReportedOnly({});
}

// What Debian links into another package's folder comes with the installed copy: Browserpass's
// scripts, and FoxyProxy's icon font and its style sheet.
TEST_F(DebianOwnPagesTest, BrowserpassesPopUpRunsTheScriptsItsFolderLinks) {
    auto started = startedFrom("/usr/share/chromium/extensions/browserpass");
    ASSERT_TRUE(started);
    const InstalledExtension& record = *started.record;
    const std::string& base = started.base;
    auto popupView = runtime.makePageView(record.id, base + "popup/popup.html", true);
    ASSERT_TRUE(popupView);
    OnScreen screen(popupView.get());
    // It asks its native application, which mirl refuses, and says so.
    auto shows = shown(popupView.get(), "return document.body.innerText.includes('native messaging')");
    EXPECT_NE(shows["text"].asString().find("mirl does not allow arbitrary native messaging hosts"),
              std::string::npos)
        << writeJson(shows);
    EXPECT_EQ(run(popupView.get(), "return String(document.styleSheets.length > 0)"), "true");
}

TEST_F(DebianOwnPagesTest, FoxyProxysOptionsUseTheStylesAndFontItsFolderLinks) {
    auto started = startedFrom("/usr/share/webext/foxyproxy");
    ASSERT_TRUE(started);
    const InstalledExtension& record = *started.record;
    const std::string& base = started.base;
    auto optionsView = runtime.makePageView(record.id, base + "options.html");
    ASSERT_TRUE(optionsView);
    OnScreen screen(optionsView.get());
    shown(optionsView.get(), "return document.body.innerText.includes('Import Settings')");
    // The linked style sheet styles its icons, and the linked folder's font draws. (The sheet
    // names the font at ../fonts, beside the styles folder, where Debian links nothing: that
    // face stays unloaded in any browser.)
    EXPECT_NE(run(optionsView.get(), "return getComputedStyle(document.querySelector('.fa')).fontFamily")
                  .find("FontAwesome"),
              std::string::npos);
    EXPECT_EQ(run(optionsView.get(),
                  "const face = new FontFace('linked', 'url(styles/fonts/fontawesome-webfont.woff2)');"
                  "await face.load(); return face.status"),
              "loaded");
}

TEST_F(DebianOwnPagesTest, UBlockOriginsDashboardOpensFromItsPopUp) {
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    auto started = startedFrom("/usr/share/chromium/extensions/ublock-origin");
    ASSERT_TRUE(started);
    const InstalledExtension& record = *started.record;
    const std::string& base = started.base;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return run(started.background, packaged[0].backgroundListens) == "true"; }));
    auto popupView = runtime.makePageView(record.id, base + "popup-fenix.html", true);
    ASSERT_TRUE(popupView);
    {
        OnScreen screen(popupView.get());
        shown(popupView.get(), packaged[0].popupReady);
        // The dashboard button, as the user presses it.
        EXPECT_EQ(run(popupView.get(),
                      "document.querySelector('a[href=\"dashboard.html\"]').click(); return 'pressed';"),
                  "pressed");
        auto* dashboard = openedAt(base, "dashboard.html");
        ASSERT_TRUE(dashboard);
        auto shows = shown(dashboard->view(), packaged[0].optionsReady);
        EXPECT_GT(shows["controls"].asInteger(), 0) << writeJson(shows).substr(0, 500);
    }
}

// Proxy Switcher and Manager, as its user sets a manual proxy in its pop-up: the profile's next
// request goes through that proxy, another profile's go directly. Its pop-up and its options page
// reach its background's window, and nothing they run throws. The fields are filled and the
// buttons pressed by the page's own events, as typing and clicking send them.
TEST_F(DebianOwnPagesTest, ProxySwitchersPopUpSetsTheProfilesProxy) {
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    auto started = startedFrom("/usr/share/webext/proxy-switcher");
    ASSERT_TRUE(started);
    test::HostCountingProxy proxy{test::HostCountingProxy::Answer::refuse};

    auto popup = runtime.makePageView(started.record->id, started.base + "data/panel/index.html", true);
    ASSERT_TRUE(popup);
    {
        OnScreen screen(popup.get());
        // It shows the profile's mode once it read it, and the count of the tab's failed requests
        // from its background.
        shown(popup.get(), "return document.querySelector('#toolbar span').textContent.length > 0");
        const std::string type = R"(
            const type = (selector, text) => {
                const field = document.querySelector(selector);
                field.focus();
                field.value = text;
                field.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: text}));
                field.dispatchEvent(new Event('change', {bubbles: true}));
            };)";
        EXPECT_EQ(run(popup.get(), type + R"(
            type('#manual [name=product]', 'loopback');
            type('#manual tr[data-scheme=http] [type=text]', '127.0.0.1');
            type('#manual tr[data-scheme=http] [type=number]', ')" +
                                       std::to_string(proxy.port()) + R"(');
            document.querySelector('#manual [name=socks][value=http]').click();
            type('#manual [data-type=bypass-list]', '<-loopback>');
            const save = document.querySelector('[data-cmd=set-manual]');
            if (save.disabled) return 'not offered';
            save.click();
            return 'saved';)"),
                  "saved");
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return run(started.background,
                       "const got = await chrome.proxy.settings.get({}); return got.value.mode + ' ' + "
                       "(got.value.rules && got.value.rules.proxyForHttp ? got.value.rules.proxyForHttp.port : '')") ==
                   "fixed_servers " + std::to_string(proxy.port());
        }));
    }

    // The profile's next request goes through the proxy, which refuses it.
    page.load(server.url("/page?n=1"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return proxy.requestCount() == 1; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !page.isLoading(); }));
    EXPECT_NE(page.title(), "website");
    // Another profile's request goes directly.
    WebKitPage others(WebPageConfiguration{std::make_shared<WebKitDataStore>(
        GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()))});
    test::ShownWebPage othersShown(others, delegate);
    others.load(server.url("/page?n=2"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return others.title() == "website"; }));
    EXPECT_EQ(proxy.requestCount(), 1);

    // Its options page saves and has the background redraw its icon.
    auto options = runtime.makePageView(started.record->id, started.base + "data/options/index.html");
    ASSERT_TRUE(options);
    {
        OnScreen screen(options.get());
        shown(options.get(), "return !!document.getElementById('save')");
        EXPECT_EQ(run(options.get(), "document.getElementById('save').click(); return 'clicked'"), "clicked");
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return run(options.get(), "return document.getElementById('status').textContent") ==
                         "Options saved."; }));
    }
    // A round trip through the background, so what its pages threw has been reported.
    EXPECT_EQ(run(started.background, "return await new Promise((done) => setTimeout(() => done('idle'), 0))"),
              "idle");
    for (const auto& line : reports) EXPECT_FALSE(line.starts_with("error: ")) << line;
    for (const auto& line : profile.extensions.at(0).diagnostics.value_or(std::vector<std::string>{}))
        EXPECT_FALSE(isRuntimeErrorLine(line)) << line;

    // The default session goes directly again for the tests after this one.
    EXPECT_EQ(run(started.background, "await chrome.proxy.settings.clear({}); return 'cleared'"), "cleared");
    page.load(server.url("/page?n=3"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
}

// Extensions Debian packages for Firefox alone, or whose folders link into other packages' folders:
// each installs from the folder Debian puts it in and its background starts without an error.
struct Starting {
    const char* folder;
    const char* name;
    // The namespaces mirl lacks that its background calls as it starts.
    std::vector<std::string> lacks;
    // What the extensions page says of it.
    const char* status;
    // The title of what it notifies as it installs, if anything.
    const char* notice;
    // The errors it meets as it starts, which mirl is known to cause.
    std::vector<std::string> errors = {};
    // The size of the icon it draws for its button as it starts, if it draws one.
    int drawnIcon = 0;
};

void PrintTo(const Starting& extension, std::ostream* out) { *out << extension.name; }

class DebianStartTest : public DebianExtensionsFixture, public ::testing::WithParamInterface<Starting> {};

TEST_P(DebianStartTest, InstallsFromItsFolderAndStartsWithoutAnError) {
    const Starting& extension = GetParam();
    ASSERT_TRUE(fs::exists(fs::path(extension.folder) / "manifest.json"))
        << extension.folder << " is missing: scripts/bootstrap installs it";
    page.load(server.url("/page"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.title() == "website"; }));
    const InstalledExtension& record = installed(extension.folder);
    EXPECT_EQ(record.name, extension.name);
    EXPECT_TRUE(record.enabled);
    WebKitWebView* background = runtime.backgroundView(record.id);
    ASSERT_TRUE(background);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(background); }));
    // The user's language is a tag the page's own formatting takes, also under the C locale.
    EXPECT_EQ(run(background,
                  "const tag = browser.i18n.getUILanguage(); new Intl.DateTimeFormat(tag); "
                  "return Intl.getCanonicalLocales(tag)[0] === tag ? 'valid' : tag"),
              "valid");
    // Round trips through the browser, after the calls its start chains one after another, so
    // what they threw has been reported.
    EXPECT_EQ(run(background,
                  "for (let i = 0; i < 8; ++i) await chrome.tabs.query({});"
                  "return await new Promise((done) => setTimeout(() => done('idle'), 0))"),
              "idle");

    std::vector<std::string> errors, lacking;
    for (const auto& line : reports) (line.starts_with("error: ") ? errors : lacking).push_back(line);
    EXPECT_EQ(errors, extension.errors);
    if (extension.drawnIcon) {
        auto drawn = [&] { return manager.contexts->at(record.id).action.iconImages(); };
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !drawn().empty(); }));
        auto images = drawn();
        const auto* image = actionIconImage(images, extension.drawnIcon);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, extension.drawnIcon);
        EXPECT_EQ(image->height, extension.drawnIcon);
        // Its mode's colour fills the middle of the drawing.
        const std::size_t middle =
            static_cast<std::size_t>(image->height / 2 * image->width + image->width / 2) * 4;
        EXPECT_EQ(image->rgba.at(middle + 3), 255);
    }
    for (const auto& line : lacking)
        EXPECT_TRUE(std::find(extension.lacks.begin(), extension.lacks.end(),
                              line.substr(line.find(' ') + 1)) != extension.lacks.end())
            << line;
    for (const auto& line : profile.extensions.at(0).diagnostics.value_or(std::vector<std::string>{}))
        EXPECT_FALSE(isRuntimeErrorLine(line)) << line;
    EXPECT_EQ(profile.extensions.at(0).status, extension.status);
    if (extension.notice) {
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !notices.empty(); }));
        if (!notices.empty()) EXPECT_EQ(notices.front().title, extension.notice);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, DebianStartTest,
    ::testing::Values(
        // Its folder links most of its files and folders to its Firefox folder; it asks its native
        // application, which nothing here installs, and tells the user to install it.
        Starting{"/usr/share/chromium/extensions/browserpass",
                 "Browserpass",
                 {},
                 "installed · may not work: uses native messaging",
                 "browserpass: Install native host app"},
        // Its messages carry comments; its style sheets link to another package's folder.
        Starting{"/usr/share/webext/foxyproxy",
                 "FoxyProxy Standard",
                 {"proxy.onRequest"},
                 "installed · may not work: uses chrome.proxy.onRequest",
                 nullptr},
        // Its background formats dates in the user's language.
        Starting{"/usr/share/webext/form-history-control",
                 "Form History Control (II)",
                 {},
                 "installed · works",
                 nullptr},
        Starting{"/usr/share/webext/lightbeam", "Lightbeam 3.0", {}, "installed · works", nullptr},
        // Its background reads the profile's proxy setting as it starts and draws its mode into
        // its button's icon on a canvas.
        Starting{"/usr/share/chromium/extensions/proxy-switcher",
                 "Proxy Switcher and Manager",
                 {},
                 "installed · works",
                 nullptr,
                 {},
                 48},
        Starting{"/usr/share/chromium/extensions/bulk-media-downloader",
                 "Bulk Media Downloader",
                 {},
                 "installed · works",
                 nullptr}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.name))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

INSTANTIATE_TEST_SUITE_P(Debian, DebianExtensionsTest, ::testing::ValuesIn(packaged), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

}  // namespace
