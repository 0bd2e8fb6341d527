#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/ApplicationShell.h"
#include "gui/app/MenuTextMeasure.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/HeldTimersMainQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/WebApplication.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// The real shell over real web views that load pages from a loopback server; a test may take
// over the main queue's timers (`queue.holdTimers()`).
class ShellPageTest : public WebApplicationTest<ManualBackgroundQueue, SystemClock, HeldTimersMainQueue> {
protected:
    ShellPageTest() = default;
    explicit ShellPageTest(BrowserApplication::Options options) : WebApplicationTest(std::move(options)) {}
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        for (const auto& [path, body] : pages_)
            server.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html");
            });
        server.start();
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.pagetests.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, app);
        ApplicationShell::Options options;
        options.measure = pangoTextMeasure("DejaVu Sans");
        shell = std::make_unique<ApplicationShell>(gtkApp, app, *coordinator, std::move(options));
        shell->didFinishLaunching();
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !app.windows->empty() && coordinator->windowFor(state()); }));
    }

    void TearDown() override {
        shell.reset();
        coordinator.reset();
        runMainLoopUntil([] { return false; }, 0);
    }

    BrowserWindowState& state() { return *app.windows->front(); }
    MirlBrowserWindow& window() { return *coordinator->windowFor(state()); }

    // Opens `path` in a new selected tab once its title is `title`, in the active window, and
    // with `focus` the keyboard in the page.
    std::shared_ptr<BrowserTab> openPage(const std::string& path, const std::string& title,
                                         bool focus = false) {
        auto tab = state().openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(waitForPage(*tab, title));
        window().present();
        EXPECT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
        if (!focus) return tab;
        state().focusPage();
        EXPECT_TRUE(runMainLoopUntil([&] { return window().pageHasFocus(*tab->existingWebView()); }));
        return tab;
    }
    // Clicks the middle of the tab's page with the real pointer.
    void clickPage(BrowserTab& tab) {
        GtkWidget* view = static_cast<WebKitPage*>(tab.existingWebView().get())->widget();
        graphene_point_t middle{static_cast<float>(gtk_widget_get_width(view) / 2.0),
                                static_cast<float>(gtk_widget_get_height(view) / 2.0)};
        graphene_point_t inWindow{};
        ASSERT_TRUE(gtk_widget_compute_point(view, GTK_WIDGET(window().gobj()), &middle, &inWindow));
        XPointer::move(XPointer::at(window(), inWindow.x, inWindow.y));
        XPointer::settle();
        XPointer::button(true);
        XPointer::button(false);
        XPointer::settle();
    }
    // Runs a script in the page's own world and answers its value as text.
    std::string pageValue(BrowserTab& tab, const std::string& script) {
        std::optional<std::string> answer;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& result) {
            answer = result.value && result.value->isString() ? result.value->asString() : "";
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    }
    // With MIRL_SCREENSHOTS set to a folder, saves the screen there as `name`.png, for looking.
    void screenshotIfAsked(const std::string& name) { captureScreen(window(), name); }
    void changeSite(const std::function<void(SiteSettings&)>& change) {
        app.updateProfile(profileID, [&](Profile& profile) {
            if (!profile.siteSettings) profile.siteSettings.emplace();
            change((*profile.siteSettings)[siteKey()]);
        });
    }
    std::string siteKey() { return "http://127.0.0.1:" + std::to_string(server.port()); }

    // The pages the server serves, by path; set before `SetUp`.
    std::map<std::string, std::string> pages_;
    LoopbackServer server;
    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<GtkWindowCoordinator> coordinator;
    std::unique_ptr<ApplicationShell> shell;
};

}  // namespace mirl::test
