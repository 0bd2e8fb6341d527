#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Desktop.h"
#include "core/sites/SiteFixtures.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/IconButton.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

Gtk::Widget* namedWidget(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = namedWidget(*child, name)) return found;
    return nullptr;
}

// Pixels of what a widget draws that are plainly the blue of the served icon: nothing else in
// the sidebar is drawn in it.
int iconBluePixels(Gtk::Widget& widget) {
    auto pixels = test::widgetPixels(widget.gobj());
    int count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            auto [red, green, blue, alpha] = pixels.at(x, y);
            if (blue > 180 && green < 60 && red < 60 && alpha > 200) ++count;
        }
    return count;
}

// Icons are decoded and stored off the main thread, so background jobs run on threads here.
class TabRowSiteIconTest : public test::WebApplicationTest<ThreadBackgroundQueue> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        server.server.Get("/declared", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>declared</title><link rel=\"icon\" href=\"/icons/site.png\">"
                            "</head><body>a page with its own icon</body></html>",
                            "text/html");
        });
        server.server.Get("/icons/site.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(test::fixture("blue.png"), "image/png");
        });
        server.server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>plain</title></head><body>no icon</body></html>", "text/html");
        });
        server.start();
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->present();
    }

    void TearDown() override {
        // Deleting the window destroys it, as the program's windows go.
        window.reset();
        state->windowWillClose();
    }

    TabListView& list() {
        auto* dock = dynamic_cast<SidebarDock*>(namedWidget(*window, "mirl-sidebar-dock"));
        EXPECT_TRUE(dock);
        return dock->sidebar().tabList();
    }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
};

TEST_F(TabRowSiteIconTest, APageThatDeclaresAnIconShowsItInItsRow) {
    auto plain = state->openTab(Url::parse(server.url("/plain")), profileID, false, nullptr, true);
    ASSERT_TRUE(test::waitForPage(*plain, "plain"));
    auto declared = state->openTab(Url::parse(server.url("/declared")), profileID, false, nullptr, true);
    ASSERT_TRUE(test::waitForPage(*declared, "declared"));

    // The real page answers the browser's query for its icon links; the icon comes over HTTP.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return TabFavicons::iconOf(*declared) != nullptr; }, 120));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* row = list().rowOf(declared->id);
            return row && iconBluePixels(*row) >= 64;
        },
        60));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "tab-row-site-icon");

    // A page that declares none keeps the placeholder.
    auto* plainRow = list().rowOf(plain->id);
    ASSERT_TRUE(plainRow);
    EXPECT_FALSE(TabFavicons::iconOf(*plain));
    EXPECT_EQ(iconBluePixels(*plainRow), 0);

    // The icon takes the placeholder's place: both titles start at the same point.
    auto titleStart = [](TabRow& row) {
        double x = -1, y = -1;
        gtk_widget_translate_coordinates(GTK_WIDGET(const_cast<GtkLabel*>(row.titleLabel().gobj())),
                                         GTK_WIDGET(row.gobj()), 0, 0, &x, &y);
        return x;
    };
    auto* declaredRow = list().rowOf(declared->id);
    ASSERT_TRUE(declaredRow);
    EXPECT_EQ(titleStart(*declaredRow), titleStart(*plainRow));
}

template <typename View>
void collect(Gtk::Widget& root, std::vector<View*>& found) {
    if (auto* view = dynamic_cast<View*>(&root)) found.push_back(view);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collect(*child, found);
}

// A tab row makes its icons, buttons and loading arc without being handed the user's defaults or
// the desktop: they follow the application's through the shared chrome settings.
TEST_F(TabRowSiteIconTest, ATabRowsControlsFollowTheApplicationsIconStyleAndMotion) {
    ChromeSettings::Scope settings(&defaults, &desktop);
    auto tab = state->openTab(Url::parse(server.url("/plain")), profileID, false, nullptr, true);
    TabRow* row = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (row = list().rowOf(tab->id)) != nullptr; }));
    std::vector<TarnveldIcon*> icons;
    std::vector<IconButton*> buttons;
    std::vector<ChromeLoadingIndicator*> arcs;
    collect(*row, icons);
    collect(*row, buttons);
    collect(*row, arcs);
    ASSERT_GE(buttons.size(), 2u);  // unpin and close
    ASSERT_EQ(arcs.size(), 1u);
    std::vector<TarnveldIcon*> glyphs;  // the ones the icon font draws
    for (auto* icon : icons)
        if (icon->showsGlyph()) glyphs.push_back(icon);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_TRUE(arcs[0]->animating());

    defaults.setString("mirl.iconStyle", "system");
    desktop.reduceMotion = true;
    desktop.reduceMotionChanged.emit();
    for (auto* icon : glyphs) EXPECT_FALSE(icon->showsGlyph()) << systemSymbolName(icon->icon());
    for (auto* button : buttons) EXPECT_TRUE(button->has_css_class("reduce-motion"));
    EXPECT_FALSE(arcs[0]->animating());

    defaults.setString("mirl.iconStyle", "mirl");
    desktop.reduceMotion = false;
    desktop.reduceMotionChanged.emit();
    for (auto* icon : glyphs) EXPECT_TRUE(icon->showsGlyph());
    for (auto* button : buttons) EXPECT_FALSE(button->has_css_class("reduce-motion"));
    EXPECT_TRUE(arcs[0]->animating());
}

}  // namespace
