#include <gdk/gdkkeysyms.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <giomm/menu.h>
#include <gtkmm/popovermenu.h>

#include "core/omnibar/SuggestionEngine.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sites/FaviconService.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/TabExternalAppLinks.h"
#include "gui/omnibar/ExternalAppLinkDialog.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "platform/GioExternalApplications.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/RecordingApplications.h"
#include "support/ScreenCapture.h"
#include "support/FakeNativeWindow.h"
#include "support/FakeWindowCoordinator.h"
#include "support/EncodedPictures.h"
#include "support/FaultProxy.h"
#include "support/FramedSite.h"
#include "support/GlyphInk.h"
#include "support/KeyPress.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ViewChanges.h"
#include "support/WindowPicture.h"
#include "support/WebApplication.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

// After the toolkit: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

namespace {

// The folders GIO reads desktop files and default handlers from, made before GIO first looks.
test::TempDir& xdgHome() {
    static test::TempDir home;
    return home;
}

// Sends a key to the field as its key controller sees it.
bool pressKey(OmnibarTextField& field, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    return test::pressCaptureKey(GTK_WIDGET(field.entry().gobj()), keyval, state);
}

void type(OmnibarTextField& field, const std::string& text) {
    field.entry().set_text(text);
    field.entry().set_position(-1);
}

// A window showing the selected tab's real page with the address-bar overlay above it, as the
// window's root view will; pages come from a loopback server.
class OmnibarPanelTest : public test::WebApplicationTest<ThreadBackgroundQueue> {
protected:
    static void SetUpTestSuite() {
        auto& home = xdgHome();
        g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
        // The system's folders stay readable (the web engine and the MIME database need them);
        // the test's own folders come first.
        const char* system = g_getenv("XDG_DATA_DIRS");
        g_setenv("XDG_DATA_DIRS", ((home / "data").string() + ":" + (system ? system : "/usr/local/share:/usr/share")).c_str(), TRUE);
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    OmnibarPanelTest() : coordinator(app) {}

    void SetUp() override {
        server.server.Get("/tartan", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>tartan recipes</title></head><body><h1>tartan recipes</h1>"
                            "<p><a href='mailto:cook@example.com'>write to the cook</a></p></body></html>",
                            "text/html");
        });
        server.server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>plain</title></head><body>plain</body></html>", "text/html");
        });
        test::serveFramedSite(server);
        server.start();
        window = app.openWindow(profileID, std::nullopt, false);
        window->setNativeWindow(&native);
        window->restoreProfileTabs(profileID);
        gtkWindow.set_default_size(900, 600);
        gtkWindow.set_child(stack);
        overlay = std::make_unique<OmnibarOverlay>(*window, window->omnibar, &defaults);
        stack.add_overlay(*overlay);
        gtkWindow.present();
    }

    void TearDown() override {
        stack.remove_overlay(*overlay);
        overlay.reset();
        window->setNativeWindow(nullptr);
        window->windowWillClose();
        gtkWindow.destroy();
    }

    void showSelected() {
        auto tab = window->selectedTab();
        ASSERT_TRUE(tab && tab->webView());
        stack.set_child(*Glib::wrap(static_cast<WebKitPage*>(tab->webView())->widget()));
    }
    bool waitForTitle(BrowserTab& tab, const std::string& title) {
        return test::waitForPage(tab, title, 60);
    }
    // Visits the tartan page so that history knows it, then shows a plain page.
    std::shared_ptr<BrowserTab> visitTartan() {
        auto tab = window->openTab(Url::parse(server.url("/tartan")), profileID, false, nullptr, true);
        showSelected();
        EXPECT_TRUE(waitForTitle(*tab, "tartan recipes"));
        tab->load(*Url::parse(server.url("/plain")));
        EXPECT_TRUE(waitForTitle(*tab, "plain"));
        return tab;
    }
    OmnibarPanel& panel() { return overlay->panel(); }
    void screenshot(const std::string& name) {
        test::runMainLoopUntil([] { return false; }, 0.5);
        test::saveWindowPicture(GTK_WIDGET(gtkWindow.gobj()), name);
    }

    test::FakeWindowCoordinator coordinator;
    test::FakeNativeWindow native;
    test::LoopbackServer server;
    Gtk::Window gtkWindow;
    Gtk::Overlay stack;
    std::unique_ptr<OmnibarOverlay> overlay;
    std::shared_ptr<BrowserWindowState> window;
};

TEST_F(OmnibarPanelTest, AVisitedPagesTitleCompletesInlineAndReturnOpensIt) {
    auto tab = visitTartan();
    EXPECT_FALSE(overlay->get_visible());
    window->showOmnibar(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_visible() && panel().field().entry().has_focus(); }, 30));
    type(panel().field(), "tart");
    EXPECT_EQ(window->omnibar.editing.query.get(), "tart");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel().field().shownSuggestion().empty(); }, 60));
    EXPECT_FALSE(panel().rowViews().empty());
    screenshot("omnibar-completion");
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return));
    EXPECT_FALSE(window->omnibar.visible.get());
    ASSERT_TRUE(waitForTitle(*tab, "tartan recipes"));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/tartan"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !overlay->get_visible(); }, 10));
}

// The open card shows the window's profile, in the preferences' colours, and the address bar's
// state: those changes refresh it, and the page's load, a hovered link and the window's other
// parts don't.
TEST_F(OmnibarPanelTest, TheCardRefreshesForWhatItShowsAndForNothingElse) {
    auto tab = visitTartan();
    window->showOmnibar(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_visible() && panel().field().entry().has_focus(); }, 30));
    type(panel().field(), "tart");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !panel().field().shownSuggestion().empty() && !panel().updatePending(); }, 60));
    const std::vector<test::ViewChange> changes = {
        {"preferences", [&] {
             auto preferences = app.preferences();
             preferences.sidebarWidth += 1;
             app.setPreferences(preferences);
         }, true},
        {"profile", [&] { app.updateProfile(profileID, [](Profile& profile) { profile.emoji = "🦊"; }); }, true},
        {"progress", [&] { tab->progress = 0.5; }, false},
        {"hovered link", [&] { tab->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"window error", [&] { window->error = std::string("gone"); }, false},
        {"sidebar", [&] { window->sidebar.extensionsVisible = !window->sidebar.extensionsVisible.get(); }, false},
        {"window's change", [&] { window->objectWillChange.emit(); }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
        {"closed", [&] { window->omnibar.visible = false; }, true},
    };
    test::expectUpdatesFor(changes, [&] { return panel().updatePending(); });
}

TEST_F(OmnibarPanelTest, CtrlReturnSearchesElsewhereAndAltReturnOpensBehind) {
    auto tab = visitTartan();
    window->showOmnibar(false, "");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    type(panel().field(), "tartan weave");
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return, GDK_CONTROL_MASK));
    // No internet here: what counts is the address asked for.
    auto searched = window->selectedTab();
    ASSERT_TRUE(searched);
    ASSERT_TRUE(searched->currentNavigation.requestedURL || searched->url.get());
    const auto address = searched->currentNavigation.requestedURL
                             ? searched->currentNavigation.requestedURL->absoluteString()
                             : searched->url.get()->absoluteString();
    EXPECT_EQ(address, "https://www.perplexity.ai/search?s=o&q=tartan%20weave");

    const auto before = window->tabs().size();
    const auto selected = window->selectedTab();
    window->showOmnibar(false, "");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    type(panel().field(), server.url("/plain"));
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return, GDK_ALT_MASK));
    EXPECT_EQ(window->tabs().size(), before + 1);
    EXPECT_EQ(window->selectedTab(), selected);
    bool openedBehind = false;
    for (const auto& each : window->tabs())
        if (each != selected && each->url.get() && each->url.get()->absoluteString() == server.url("/plain"))
            openedBehind = true;
    EXPECT_TRUE(openedBehind);
    (void)tab;
}

// An address typed with its scheme opens as typed whatever its host, by each road from the
// card: Return in the field, its row in the list, Alt+Return behind the page; none of it goes to
// the search engine. Every host but the loopback address is served through a loopback proxy,
// which sees every request the pages make, a tunnel to the search engine's host included.
TEST_F(OmnibarPanelTest, AnAddressTypedWithItsSchemeOpensWhateverItsHostAndIsNeverSearched) {
    test::LoopbackServer sites;
    sites.server.Get(".*", [](const httplib::Request& request, httplib::Response& res) {
        const std::string host = request.get_header_value("Host");
        res.set_content("<title>" + host + " page</title>" + host, "text/html");
    });
    sites.start();
    test::FaultProxy proxy(sites.port());
    auto tab = visitTartan();
    const char* ignored[] = {"127.0.0.1", "localhost", nullptr};
    const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.port());
    auto* settings = webkit_network_proxy_settings_new(proxyAddress.c_str(), ignored);
    webkit_network_session_set_proxy_settings(
        webkit_web_view_get_network_session(static_cast<WebKitPage*>(tab->webView())->view()),
        WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    const auto proxied = [&](const std::string& address) {
        for (const auto& request : proxy.requests())
            if (request.method == "GET" && request.path == address) return true;
        return false;
    };

    enum class Road { returnKey, listRow, altReturn };
    struct Case {
        Road road;
        const char* typed;
        const char* host;
    };
    const Case cases[] = {
        {Road::returnKey, "http://intranet.lan/x", "intranet.lan"},
        {Road::returnKey, "http://site.test/x", "site.test"},
        {Road::listRow, "http://intranet.lan/a.html", "intranet.lan"},
        {Road::listRow, "http://site.test/y", "site.test"},
        {Road::altReturn, "http://intranet.lan/behind", "intranet.lan"},
        {Road::altReturn, "http://site.test/behind", "site.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        window->showOmnibar(false, "");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
        type(panel().field(), c.typed);
        switch (c.road) {
            case Road::returnKey:
                ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return));
                ASSERT_TRUE(waitForTitle(*tab, std::string(c.host) + " page"));
                EXPECT_EQ(tab->url.get()->absoluteString(), c.typed);
                break;
            case Road::listRow: {
                Gtk::Widget* row = nullptr;
                ASSERT_TRUE(test::runMainLoopUntil(
                    [&] {
                        for (auto* view : panel().rowViews())
                            if (view->get_name() == "input" && view->get_mapped()) row = view;
                        return row && window->suggestionEngine().isCurrent(c.typed, profileID);
                    },
                    30));
                EXPECT_EQ(window->suggestionEngine().suggestions.get().front().detail, "go to site");
                gtk_widget_activate(row->gobj());
                ASSERT_TRUE(waitForTitle(*tab, std::string(c.host) + " page"));
                EXPECT_EQ(tab->url.get()->absoluteString(), c.typed);
                break;
            }
            case Road::altReturn:
                ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return, GDK_ALT_MASK));
                EXPECT_EQ(window->selectedTab(), tab);
                break;
        }
        ASSERT_TRUE(test::runMainLoopUntil([&] { return proxied(c.typed); }, 60));
    }
    for (const auto& request : proxy.requests()) {
        EXPECT_EQ(request.method, "GET") << request.head;
        EXPECT_EQ(request.head.find("google"), std::string::npos) << request.head;
    }
    for (const auto& each : window->tabs()) {
        const auto address =
            each->currentNavigation.requestedURL ? each->currentNavigation.requestedURL : each->url.get();
        if (address) {
            EXPECT_EQ(address->absoluteString().find("google"), std::string::npos);
        }
    }
}

TEST_F(OmnibarPanelTest, ThePaletteListsCommandsAndRunsThem) {
    visitTartan();
    window->showOmnibar(false, "> ");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().rowViews().size() == 6; }, 30));
    screenshot("omnibar-palette");
    type(panel().field(), ">duplicate");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const auto& rows = window->suggestionEngine().suggestions.get();
            return !rows.empty() && rows.front().title == "duplicate tab" &&
                   window->suggestionEngine().isCurrent(">duplicate", profileID);
        },
        30));
    const auto before = window->tabs().size();
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Return));
    EXPECT_EQ(window->tabs().size(), before + 1);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(window->omnibar.editing.query.get(), "");
}

// A keystroke shows its rows on the row views already there, each named by the row it shows,
// instead of making the list anew.
TEST_F(OmnibarPanelTest, AKeystrokeShowsItsRowsOnTheRowViewsAlreadyThere) {
    visitTartan();
    window->showOmnibar(false, "> ");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().rowViews().size() == 6; }, 30));
    const std::vector<Gtk::Widget*> before = panel().rowViews();
    const std::string firstBefore = window->suggestionEngine().suggestions.get().front().id;
    type(panel().field(), ">search");
    const auto shown = [&] {
        const auto& rows = window->suggestionEngine().suggestions.get();
        const auto& views = panel().rowViews();
        if (!window->suggestionEngine().isCurrent(">search", profileID) || rows.empty() ||
            rows.size() != views.size())
            return false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (views[i]->get_name().raw() != rows[i].id) return false;
        return true;
    };
    ASSERT_TRUE(test::runMainLoopUntil(shown, 30));
    EXPECT_NE(window->suggestionEngine().suggestions.get().front().id, firstBefore);
    const auto& after = panel().rowViews();
    ASSERT_LE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(OmnibarPanelTest, TypingTheAddressOfASiteNeverVisitedAsksItForNothing) {
    // A site with an icon and a home page, which no page of the browser has opened.
    test::LoopbackServer unvisited;
    std::atomic<int> requests{0};
    unvisited.server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        ++requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string picture = test::encodedPicture(16, 16);
    unvisited.server.Get("/favicon.ico", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/png");
    });
    unvisited.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><link rel=icon href=/favicon.ico></head></html>", "text/html");
    });
    unvisited.start();
    auto* icons = dynamic_cast<FaviconService*>(app.siteIcons());
    ASSERT_TRUE(icons);
    window->showOmnibar(false, "");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));

    const std::string address = unvisited.host();
    for (const std::string& typed : {address, address + "/", address + "/i", address + "/in"}) {
        SCOPED_TRACE(typed);
        type(panel().field(), typed);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                const auto& rows = window->suggestionEngine().suggestions.get();
                return window->suggestionEngine().isCurrent(typed, profileID) && !rows.empty() &&
                       rows.size() == panel().rowViews().size();
            },
            30));
        // A timer set now runs after those of the rows' icons, which were set when the rows
        // showed: by then every lookup a row makes has begun.
        bool rowTimersRan = false;
        auto after = Glib::signal_timeout().connect(
            [&] {
                rowTimersRan = true;
                return false;
            },
            60);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return rowTimersRan; }, 10));
        EXPECT_EQ(icons->pendingCount(), 0u) << "an icon is being fetched";
        EXPECT_EQ(requests.load(), 0);
        after.disconnect();
    }
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(OmnibarPanelTest, TheOpenPaletteFollowsATabClosedWithoutAKeystroke) {
    auto kept = visitTartan();
    auto closing = window->openTab(Url::parse(server.url("/plain")), profileID, false, nullptr, false);
    ASSERT_TRUE(closing);
    window->selectTab(*kept);
    window->showOmnibar(false, ">reopen");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    const auto offersReopen = [&] {
        const auto& rows = window->suggestionEngine().suggestions.get();
        return std::any_of(rows.begin(), rows.end(), [](const Suggestion& r) { return r.title == "reopen last closed tab"; });
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window->suggestionEngine().isCurrent(">reopen", profileID); }, 30));
    ASSERT_FALSE(offersReopen());
    window->closeTab(*closing);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return offersReopen() && !panel().rowViews().empty(); }, 30));
    EXPECT_EQ(window->omnibar.editing.query.get(), ">reopen");
}

TEST_F(OmnibarPanelTest, EscapeClosesTheBarAndKeepsTheText) {
    visitTartan();
    window->showOmnibar(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel().field().entry().has_focus(); }, 30));
    type(panel().field(), "@hi");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel().rowViews().empty(); }, 30));
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Tab));
    EXPECT_EQ(window->omnibar.editing.query.get(), "@history ");
    EXPECT_EQ(panel().field().text(), "@history ");
    ASSERT_TRUE(pressKey(panel().field(), GDK_KEY_Escape));
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_EQ(window->omnibar.editing.query.get(), "@history ");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !overlay->get_visible(); }, 10));
}

TEST_F(OmnibarPanelTest, AMailLinkAsksBeforeOpeningTheMailHandler) {
    // A test mail handler in the test's own XDG folders, made the default for mailto links.
    auto& home = xdgHome();
    const auto applications = home / "data" / "applications";
    std::filesystem::create_directories(applications);
    const auto marker = home / "opened.txt";
    {
        std::ofstream desktop(applications / "org.example.TestMail.desktop");
        desktop << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=sh -c 'echo \"$1\" > " << marker.string()
                << "' sh %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n";
    }
    GError* error = nullptr;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename((applications / "org.example.TestMail.desktop").c_str());
    ASSERT_TRUE(info);
    ASSERT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(info), "x-scheme-handler/mailto", &error))
        << (error ? error->message : "");
    g_object_unref(info);

    auto tab = visitTartan();
    GioExternalApplications desktopApps;
    auto found = desktopApps.applicationFor("mailto:cook@example.com");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "org.example.TestMail");
    EXPECT_EQ(found->name, "Test Mail");

    GtkWidget* shown = nullptr;
    TabExternalAppLinkWindow linkWindow(tab, [&](BrowserTab&, const ExternalAppLinkAlert& alert,
                                                 std::function<bool()> stillCurrent,
                                                 std::function<void(bool, bool)> answer) {
        showExternalAppLinkDialog(&gtkWindow, alert, std::move(stillCurrent), std::move(answer));
    });
    ExternalAppLinks links(desktopApps, linkWindow);
    links.decide({"mailto:cook@example.com", tab->url.get(), true, true});
    ASSERT_TRUE(links.pending());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
                auto* widget = GTK_WIDGET(g_list_model_get_item(toplevels, i));
                g_object_unref(widget);
                if (g_strcmp0(gtk_widget_get_name(widget), "external-app-link-dialog") == 0 &&
                    gtk_widget_get_mapped(widget))
                    shown = widget;
            }
            return shown != nullptr;
        },
        30));
    EXPECT_FALSE(std::filesystem::exists(marker));  // nothing opens before the answer
    // The site and application are listed now, with no choice yet.
    auto key = externalAppKey(*found);
    EXPECT_EQ(app.preferences().externalAppLinks->at(key).policy, ExternalAppLinkPolicy::inherit);
    screenshot("external-app-link");
    gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
    EXPECT_FALSE(links.pending());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::filesystem::exists(marker); }, 30));
}

TEST_F(OmnibarPanelTest, AMailLinkClickedInThePageAsksThroughTheWindow) {
    test::RecordingApplications recorder;
    std::vector<std::string> asked;
    app.externalApplications = &recorder;
    app.presentExternalAppLinkAlert = [&](BrowserWindowState& asking, const ExternalAppLinkAlert& alert,
                                          std::function<bool()> stillCurrent,
                                          std::function<void(bool, bool)> answer) {
        EXPECT_EQ(&asking, window.get());
        EXPECT_TRUE(stillCurrent());
        asked.push_back(alert.message);
        answer(true, false);
    };
    auto tab = window->openTab(Url::parse(server.url("/tartan")), profileID, false, nullptr, true);
    showSelected();
    ASSERT_TRUE(waitForTitle(*tab, "tartan recipes"));
    tab->webView()->evaluateScript("document.querySelector('a').click()", ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !recorder.opened.empty(); }, 30));
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"mailto:cook@example.com"});
    ASSERT_EQ(asked.size(), 1u);
    // The page itself stays where it was.
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/tartan"));
    app.externalApplications = nullptr;
    app.presentExternalAppLinkAlert = nullptr;
}

TEST_F(OmnibarPanelTest, AFrameOfAnotherSiteOpensAnAppOnlyForTheUserAndAsItself) {
    test::RecordingApplications recorder;
    std::vector<std::string> asked;
    app.externalApplications = &recorder;
    app.presentExternalAppLinkAlert = [&](BrowserWindowState&, const ExternalAppLinkAlert& alert,
                                          std::function<bool()>, std::function<void(bool, bool)> answer) {
        asked.push_back(alert.message);
        answer(true, false);
    };
    // The frame's own script clicks its mail link as it loads, then tells the top page.
    auto tab = window->openTab(Url::parse(server.url("/top?app")), profileID, false, nullptr, true);
    showSelected();
    if (!test::waitForPage(*tab, "top, app clicked", 20)) {
        // The top page finishes after its frame. WebKit now and then fails a frame's load, and its
        // user would reload the page; a frame that did load but is slow to say so is waited for.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get(); }, 60)) << tab->title.get();
        if (tab->title.get() != "top, app clicked" && test::frameLoadFailed(*tab->webView())) tab->reload();
        ASSERT_TRUE(waitForTitle(*tab, "top, app clicked")) << tab->title.get();
    }
    // The user clicks the top page's mail link: only that one asks, as the top page's site.
    tab->webView()->evaluateScript("document.getElementById('app').click()", ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !recorder.opened.empty(); }, 30));
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"mailto:top@example.com"});
    std::string port = std::to_string(server.port());
    EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1:" + port + " wants to open Recorder"});
    // The user has the frame open its own address: the frame's site asks, not the top page's.
    tab->webView()->evaluateScript("document.getElementById('frame').contentWindow.postMessage('open app', '*')",
                                   ScriptWorld::page, nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return recorder.opened.size() == 2; }, 30));
    EXPECT_EQ(recorder.opened[1], "mailto:frame@example.com");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "localhost:" + port + " wants to open Recorder");
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/top?app"));
    app.externalApplications = nullptr;
    app.presentExternalAppLinkAlert = nullptr;
}

// The rows and the close control take their hover from the real pointer through the hover
// tracker. The row under the pointer lights once the pointer moved since the last key; the light
// follows it from row to row and back on the same rows; a key puts it out until the pointer moves
// again; a menu up puts it out until it goes; rows made anew under a resting pointer light at the
// tracker's next sample.
TEST_F(OmnibarPanelTest, TheRowUnderThePointerAndTheCloseControlLightButNotUnderAMenu) {
    using Pointer = test::XPointer;
    Pointer::ignoreServerErrors();
    auto kept = visitTartan();
    auto closing = window->openTab(Url::parse(server.url("/plain")), profileID, false, nullptr, false);
    ASSERT_TRUE(closing);
    // Its title names it in the palette's "split with" row: a title arriving later would make
    // the rows anew under the test.
    ASSERT_TRUE(waitForTitle(*closing, "plain"));
    window->selectTab(*kept);
    Pointer::place(gtkWindow, 60, 60);
    window->showOmnibar(false, "> ");
    // The user points at rows once they show: while the bar is still clear, before its fade-in,
    // the toolkit hands the pointer's moves to the overlay, not to the rows under it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return gtkWindow.is_active() && panel().field().entry().has_focus() && panel().rowViews().size() == 6 &&
                   panel().rowViews().back()->get_width() > 0 && !overlay->fading() &&
                   overlay->get_opacity() > 0.99;
        },
        30));
    const std::vector<Gtk::Widget*> rows = panel().rowViews();
    auto lit = [&](Gtk::Widget* row) { return row->has_css_class("hovered"); };
    auto litRows = [&] {
        std::vector<Gtk::Widget*> out;
        for (auto* row : panel().rowViews())
            if (lit(row)) out.push_back(row);
        return out;
    };
    auto until = [](auto condition) { return test::runMainLoopUntil(condition, 5); };
    auto pointAt = [](Gtk::Widget& widget, double dx = 0) {
        auto [x, y] = Pointer::centreOf(widget);
        Pointer::move({x + static_cast<int>(dx), y});
        Pointer::settle();
    };
    // Off the card, over the page.
    Pointer::move(Pointer::at(stack, 20, stack.get_height() - 20.0));
    Pointer::settle();
    EXPECT_TRUE(until([&] { return litRows().empty(); }));

    using Rows = std::vector<Gtk::Widget*>;
    pointAt(*rows[2]);
    EXPECT_TRUE(until([&] { return litRows() == Rows{rows[2]}; }));
    pointAt(*rows[4]);
    EXPECT_TRUE(until([&] { return litRows() == Rows{rows[4]}; }));
    // Back to the row lit before: the rows were kept, and their tracking with them.
    pointAt(*rows[2]);
    EXPECT_TRUE(until([&] { return litRows() == Rows{rows[2]}; }));
    EXPECT_EQ(panel().rowViews(), rows);
    EXPECT_TRUE(panel().hoveredRow().has_value());

    // A key puts the light out; the resting pointer does not bring it back, a move does.
    Pointer::typeKey(XK_Right);
    Pointer::settle();
    EXPECT_TRUE(until([&] { return litRows().empty() && !panel().hoveredRow(); }));
    test::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(litRows().empty());
    pointAt(*rows[2], 3);
    EXPECT_TRUE(until([&] { return litRows() == Rows{rows[2]}; }));
    const int restingY = Pointer::centreOf(*rows[2]).second;

    // A menu up puts the row under the pointer out; once it went, the row lights again.
    auto model = Gio::Menu::create();
    model->append("one", "none.one");
    Gtk::PopoverMenu menu{model};
    menu.set_parent(panel().field());
    menu.popup();
    ASSERT_TRUE(until([&] { return menu.get_mapped(); }));
    EXPECT_TRUE(until([&] { return litRows().empty(); }));
    menu.popdown();
    ASSERT_TRUE(until([&] { return !menu.get_mapped(); }));
    EXPECT_TRUE(until([&] { return litRows() == Rows{rows[2]}; }));
    menu.unparent();
    ASSERT_TRUE(window->omnibar.visible.get());

    // Rows made anew without a key (a closed tab adds "reopen last closed tab") under the resting
    // pointer: the one under it lights.
    for (auto* row : rows) row->set_name("earlier-row");
    window->closeTab(*closing);
    ASSERT_TRUE(until([&] {
        return panel().rowViews().size() > 2 && panel().rowViews()[2]->get_name() != "earlier-row";
    }));
    EXPECT_TRUE(until([&] {
        auto shown = litRows();
        if (shown.size() != 1) return false;
        return std::abs(Pointer::centreOf(*shown.front()).second - restingY) < shown.front()->get_height() / 2;
    }));

    // The close control shows its glyph under the pointer, and "escape" again once it left.
    pointAt(panel().closeControl());
    EXPECT_TRUE(until([&] { return panel().closeHover() > 0.99; }));
    test::waitForFrames(gtkWindow, 2, 5);
    test::saveWidgetPicture(GTK_WIDGET(panel().gobj()), "omnibar-close-hovered");
    // A cross of solid strokes about as wide as the 10-point "escape" is high, not a faint dot.
    auto ink = test::glyphInk(panel().closeGlyph());
    EXPECT_GE(ink.width, 7);
    EXPECT_GE(ink.height, 7);
    EXPECT_LE(ink.width, 10);
    EXPECT_GE(ink.solid, 12);
    EXPECT_TRUE(until([&] { return litRows().empty(); }));
    Pointer::move(Pointer::at(stack, 20, stack.get_height() - 20.0));
    Pointer::settle();
    EXPECT_TRUE(until([&] { return panel().closeHover() < 0.01; }));
}

}  // namespace
