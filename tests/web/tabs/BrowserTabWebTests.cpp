#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationFailure.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/FakeTabHost.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitPage.h"

using namespace mirl;

// A tab on a real web view, loading pages from a loopback server.
class BrowserTabWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    BrowserTabWebTest() : stores(folder / "data", folder / "caches"), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    void SetUp() override {
        for (const char* name : {"one", "two", "three"}) {
            std::string title = name;
            server.server.Get("/" + title, [title](const httplib::Request&, httplib::Response& res) {
                res.set_content(
                    "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                    "text/html");
            });
        }
        server.start();
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
    }

    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    std::unique_ptr<BrowserTab> makeTab(std::optional<Uuid> profile = std::nullopt) {
        auto tab = std::make_unique<BrowserTab>(SavedTab{}, profile.value_or(profileID), host, clock, queue);
        host.members.insert(tab.get());
        return tab;
    }

    // Shows the tab's page in the window, as the page area would.
    void show(BrowserTab& tab) {
        auto* page = static_cast<WebKitPage*>(tab.webView());
        gtk_window_set_child(GTK_WINDOW(window), page->widget());
    }

    bool waitUntilSettled(BrowserTab& tab, const std::string& title) {
        return test::runMainLoopUntil([&] {
            return tab.title.get() == title && !tab.loading && !tab.requestedURL && tab.progress == 1.0;
        });
    }

    void loadAndWait(BrowserTab& tab, const std::string& path) {
        tab.load(*Url::parse(server.url(path)));
        show(tab);
        ASSERT_TRUE(waitUntilSettled(tab, path.substr(1))) << path << " title " << tab.title.get();
    }

    test::TempDir folder;
    SystemClock clock;
    GLibMainQueue queue;
    WebKitPageFactory factory;
    WebKitDataStores stores;
    test::FakeTabHost host;
    Uuid profileID;
    test::LoopbackServer server;
    GtkWidget* window = nullptr;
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
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->restoringFromSleep; }));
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
