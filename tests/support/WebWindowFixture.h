#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/windows/BrowserWindowState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "support/LoopbackServer.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// A window state whose tabs have real web views on the profiles' own data stores, loading
// pages from a loopback server.
class WebWindowTest : public WebApplicationTest<> {
protected:
    using WebApplicationTest<>::WebApplicationTest;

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
        return waitForPage(tab, title);
    }

    LoopbackServer server;
    GtkWidget* gtkWindow = nullptr;
    std::shared_ptr<BrowserWindowState> window;
};

}  // namespace mirl::test
