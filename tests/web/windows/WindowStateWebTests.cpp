#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualBackgroundQueue.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryUserDefaults.h"
#include "core/base/Desktop.h"
#include "core/search/TopLevelDomains.h"
#include "support/TempDir.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

using namespace mirl;

// A window state whose tabs have real web views on the profiles' own data stores, loading
// pages from a loopback server.
class WindowStateWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    WindowStateWebTest()
        : stores(folder / "data" / "mirl", folder / "cache"),
          app(BrowserEnvironment{queue, clock, background, keychain, defaults, stores, pages, domains, desktop,
                                 AppPaths(folder / "data", folder / "cache", folder / "config")}) {
        app.onboardingVisible = false;
        profileID = app.profiles.get()[0].id;
    }

    void SetUp() override {
        for (const char* name : {"one", "two"}) {
            std::string title = name;
            server.server.Get("/" + title, [title](const httplib::Request&, httplib::Response& res) {
                res.set_header("Set-Cookie", title + "=1; Max-Age=600; Path=/");
                res.set_content("<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                                "text/html");
            });
        }
        server.start();
        gtkWindow = gtk_window_new();
        gtk_window_present(GTK_WINDOW(gtkWindow));
        window = app.openWindow(profileID, std::nullopt, false);
        window->restoreProfileTabs(profileID);
    }

    void TearDown() override {
        window->windowWillClose();
        gtk_window_destroy(GTK_WINDOW(gtkWindow));
    }

    // Shows the selected tab's page in the window, as the page area would.
    void showSelected() {
        auto tab = window->selectedTab();
        ASSERT_TRUE(tab && tab->webView());
        gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage*>(tab->webView())->widget());
    }

    bool waitForTitle(BrowserTab& tab, const std::string& title) {
        return test::runMainLoopUntil([&] { return tab.title.get() == title && !tab.loading.get(); });
    }

    test::TempDir folder;
    GLibMainQueue queue;
    SystemClock clock;
    test::ManualBackgroundQueue background;
    test::MemoryKeychain keychain;
    test::MemoryUserDefaults defaults;
    WebKitDataStores stores;
    WebKitPageFactory pages;
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    Desktop desktop;
    BrowserApplication app;
    Uuid profileID;
    test::LoopbackServer server;
    GtkWidget* gtkWindow = nullptr;
    std::shared_ptr<BrowserWindowState> window;
};

TEST_F(WindowStateWebTest, AReopenedTabComesBackWithItsHistory) {
    auto tab = window->openTab(Url::parse(server.url("/one")), profileID, false, nullptr, true);
    showSelected();
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    tab->load(*Url::parse(server.url("/two")));
    ASSERT_TRUE(waitForTitle(*tab, "two"));

    // Both pages entered the profile's history, newest first, and the workspace follows the tab.
    const auto& history = app.profile(profileID)->history;
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0].address, server.url("/two"));
    EXPECT_EQ(history[1].address, server.url("/one"));
    EXPECT_EQ(window->workspaces[profileID].tabs.front().address, server.url("/two"));

    window->closeTab(*tab);
    ASSERT_EQ(window->closedTabs[profileID].size(), 1u);
    EXPECT_TRUE(window->closedTabs[profileID][0].interactionState);

    window->reopenLastClosedTab();
    auto reopened = window->selectedTab();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->id, tab->id);
    showSelected();
    ASSERT_TRUE(waitForTitle(*reopened, "two"));
    EXPECT_EQ(reopened->url.get()->absoluteString(), server.url("/two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reopened->canGoBack.get(); }));
}

TEST_F(WindowStateWebTest, ATabsPageKeepsItsCookiesInItsProfilesStore) {
    auto tab = window->openTab(Url::parse(server.url("/one")), profileID, false, nullptr, true);
    showSelected();
    ASSERT_TRUE(waitForTitle(*tab, "one"));
    auto* runtime = app.runtime(profileID);
    EXPECT_EQ(runtime->dataStore(), stores.persistentStore(profileID));
    EXPECT_TRUE(std::filesystem::exists(stores.dataFolder(profileID) / "cookies.sqlite"));
}
