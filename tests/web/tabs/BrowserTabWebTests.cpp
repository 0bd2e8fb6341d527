#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "core/addresses/AddressRules.h"
#include "core/base/SiteOriginKey.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadRequests.h"
#include "core/network/TopLevelDomains.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationFailure.h"
#include "core/tabs/NavigationPolicy.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/FakeDownloads.h"
#include "support/FakeTabHost.h"
#include "support/FramedSite.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/RealEngineTabHost.h"
#include "support/TempDir.h"
#include "support/ToneWave.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"

using namespace mirl;

// A tab on a real web view, loading pages from a loopback server.
class BrowserTabWebTest : public ::testing::Test, protected test::RealEngineTabHost {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override {
        for (const char* name : {"one", "two", "three"}) {
            std::string title = name;
            server.server.Get("/" + title, [title](const httplib::Request&, httplib::Response& res) {
                res.set_content(
                    "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                    "text/html");
            });
        }
        // A file the server hands out to be saved, never shown.
        server.server.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"notes.txt\"");
            res.set_content("notes", "text/plain");
            ++fileRequests;
        });
        // The first request waits until a second one has come, then both are answered.
        server.server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(heldMutex);
            ++heldRequests;
            heldChanged.notify_all();
            heldChanged.wait_for(lock, std::chrono::seconds(30), [&] { return heldRequests >= 2; });
            res.set_content("<html><head><title>held</title></head><body>held</body></html>", "text/html");
        });
        test::serveFramedSite(server);
        // Any other address is a page named "page".
        server.server.Get("(.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>page</title></head><body>page</body></html>", "text/html");
        });
        server.start();
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
    }

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    std::shared_ptr<BrowserTab> makeTab(std::optional<Uuid> profile = std::nullopt) {
        auto tab = BrowserTab::make(SavedTab{}, profile.value_or(profileID), host, clock, queue);
        host.members.insert(tab.get());
        return tab;
    }

    // Shows the tab's page in the window, as the page area would.
    void show(BrowserTab& tab) {
        auto* page = static_cast<WebKitPage*>(tab.webView());
        gtk_window_set_child(GTK_WINDOW(window), page->widget());
    }

    bool waitUntilSettled(BrowserTab& tab, const std::string& title, const std::function<void()>& again = {}) {
        return test::waitForPage(tab, title, 180, again) && test::runMainLoopUntil([&] {
                   return tab.title.get() == title && !tab.loading && !tab.currentNavigation.requestedURL &&
                          tab.progress == 1.0;
               });
    }

    void loadAndWait(BrowserTab& tab, const std::string& path) {
        tab.load(*Url::parse(server.url(path)));
        show(tab);
        ASSERT_TRUE(waitUntilSettled(tab, path.substr(1))) << path << " title " << tab.title.get();
    }

    test::LoopbackServer server;
    GtkWidget* window = nullptr;
    std::atomic<int> fileRequests = 0;
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    int heldRequests = 0;
};

TEST_F(BrowserTabWebTest, LoadsAPageAndReportsTitleAddressAndProgress) {
    auto tab = makeTab();
    std::vector<double> progress;
    tab->progress.changed().connect([&] { progress.push_back(tab->progress); });
    tab->load(*Url::parse(server.url("/one")));
    show(*tab);
    EXPECT_EQ(tab->title.get(), "127.0.0.1");  // the host until the page names itself
    ASSERT_TRUE(waitUntilSettled(*tab, "one"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_FALSE(tab->navigationError.get());
    EXPECT_EQ(host.saved[tab->id].title, "one");
    EXPECT_EQ(host.saved[tab->id].address, server.url("/one"));
    EXPECT_TRUE(host.stores[profileID]->isPersistent());
}

TEST_F(BrowserTabWebTest, GoesBackAndForwardThroughRealHistory) {
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    loadAndWait(*tab, "/two");
    loadAndWait(*tab, "/three");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->canGoBack.get(); }));
    EXPECT_FALSE(tab->canGoForward);

    auto back = tab->historyItems(true);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->address(), server.url("/two"));
    ASSERT_TRUE(tab->existingWebView()->goBack());
    ASSERT_TRUE(waitUntilSettled(*tab, "two"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->canGoForward.get(); }));

    ASSERT_TRUE(tab->goToHistoryItem(tab->historyItems(true)[0]));
    ASSERT_TRUE(waitUntilSettled(*tab, "one"));
    EXPECT_FALSE(tab->existingWebView()->goBack());  // nothing further back

    ASSERT_TRUE(tab->existingWebView()->goForward());
    ASSERT_TRUE(waitUntilSettled(*tab, "two"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/two"));
}

TEST_F(BrowserTabWebTest, RecordsAVisitAtEachFinishAndNeverForAPrivateProfile) {
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    loadAndWait(*tab, "/two");
    const auto& history = host.profiles[profileID].history;
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].address, server.url("/two"));  // newest first
    EXPECT_EQ(history[1].address, server.url("/one"));

    Profile secret;
    secret.privateMode = true;
    host.profiles[secret.id] = secret;
    auto privateTab = makeTab(secret.id);
    loadAndWait(*privateTab, "/three");
    EXPECT_TRUE(host.profiles[secret.id].history.empty());
    EXPECT_GE(host.visitRequests, 3);
    EXPECT_FALSE(host.stores[secret.id]->isPersistent());
}

TEST_F(BrowserTabWebTest, AKilledWebProcessIsReportedAndTheTabRecoversOnReload) {
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    tab->existingWebView()->terminateWebProcess();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->navigationError.get().has_value(); }));
    EXPECT_EQ(*tab->navigationError.get(), webProcessTerminatedMessage);
    EXPECT_FALSE(tab->loading);
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/one"));

    tab->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->navigationError.get().has_value(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading && tab->progress == 1.0; }));
    std::optional<ScriptResult> result;
    tab->existingWebView()->evaluateScript("document.body.textContent", ScriptWorld::client,
                                           [&](const ScriptResult& r) { result = r; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, "one");
}

TEST_F(BrowserTabWebTest, AFailedLoadShowsTheEnginesMessage) {
    auto tab = makeTab();
    std::string dead = server.url("/one");
    server.server.stop();
    tab->load(*Url::parse(dead));
    show(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->navigationError.get().has_value(); }));
    EXPECT_FALSE(tab->navigationError.get()->empty());
    EXPECT_FALSE(tab->loading);
    EXPECT_EQ(tab->url.get()->absoluteString(), dead);
    EXPECT_TRUE(host.profiles[profileID].history.empty());
}

TEST_F(BrowserTabWebTest, SleepingReleasesThePageAndWakingRestoresItAndItsList) {
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    loadAndWait(*tab, "/two");
    std::weak_ptr<WebPage> before = tab->existingWebView();
    // Idle long enough, in the background.
    tab->lastActivated = clock.now().addingSeconds(-3600);
    ASSERT_TRUE(tab->canUnload(std::chrono::minutes(30), true));
    tab->unloadIfEligible(std::chrono::minutes(30), true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->sleeping.get(); }));
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
    EXPECT_FALSE(tab->existingWebView());
    EXPECT_TRUE(before.expired());
    EXPECT_EQ(tab->title.get(), "two");
    std::size_t visits = host.profiles[profileID].history.size();

    tab->activate();
    show(*tab);
    EXPECT_FALSE(tab->sleeping);
    ASSERT_TRUE(waitUntilSettled(*tab, "two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->currentNavigation.restoringFromSleep; }));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/two"));
    auto back = tab->historyItems(true);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->address(), server.url("/one"));
    // Waking is not a visit.
    EXPECT_EQ(host.profiles[profileID].history.size(), visits);

    ASSERT_TRUE(tab->existingWebView()->goBack());
    ASSERT_TRUE(waitUntilSettled(*tab, "one"));
}

TEST_F(BrowserTabWebTest, ANewTabTakesOverItsOpenersHistoryWhenTheOpenerMovedOn) {
    auto opener = makeTab();
    loadAndWait(*opener, "/one");
    auto child = makeTab();
    child->adoptOpenerTrail(*opener);
    loadAndWait(*child, "/three");
    EXPECT_TRUE(child->canGoBack);
    // The opener moves on, so going back can't just return to it.
    loadAndWait(*opener, "/two");
    auto back = child->historyItems(true);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->address(), server.url("/one"));
    ASSERT_TRUE(child->goToHistoryItem(back[0]));
    ASSERT_TRUE(waitUntilSettled(*child, "one"));
    EXPECT_TRUE(host.closeRequests.empty());
    // The way forward leads back to the tab's own page.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return child->canGoForward.get(); }));
    auto forward = child->historyItems(false);
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0]->address(), server.url("/three"));
    ASSERT_TRUE(child->goToHistoryItem(forward[0]));
    ASSERT_TRUE(waitUntilSettled(*child, "three"));
}

TEST_F(BrowserTabWebTest, NothingAFrameDoesBecomesTheTabsAndATopLevelLinkDoes) {
    // The frame's site has settings of its own, none like the top page's.
    SiteSettings other;
    other.javascript = false;
    other.zoom = 2;
    other.userAgent = UserAgentMode::firefoxWindows;
    std::string otherKey = *siteOriginKey(*Url::parse(test::otherSite(server, "/")));
    host.profiles[profileID].siteSettings = std::map<std::string, SiteSettings>{{otherKey, other}};

    auto tab = makeTab();
    auto* page = static_cast<WebKitPage*>(tab->webView());
    show(*tab);
    std::vector<std::string> loaded;
    page->addUserScript(UserScript{"mirl.postMessage('loaded', location.href)", ScriptWorld::client,
                                   ScriptInjectionTime::documentEnd, false});
    page->addScriptMessageHandler(
        "loaded", [&](const ScriptMessage& message) { loaded.push_back(message.body.asString()); });
    auto waitForDocument = [&](const std::string& address) {
        return test::runMainLoopUntil(
            [&] { return std::find(loaded.begin(), loaded.end(), address) != loaded.end(); });
    };
    std::optional<std::string> frameAgent;
    auto expectTheTopPageOnly = [&](const std::string& top, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString(), top);
        EXPECT_EQ(tab->title.get(), "top");
        EXPECT_EQ(host.saved[tab->id].address, top);
        EXPECT_EQ(page->pageZoom(), 1);
        EXPECT_TRUE(webkit_settings_get_enable_javascript_markup(webkit_web_view_get_settings(page->view())));
        EXPECT_FALSE(page->customUserAgent() &&
                     page->customUserAgent()->find("Firefox") != std::string::npos);
        // Visits only of the top pages, none of the frame's.
        for (const auto& visit : host.profiles[profileID].history)
            EXPECT_EQ(Url::parse(visit.address)->host(), "127.0.0.1") << visit.address;
    };
    auto loadTop = [&](const std::string& path) {
        std::string frame = test::otherSite(server, path == "/top" ? "/frame" : "/frame?script");
        loaded.clear();
        tab->load(*Url::parse(server.url(path)));
        ASSERT_TRUE(waitUntilSettled(*tab, "top"));
        // The top page finishes after its frame, whose document has said so unless WebKit failed it.
        if (std::find(loaded.begin(), loaded.end(), frame) == loaded.end() && test::frameLoadFailed(*page)) {
            std::fprintf(stderr, "WebKit failed the frame of \"%s\"; opening the page again\n", path.c_str());
            loaded.clear();
            test::restartWebProcess(*tab);
            tab->reload();
            ASSERT_TRUE(waitUntilSettled(*tab, "top"));
        }
        ASSERT_TRUE(waitForDocument(frame));
    };

    // The frame's script clicks its link.
    loadTop("/top?script");
    ASSERT_TRUE(waitForDocument(test::otherSite(server, "/bank")));
    expectTheTopPageOnly(server.url("/top?script"), "a script's click in the frame");

    // The user clicks the frame's link.
    loadTop("/top");
    page->evaluateScript("document.getElementById('frame').contentWindow.postMessage('click', '*')",
                         ScriptWorld::page, nullptr);
    ASSERT_TRUE(waitForDocument(test::otherSite(server, "/bank")));
    expectTheTopPageOnly(server.url("/top"), "the user's click in the frame");

    // The frame posts its form.
    loadTop("/top");
    page->evaluateScript("document.getElementById('frame').contentWindow.postMessage('submit', '*')",
                         ScriptWorld::page, nullptr);
    ASSERT_TRUE(waitForDocument(test::otherSite(server, "/post")));
    expectTheTopPageOnly(server.url("/top"), "a form posted in the frame");

    // A link of the top page takes the tab to the other site, with that site's settings: its
    // page's script does not run, though the engine may have made its web process before.
    page->evaluateScript("document.getElementById('link').click()", ScriptWorld::page, nullptr);
    std::string quiet = test::otherSite(server, "/quiet");
    // Should WebKit fail the link's load, the tab is taken to its target as the user would.
    ASSERT_TRUE(waitUntilSettled(*tab, "quiet", [&] { tab->load(*Url::parse(quiet)); }));
    EXPECT_EQ(tab->url.get()->absoluteString(), quiet);
    EXPECT_EQ(host.saved[tab->id].address, quiet);
    EXPECT_EQ(host.profiles[profileID].history.front().address, quiet);
    EXPECT_EQ(page->pageZoom(), 2);
    EXPECT_FALSE(webkit_settings_get_enable_javascript_markup(webkit_web_view_get_settings(page->view())));
    ASSERT_TRUE(page->customUserAgent());
    EXPECT_NE(page->customUserAgent()->find("Firefox"), std::string::npos);
    EXPECT_EQ(page->title(), "quiet");
}

TEST_F(BrowserTabWebTest, AddressesAsTheEngineKeepsThemReachTheTabAndItsRecord) {
    struct Case {
        // How a page or the user writes the address ("typed:" text goes through the address rules).
        std::string written;
        // The view's address, as WebKitGTK 2.50 keeps it.
        std::string engine;
        // The tab's address and its saved record.
        std::string browser;
    };
    auto at = [&](const std::string& path) { return server.url(path); };
    std::string port = std::to_string(server.port());
    const Case cases[] = {
        {"/?a[]=1", at("/?a[]=1"), at("/?a%5B%5D=1")},
        {"/wiki/A|B", at("/wiki/A|B"), at("/wiki/A%7CB")},
        {"/?q=100%", at("/?q=100%"), at("/?q=100%25")},
        {"/x#a#b", at("/x#a#b"), at("/x#a%23b")},
        {"/?q={x}", at("/?q={x}"), at("/?q=%7Bx%7D")},
        {"/Köln", at("/K%C3%B6ln"), at("/K%C3%B6ln")},
        {"/a b", at("/a%20b"), at("/a%20b")},
        {"/wiki/A%7CB", at("/wiki/A%7CB"), at("/wiki/A%7CB")},
        // A page without a declared encoding writes its query in windows-1252.
        {"/?q=ä", at("/?q=%E4"), at("/?q=%E4")},
        {"/x?s=<t>&u=`^", at("/x?s=%3Ct%3E&u=`^"), at("/x?s=%3Ct%3E&u=%60%5E")},
        // Typed: a host and a path in Unicode, characters the strict syntax refuses.
        {"typed:bücher.localhost:" + port + "/Köln", "http://xn--bcher-kva.localhost:" + port + "/K%C3%B6ln",
         "http://xn--bcher-kva.localhost:" + port + "/K%C3%B6ln"},
        {"typed:127.0.0.1:" + port + "/wiki/A|B?q={x}", at("/wiki/A%7CB?q=%7Bx%7D"),
         at("/wiki/A%7CB?q=%7Bx%7D")},
    };
    TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    auto settledOn = [&](BrowserTab& tab, const std::string& address) {
        return test::runMainLoopUntil([&] {
            return tab.url.get() && tab.url.get()->absoluteString() == address && !tab.loading &&
                   !tab.currentNavigation.requestedURL && tab.progress == 1.0 && tab.title.get() == "page";
        });
    };
    // One tab goes through the table; each saved record is restored in a tab of its own.
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        if (c.written.starts_with("typed:")) {
            auto url = resolveAddressInput(c.written.substr(6), SearchEngine::google, std::nullopt, domains);
            ASSERT_TRUE(url);
            tab->load(*url);
        } else {
            tab->existingWebView()->evaluateScript("location.href = '" + c.written + "'", ScriptWorld::page,
                                                   nullptr);
        }
        ASSERT_TRUE(settledOn(*tab, c.browser))
            << (tab->url.get() ? tab->url.get()->absoluteString() : "none");
        EXPECT_EQ(tab->existingWebView()->address(), c.engine);
        NavigationAction action;
        action.address = c.engine;
        EXPECT_EQ(decideNavigation(action, NavigationContext{}).policy, NavigationPolicy::allow);
        EXPECT_EQ(host.saved[tab->id].address, c.browser);
        EXPECT_EQ(host.profiles[profileID].history.front().address, c.browser);

        auto restored = BrowserTab::make(host.saved[tab->id], profileID, host, clock, queue);
        host.members.insert(restored.get());
        restored->activate();
        ASSERT_TRUE(settledOn(*restored, c.browser));
        host.members.erase(restored.get());
    }
}

TEST_F(BrowserTabWebTest, AResponseThatBecomesADownloadLeavesTheTabOnTheViewsPage) {
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    std::string one = server.url("/one");
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"a link of the page",
         [&] { tab->existingWebView()->evaluateScript("location.href = '/file'", ScriptWorld::page, nullptr); }},
        {"an address the user typed", [&] { tab->load(*Url::parse(server.url("/file"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int before = fileRequests;
        c.start();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return fileRequests > before; }));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return !tab->loading && tab->url.get() && tab->url.get()->absoluteString() == one; }, 30))
            << (tab->url.get() ? tab->url.get()->absoluteString() : "none") << " view "
            << tab->existingWebView()->address();
        EXPECT_EQ(tab->existingWebView()->address(), one);
        EXPECT_EQ(host.saved[tab->id].address, one);
        EXPECT_FALSE(tab->navigationError.get());
        // The tab goes on following the view.
        tab->existingWebView()->evaluateScript("history.pushState(null, '', '/one?moved')", ScriptWorld::page,
                                               nullptr);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return tab->url.get() && tab->url.get()->absoluteString() == server.url("/one?moved"); }, 30));
        tab->existingWebView()->evaluateScript("history.replaceState(null, '', '/one')", ScriptWorld::page,
                                               nullptr);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return tab->url.get() && tab->url.get()->absoluteString() == one; }, 30));
    }
}

TEST_F(BrowserTabWebTest, AFramesRequestForTheAddressTheTabLoadsLendsTheTabNothing) {
    // With links opening in the tab group, a link click would go to a new tab.
    host.prefs.linkTabGroups = true;
    auto tab = makeTab();
    auto* page = static_cast<WebKitPage*>(tab->webView());
    show(*tab);
    tab->load(*Url::parse(server.url("/top")));
    ASSERT_TRUE(waitUntilSettled(*tab, "top"));
    if (test::frameLoadFailed(*page)) {
        std::fprintf(stderr, "WebKit failed the frame; opening the page again\n");
        test::restartWebProcess(*tab);
        tab->reload();
        ASSERT_TRUE(waitUntilSettled(*tab, "top"));
    }
    // The top page goes to an address by script; while the server holds its answer, the frame's
    // link is clicked to the same address.
    std::string held = test::otherSite(server, "/held");
    page->evaluateScript("location.href = '" + held + "'", ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        std::lock_guard lock(heldMutex);
        return heldRequests == 1;
    }));
    page->evaluateScript("const frame = document.getElementById('frame').contentWindow;"
                         "frame.postMessage('click " + held + "', '*')",
                         ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return (tab->title.get() == "held" && !tab->loading) || !host.openedLinks.empty(); }, 60))
        << tab->title.get();
    EXPECT_TRUE(host.openedLinks.empty()) << "the frame's link click went to a new tab";
    ASSERT_TRUE(waitUntilSettled(*tab, "held")) << tab->title.get();
    EXPECT_EQ(tab->url.get()->absoluteString(), held);
    EXPECT_EQ(host.saved[tab->id].address, held);
}

namespace {

// Takes the downloads as the application's list would, and stops each so nothing is saved.
struct RecordingDownloads final : DownloadRequests {
    void registerDownload(DownloadRequest request) override {
        address = request.download->originalAddress().value_or("");
        request.download->cancel(false, {});
        requests.push_back(std::move(request));
    }
    std::vector<DownloadRequest> requests;
    // The address of the last one.
    std::string address;
};

}  // namespace

TEST_F(BrowserTabWebTest, AttachmentsAndTypesNobodyShowsBecomeDownloadsWithTheirClick) {
    // Its own server: the fixture's answers every other address with a page.
    test::LoopbackServer files;
    files.server.Get("/attachment", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "ATTACHMENT; filename=\"notes.txt\"");
        res.set_content("notes", "text/plain");
    });
    files.server.Get("/unshowable", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("data", "Application/X-Mirl-Archive");
    });
    files.server.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment");
        res.set_redirect(server.url("/two"));
    });
    files.server.Get("/framed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>framed</title></head><body>"
                        "<iframe id=frame src=\"/unshowable\"></iframe></body></html>",
                        "text/html");
    });
    files.start();
    RecordingDownloads downloads;
    host.downloads = &downloads;
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    auto* page = static_cast<WebKitPage*>(tab->webView());

    struct Case {
        const char* path;
        const char* mimeType;
        // Seconds from the press to the download.
        std::chrono::seconds pressAge;
        bool clickOrigin;
    };
    using namespace std::chrono_literals;
    const Case cases[] = {
        {"/attachment", "text/plain", 0s, true},
        {"/unshowable", "application/x-mirl-archive", 9s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::size_t before = downloads.requests.size();
        auto downloaded = [&] { return downloads.requests.size() > before; };
        for (int attempt = 0; attempt < 3 && !downloaded(); ++attempt) {
            TabDownloads::of(*tab)->clickOrigin = DownloadClickOrigin{12, 34, clock.monotonic() - c.pressAge};
            tab->load(*Url::parse(files.url(c.path)));
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] { return downloaded() || (tab->navigationError.get() && !tab->loading); }));
            // WebKit now and then fails a load internally on a busy machine: load it again on a new
            // web process, as its user would.
            if (!downloaded()) test::restartWebProcess(*tab);
        }
        ASSERT_TRUE(downloaded());
        const auto& request = downloads.requests.back();
        EXPECT_EQ(downloads.address, files.url(c.path));
        EXPECT_EQ(request.profileID, profileID);
        EXPECT_EQ(request.ownerWindowID, host.windowID());
        EXPECT_EQ(request.sourceWebView.lock().get(), page);
        EXPECT_EQ(request.clickOrigin.has_value(), c.clickOrigin);
        if (c.clickOrigin) {
            EXPECT_EQ(request.clickOrigin->screenX, 12);
        }
        EXPECT_EQ(tab->documentMIMEType, c.mimeType);
        // The page stays as it was, and the tab keeps the press for the next download.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading; }));
        EXPECT_EQ(page->title(), "one");
        EXPECT_EQ(page->address(), server.url("/one"));
        EXPECT_TRUE(TabDownloads::of(*tab)->clickOrigin);
    }

    // A redirect that says attachment is followed, and a frame's unshowable response is dropped.
    std::size_t before = downloads.requests.size();
    tab->load(*Url::parse(files.url("/redirect")));
    ASSERT_TRUE(waitUntilSettled(*tab, "two"));
    EXPECT_EQ(tab->documentMIMEType, "text/html");
    tab->load(*Url::parse(files.url("/framed")));
    ASSERT_TRUE(waitUntilSettled(*tab, "framed"));
    std::optional<ScriptResult> frame;
    page->evaluateScript("document.getElementById('frame').contentDocument.body.textContent", ScriptWorld::page,
                         [&](const ScriptResult& result) { frame = result; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return frame.has_value(); }));
    EXPECT_NE(frame->value, JsonValue("data"));
    EXPECT_EQ(downloads.requests.size(), before);

    // A download the page's menu starts goes the same way.
    // The returned reference is the caller's; the engine keeps its own while the download runs.
    g_object_unref(webkit_web_view_download_uri(page->view(), files.url("/attachment").c_str()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return downloads.requests.size() > before; }));
    EXPECT_EQ(downloads.address, files.url("/attachment"));
}

TEST_F(BrowserTabWebTest, TheDownloadListFollowsAPagesDownloadUntilItsFileIsSaved) {
    ThreadBackgroundQueue background;
    DownloadManager manager(queue, clock, background);
    test::FakeDownloadHost downloadHost;
    downloadHost.profiles[profileID] = false;
    downloadHost.asks = false;
    auto window = std::make_shared<test::FakeDownloadWindow>(queue, profileID);
    window->id = host.windowID();
    downloadHost.windows.push_back(window);
    manager.host = &downloadHost;
    manager.setup(folder / "mirl");
    // The click is the item's until its flight takes it, once the destination is known.
    std::optional<DownloadClickOrigin> askedWith;
    manager.destinationChooser = [&](DownloadItem& item, auto answer) {
        askedWith = item.clickOrigin;
        answer(folder / "notes.txt");
    };
    host.downloads = &manager;
    auto tab = makeTab();
    loadAndWait(*tab, "/one");
    TabDownloads::of(*tab)->clickOrigin = DownloadClickOrigin{5, 6, clock.monotonic()};
    tab->load(*Url::parse(server.url("/file")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !manager.items().empty(); }));
    auto item = manager.items().front();
    EXPECT_EQ(item->sourceURL, std::optional<std::string>(server.url("/file")));
    EXPECT_EQ(item->windowID, host.windowID());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return askedWith.has_value() || item->error.has_value(); }));
    EXPECT_EQ(askedWith, TabDownloads::of(*tab)->clickOrigin);

    // The transfer is written in the program's folder and moved where the user chose.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return item->finished || item->error.has_value(); }));
    ASSERT_FALSE(item->error) << *item->error;
    EXPECT_EQ(item->fraction, 1);
    EXPECT_FALSE(item->isActive());
    EXPECT_EQ(item->name, "notes.txt");
    EXPECT_EQ(item->destination, folder / "notes.txt");
    std::ifstream saved(folder / "notes.txt");
    std::stringstream content;
    content << saved.rdbuf();
    EXPECT_EQ(content.str(), "notes");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "mirl" / "Transfers"));
    host.downloads = nullptr;
}

namespace {

// A page with a looping tone, and a frame of the same site with its own.
constexpr const char* mediaPage = R"(<html><head><title>tones</title></head><body>
<audio id="tone" src="/tone.wav" loop></audio>
<iframe id="inner" src="/inner"></iframe></body></html>)";
constexpr const char* innerPage = R"(<html><head><title>inner</title></head><body>
<audio id="tone" src="/tone.wav" loop aria-label="inner tone"></audio></body></html>)";

// The page's answer to `script` (an expression), run in the page's own world.
std::string pageText(BrowserTab& tab, const std::string& script) {
    std::optional<std::string> answer;
    tab.existingWebView()->evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& result) {
        answer = result.value && result.value->isString() ? result.value->asString() : "";
    });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
    return answer.value_or("");
}

// The tab's media source titled `title`, once `holds` is true of it.
std::optional<MediaSource> sourceWhen(BrowserTab& tab, const std::string& title,
                                      const std::function<bool(const MediaSource&)>& holds,
                                      double limitSeconds = 180) {
    std::optional<MediaSource> found;
    test::runMainLoopUntil(
        [&] {
            for (const auto& source : tab.mediaSources.media.get())
                if (source.title == title && holds(source)) found = source;
            return found.has_value();
        },
        limitSeconds);
    return found;
}

// Media pages on a server of their own (the fixture's answers every other address with a page),
// with a tone of `seconds` at "/tone.wav".
void serveMedia(test::LoopbackServer& media, const std::map<std::string, std::string>& pages, double seconds) {
    for (const auto& [path, html] : pages)
        media.server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html");
        });
    media.server.Get("/tone.wav", [wave = test::toneWave(seconds)](const httplib::Request&, httplib::Response& res) {
        res.set_content(wave, "audio/wav");
    });
    media.start();
}

bool playing(const MediaSource& s) { return !s.paused; }
bool pausedSource(const MediaSource& s) { return s.paused; }

}  // namespace

TEST_F(BrowserTabWebTest, PlayingMediaReachesTheTabAndTheTabsControlsReachTheRightElement) {
    test::LoopbackServer media;
    serveMedia(media, {{"/tones", mediaPage}, {"/inner", innerPage}}, 2);
    auto tab = makeTab();
    show(*tab);
    std::optional<MediaSource> top, framed;
    // On a loaded machine WebKit now and then fails a page's load internally; the page is then
    // opened again on a new web process, as its user would reload it.
    for (int attempt = 0; attempt < 2 && !(top && framed); ++attempt) {
        if (attempt > 0) test::restartWebProcess(*tab);
        tab->load(*Url::parse(media.url("/tones")));
        ASSERT_TRUE(test::waitForPage(*tab, "tones"));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return pageText(*tab, "String(inner.contentDocument?.readyState)") == "complete"; }));
        // Nothing has played yet: a paused element at its start is not worth showing.
        EXPECT_TRUE(tab->mediaSources.media.get().empty());

        // The user starts both tones (the engine counts its script as the user's doing).
        if (pageText(*tab,
                     "tone.play().then(() => {}, () => {}); inner.contentDocument.getElementById('tone')"
                     ".play().then(() => {}, () => {}); 'asked'") != "asked")
            continue;
        // A first try that has heard nothing in a minute has met the engine's fault.
        const double limit = attempt == 0 ? 60 : 180;
        top = sourceWhen(*tab, "tones", playing, limit);
        if (top) framed = sourceWhen(*tab, "inner tone", playing, limit);
    }
    ASSERT_TRUE(top && framed) << "the page's playing media never reached the tab";
    EXPECT_EQ(top->elementID, "1");
    EXPECT_EQ(top->id, top->frameID + ":1");
    EXPECT_NE(top->frameID, framed->frameID);
    EXPECT_NE(top->frame, framed->frame);
    EXPECT_EQ(top->artist, "127.0.0.1");
    EXPECT_FALSE(top->muted);
    EXPECT_NEAR(top->duration, 2, 0.1);
    EXPECT_EQ(tab->mediaSources.visibleMedia().size(), 2u);
    EXPECT_TRUE(tab->mediaSources.playsAudio());

    // Pausing from the tab pauses the framed element only, and its report says so.
    tab->controlMedia(*framed, "toggle", 0);
    ASSERT_TRUE(sourceWhen(*tab, "inner tone", pausedSource));
    EXPECT_EQ(pageText(*tab, "String(inner.contentDocument.getElementById('tone').paused)"), "true");
    EXPECT_EQ(pageText(*tab, "String(tone.paused)"), "false");
    ASSERT_TRUE(sourceWhen(*tab, "tones", playing));

    // Muting from the tab.
    tab->controlMedia(*top, "mute", 0);
    ASSERT_TRUE(sourceWhen(*tab, "tones", [](const MediaSource& s) { return s.muted && !s.paused; }));
    EXPECT_EQ(pageText(*tab, "String(tone.muted)"), "true");

    // A value that is no number sends nothing to the page.
    tab->controlMedia(*top, "toggle", std::nan(""));
    // Playing again from the tab unmutes what it plays.
    tab->controlMedia(*framed, "toggle", 0);
    ASSERT_TRUE(sourceWhen(*tab, "inner tone", [](const MediaSource& s) { return !s.paused && !s.muted; }));
    EXPECT_EQ(pageText(*tab, "String(inner.contentDocument.getElementById('tone').paused)"), "false");
    EXPECT_EQ(pageText(*tab, "String(tone.paused)"), "false");

    // A source the tab no longer lists is not controlled: a new page drops the list.
    auto stale = *top;
    tab->load(*Url::parse(media.url("/inner")));
    ASSERT_TRUE(test::waitForPage(*tab, "inner"));
    EXPECT_TRUE(tab->mediaSources.media.get().empty());
    tab->controlMedia(stale, "toggle", 0);
    EXPECT_EQ(pageText(*tab, "String(document.getElementById('tone').paused)"), "true");
}

namespace {

// A muted looping video (a background), two players of one address, and one of another.
constexpr const char* playersPage = R"(<html><head><title>players</title></head><body>
<video id="background" src="/tone.wav" muted loop></video>
<audio id="first" src="/tone.wav" loop></audio>
<audio id="second" src="/tone.wav" loop></audio>
<audio id="third" src="/tone.wav?third" loop aria-label="third"></audio></body></html>)";

}  // namespace

// The media script shows what is worth showing: no background video, one entry for two players of
// one address. The volume chosen in the browser unmutes, stays within 0 to 1, and is what the
// frame's next player plays at.
TEST_F(BrowserTabWebTest, TheMediaScriptListsWhatIsWorthShowingAndKeepsTheChosenVolume) {
    test::LoopbackServer media;
    serveMedia(media, {{"/players", playersPage}}, 4);
    auto tab = makeTab();
    tab->load(*Url::parse(media.url("/players")));
    show(*tab);
    ASSERT_TRUE(test::waitForPage(*tab, "players"));
    int reports = 0;
    auto counting = tab->mediaSources.media.changed().connect([&] { ++reports; });
    EXPECT_EQ(pageText(*tab, "for (const e of [background, first, second]) e.play().then(() => {}, () => {}); 'asked'"),
              "asked");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return pageText(*tab, "String(!background.paused && !first.paused && !second.paused)") == "true"; }));
    // Positions move, so each report of the playing page is published; the second one after all
    // three play has seen them all.
    reports = 0;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reports >= 2; }));
    auto listed = tab->mediaSources.media.get();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].elementID, "2");
    EXPECT_EQ(listed[0].title, "players");
    auto first = listed[0];

    tab->controlMedia(first, "mute", 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageText(*tab, "String(first.muted)") == "true"; }));
    tab->controlMedia(first, "volume", 1.5);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageText(*tab, "String(first.muted)") == "false"; }));
    EXPECT_EQ(pageText(*tab, "String(first.volume)"), "1");

    // The third player is listed once it has played; paused, it stays listed.
    pageText(*tab, "third.play().then(() => {}, () => {}); ''");
    ASSERT_TRUE(sourceWhen(*tab, "third", playing));
    pageText(*tab, "third.pause(); ''");
    auto third = sourceWhen(*tab, "third", pausedSource);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->elementID, "4");
    tab->controlMedia(first, "volume", 0.4);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageText(*tab, "String(Math.round(first.volume * 100))") == "40"; }));
    tab->controlMedia(*third, "toggle", 0);
    ASSERT_TRUE(sourceWhen(*tab, "third", playing));
    EXPECT_EQ(pageText(*tab, "String(Math.round(third.volume * 100))"), "40");

    // With a media session title the frame's players are one entry, named as the session says,
    // with the secure artwork nearest 128 pixels among those of at least 96.
    ASSERT_EQ(pageText(*tab, "typeof navigator.mediaSession + ' ' + typeof MediaMetadata"), "object function");
    pageText(*tab, "navigator.mediaSession.metadata = new MediaMetadata({title: 'session', artist: 'band', artwork: ["
                   "{src: 'https://a.test/big.png', sizes: '512x512'}, {src: 'https://a.test/small.png', sizes: '96x96'},"
                   "{src: 'http://a.test/plain.png', sizes: '128x128'}]}); ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const auto& now = tab->mediaSources.media.get();
        return now.size() == 1 && now[0].title == "session";
    }));
    auto session = tab->mediaSources.media.get()[0];
    EXPECT_EQ(session.artist, "band");
    ASSERT_TRUE(session.artworkURL);
    EXPECT_EQ(session.artworkURL->absoluteString(), "https://a.test/small.png");
    counting.disconnect();
}
