#pragma once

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

namespace mirl::test {

// A window state whose tabs have real web views on the profiles' own data stores, loading
// pages from a loopback server.
class WebWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    WebWindowTest()
        : stores(folder / "data" / "mirl", folder / "cache"),
          app(BrowserEnvironment{queue, clock, background, keychain, defaults, stores, pages, domains, desktop,
                                 AppPaths(folder / "data", folder / "cache", folder / "config")}) {
        app.onboardingVisible = false;
        profileID = app.profiles.get()[0].id;
    }

    void SetUp() override {
        serve();
        server.start();
        gtkWindow = gtk_window_new();
        gtk_window_present(GTK_WINDOW(gtkWindow));
        window = app.openWindow(profileID, std::nullopt, false);
        window->restoreProfileTabs(profileID);
    }

    // The server's pages: "/one" and "/two", titled so, each setting a cookie of its name.
    virtual void serve() {
        for (const char* name : {"one", "two"}) {
            std::string title = name;
            server.server.Get("/" + title, [title](const httplib::Request&, httplib::Response& res) {
                res.set_header("Set-Cookie", title + "=1; Max-Age=600; Path=/");
                res.set_content("<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                                "text/html");
            });
        }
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
        return runMainLoopUntil([&] { return tab.title.get() == title && !tab.loading.get(); });
    }

    TempDir folder;
    GLibMainQueue queue;
    SystemClock clock;
    ManualBackgroundQueue background;
    MemoryKeychain keychain;
    MemoryUserDefaults defaults;
    WebKitDataStores stores;
    WebKitPageFactory pages;
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    Desktop desktop;
    BrowserApplication app;
    Uuid profileID;
    LoopbackServer server;
    GtkWidget* gtkWindow = nullptr;
    std::shared_ptr<BrowserWindowState> window;
};

}  // namespace mirl::test
