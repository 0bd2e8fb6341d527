/*
 * Checks the back and forward history menus against a real tab that has visited three loopback
 * sites, red, green and blue in that order. Setup serves each page with a solid-colour icon, loads
 * the sites one after another and waits for both title and cached icon, so every test starts on
 * blue with two pages behind it. The tests then open a menu from a button, compare its titles,
 * sample the drawn icons by pixel and navigate by key or row activation. Teardown has to close
 * open menus before the buttons are destroyed.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/sites/FaviconService.h"
#include "gui/tabs/BackForwardMenu.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/WebWindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

// A site of its own: a loopback server whose page has a title and an icon of one colour.
struct ColouredSite {
    // Used as page title and body text, so waiting for this title tells which site the tab has
    // reached.
    std::string name;
    std::array<int, 3> rgb;
    LoopbackServer server;
};

std::string solidPNG(const std::array<int, 3>& rgb) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    // The fill colour is packed as RGBA with full alpha: {214, 40, 40} becomes 0xd62828ff. The
    // casts come before the shifts because 214 << 24 does not fit a signed int.
    gdk_pixbuf_fill(pixbuf, (static_cast<guint32>(rgb[0]) << 24) | (static_cast<guint32>(rgb[1]) << 16) |
                                (static_cast<guint32>(rgb[2]) << 8) | 0xff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    // PNG data contains zero bytes, so the string is built from the reported size, not up to a
    // terminator.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Depth-first search that tests the widget itself before its children and returns the first match,
// or null when the subtree has none.
Gtk::Widget* findSiteIcon(Gtk::Widget& root) {
    if (root.has_css_class("mirl-site-icon")) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findSiteIcon(*child)) return found;
    return nullptr;
}

// A tab that visited three sites, each with its own icon, and the window's back and forward
// buttons over it.
class BackForwardMenuView : public WebWindowTest {
protected:
    static void SetUpTestSuite() {
        WebWindowTest::SetUpTestSuite();
        // Registers gtkmm's wrapper classes, so that widgets reached through the tree come back as
        // their C++ types; the dynamic_cast to Gtk::Popover in TearDown depends on that.
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override {
        WebWindowTest::SetUp();
        for (auto& site : sites) {
            const std::string page = "<html><head><title>" + site.name +
                                     "</title><link rel='icon' href='/icon.png'></head><body>" + site.name +
                                     "</body></html>";
            const std::string icon = solidPNG(site.rgb);
            // The handlers capture page and icon by value, since they answer requests long after
            // this loop iteration's locals are gone.
            site.server.server.Get("/", [page](const httplib::Request&, httplib::Response& res) {
                res.set_content(page, "text/html");
            });
            for (const char* path : {"/icon.png", "/favicon.ico"})
                site.server.server.Get(path, [icon](const httplib::Request&, httplib::Response& res) {
                    res.set_content(icon, "image/png");
                });
            site.server.start();
        }
        box.append(back);
        box.append(forward);
        box.set_margin(12);
        gtk_window_set_default_size(GTK_WINDOW(gtkWindow), 480, 360);
        gtk_window_set_child(GTK_WINDOW(gtkWindow), GTK_WIDGET(box.gobj()));
        tab = window->selectedTab();
        ASSERT_TRUE(tab);
        // The visiting order fixes the history that the tests expect: red is oldest, green is next
        // and blue is current.
        for (auto& site : sites) {
            const auto address = *Url::parse(site.server.url("/"));
            tab->load(address);
            ASSERT_TRUE(waitForTitle(*tab, site.name)) << site.name;
            // The icon reaches the favicon service's memory once fetched and decoded.
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    // Queued background work is run on each poll, so the icon can arrive while
                    // this loop waits.
                    background.runAll();
                    return app.favicons().cachedIcon(address, std::nullopt) != nullptr;
                },
                60))
                << site.name;
        }
        ASSERT_TRUE(runMainLoopUntil([this] { return back.get_mapped(); }));
        // As in a window, something has the focus that the menu gives back when it closes.
        back.grab_focus();
    }
    void TearDown() override {
        // An open menu closes and leaves its button before the button goes.
        for (auto* button : {&back, &forward})
            if (auto* menu = dynamic_cast<Gtk::Popover*>(button->get_last_child()); menu && menu != button->get_child())
                menu->popdown();
        // The label alone remains once a menu has been detached, hence the check that the first
        // child has no sibling.
        runMainLoopUntil([this] { return !back.get_first_child()->get_next_sibling() &&
                                         !forward.get_first_child()->get_next_sibling(); }, 30);
        // Takes the box out of the window while both still exist; the box and buttons are fixture
        // members and are destroyed only after TearDown.
        gtk_window_set_child(GTK_WINDOW(gtkWindow), nullptr);
        WebWindowTest::TearDown();
    }

    // Returns null when there is no menu to show. Otherwise it waits until the popover is mapped
    // and has a width, because the icon checks need a finished layout.
    BackForwardMenuPopover* open(Gtk::Button& button, bool backward) {
        auto* menu = showBackForwardMenu(button, *window, backward);
        if (menu) {
            EXPECT_TRUE(runMainLoopUntil([menu] { return menu->get_mapped() && menu->get_width() > 0; }, 30));
        }
        return menu;
    }
    std::vector<std::string> titles(const BackForwardMenuPopover& menu) {
        std::vector<std::string> out;
        for (const auto& destination : menu.destinations()) out.push_back(destination.title);
        return out;
    }
    // Each row shows its own site's icon: the middle of the row's picture has the site's colour.
    void expectSiteIcons(BackForwardMenuPopover& menu, const std::vector<const ColouredSite*>& expected) {
        ASSERT_TRUE(waitForFrames(GTK_WIDGET(menu.gobj())));
        const auto pixels = widgetPixels(GTK_WIDGET(menu.gobj()));
        ASSERT_GT(pixels.width, 0);
        ASSERT_EQ(menu.rows().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto* picture = findSiteIcon(*menu.rows()[i]);
            ASSERT_TRUE(picture) << expected[i]->name;
            graphene_rect_t bounds;
            // Bounds are taken relative to the popover, the same widget the pixels come from, so
            // the coordinates can index the picture directly.
            ASSERT_TRUE(gtk_widget_compute_bounds(picture->gobj(), GTK_WIDGET(menu.gobj()), &bounds));
            EXPECT_EQ(static_cast<int>(bounds.size.width), 16);
            // Samples the centre, away from blended edges: an icon at x 12 with width 16 is read
            // at x 20.
            const int x = static_cast<int>(bounds.origin.x + bounds.size.width / 2);
            const int y = static_cast<int>(bounds.origin.y + bounds.size.height / 2);
            const auto shown = pixels.at(x, y);
            // A tolerance of 8 allows for small rendering differences, yet any two site colours
            // differ by at least 160 in some channel, so a swapped icon fails.
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(shown[channel], expected[i]->rgb[channel], 8) << expected[i]->name << " " << channel;
        }
    }

    std::array<ColouredSite, 3> sites{{{"red", {214, 40, 40}, {}}, {"green", {40, 160, 60}, {}},
                                       {"blue", {40, 80, 220}, {}}}};
    std::shared_ptr<BrowserTab> tab;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Button back{"back"};
    Gtk::Button forward{"forward"};
};

TEST_F(BackForwardMenuView, EveryPageOfTheMenuShowsItsSitesIcon) {
    auto* menu = open(back, true);
    ASSERT_TRUE(menu);
    // Nearest page first, and the current page, blue, is not listed.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"green", "red"}));
    EXPECT_EQ(menu->rows()[0]->get_tooltip_text().raw(), sites[1].server.url("/"));
    expectSiteIcons(*menu, {&sites[1], &sites[0]});
    saveWidgetPicture(GTK_WIDGET(menu->gobj()), "history-menu-back");
}

TEST_F(BackForwardMenuView, TheKeysMoveThroughTheMenuAndReturnGoesThere) {
    auto* menu = open(back, true);
    ASSERT_TRUE(menu);
    auto* widget = GTK_WIDGET(menu->gobj());
    // Up with nothing highlighted starts at the far end; the highlight stops at both ends.
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Up));
    EXPECT_EQ(menu->highlighted(), std::optional<std::size_t>(1));
    // With two rows, index 1 is the last, so Down leaves it there.
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Down));
    EXPECT_EQ(menu->highlighted(), std::optional<std::size_t>(1));
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Up));
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Up));
    EXPECT_EQ(menu->highlighted(), std::optional<std::size_t>(0));
    EXPECT_TRUE(menu->rows()[0]->has_css_class("highlighted"));
    // Moves from green at index 0 to red at index 1, so Return below jumps back two pages at once.
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Down));
    EXPECT_FALSE(menu->rows()[0]->has_css_class("highlighted"));
    EXPECT_TRUE(pressCaptureKey(widget, GDK_KEY_Return));
    EXPECT_FALSE(menu->get_visible());
    ASSERT_TRUE(waitForTitle(*tab, "red"));

    // Forward now lists the two later pages with their icons; Escape leaves without moving.
    menu = open(forward, false);
    ASSERT_TRUE(menu);
    // Seen from red, the nearest later page is green, then blue.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"green", "blue"}));
    expectSiteIcons(*menu, {&sites[1], &sites[2]});
    saveWidgetPicture(GTK_WIDGET(menu->gobj()), "history-menu-forward");
    EXPECT_TRUE(pressCaptureKey(GTK_WIDGET(menu->gobj()), GDK_KEY_Escape));
    EXPECT_FALSE(menu->get_visible());
    EXPECT_EQ(tab->title.get(), "red");
    // Red is the first page, so there is nothing behind it and no menu is created.
    EXPECT_EQ(showBackForwardMenu(back, *window, true), nullptr);
}

TEST_F(BackForwardMenuView, AClickOnARowGoesToItsPage) {
    auto* menu = open(back, true);
    ASSERT_TRUE(menu);
    // Row 1 is red, two steps back. The row is activated directly, without a pointer event.
    menu->rows()[1]->activate();
    ASSERT_TRUE(waitForTitle(*tab, "red"));
    EXPECT_EQ(tab->url.get()->absoluteString(), sites[0].server.url("/"));
}

}  // namespace
}  // namespace mirl::test
