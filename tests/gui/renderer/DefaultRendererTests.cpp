#include <gsk/gsk.h>
#include <gtest/gtest.h>

#include <string>

#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/IconButton.h"

using namespace mirl;

namespace {

SidebarDock* findDock(Gtk::Widget& widget) {
    if (auto* dock = dynamic_cast<SidebarDock*>(&widget)) return dock;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findDock(*child)) return found;
    return nullptr;
}

bool arcTurning(Gtk::Widget& widget) {
    if (auto* arc = dynamic_cast<ChromeLoadingIndicator*>(&widget); arc && arc->get_mapped()) return true;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (arcTurning(*child)) return true;
    return false;
}

// A page that keeps moving, as many do (a banner, a spinner, a video): the window draws frame
// after frame while it shows.
std::string titled(const std::string& title) {
    return "<html><head><title>" + title +
           "</title><style>@keyframes turn { to { transform: rotate(360deg); } }"
           "div { width: 600px; height: 600px; animation: turn 2s linear infinite;"
           " background: linear-gradient(90deg, #b03030, #3050b0); }</style></head><body><h1>" +
           title + "</h1><div></div></body></html>";
}

// The program's window under GTK's default renderer, which on a machine without a GPU (and on
// Xvfb) is GL on Mesa's software driver: every frame is slow to draw, and while one follows
// another (a loading arc turns) nothing that waits for an idle main loop ever runs.
class DefaultRendererTest : public test::ShellPageTest {
protected:
    DefaultRendererTest() { pages_ = {{"/one", titled("one")}, {"/two", titled("two")}}; }

    SidebarView& sidebar() {
        auto* dock = findDock(window());
        EXPECT_NE(dock, nullptr);
        return dock->sidebar();
    }
    // What the window shows of the tab: its row's title, whether its row shows the loading arc,
    // the address in the sidebar's header and whether Back (the button and the menu's item) can
    // be used.
    struct Shown {
        std::string title;
        bool loading = true;
        std::string address;
        bool backButton = false;
        bool backItem = false;
    };
    Shown shown(const BrowserTab& tab) {
        Shown now;
        if (auto* row = sidebar().tabList().rowOf(tab.id)) {
            now.title = row->titleLabel().get_text();
            now.loading = arcTurning(*row);
        }
        now.address = sidebar().header().addressLabel().get_text();
        now.backButton = sidebar().header().backButton().get_sensitive();
        auto back = gtkApp->lookup_action("back");
        now.backItem = back && back->get_enabled();
        return now;
    }
    // The model has it first; the window is given one second of the main loop (not of sleep) to
    // show it.
    void expectShownWithinASecond(const BrowserTab& tab, const std::string& title, const std::string& path,
                                  bool canGoBack) {
        auto matches = [&] {
            auto now = shown(tab);
            return now.title == title && !now.loading && now.address.ends_with(path) &&
                   now.backButton == canGoBack && now.backItem == canGoBack;
        };
        EXPECT_TRUE(test::runMainLoopUntil(matches, 1)) << [&] {
            auto now = shown(tab);
            return "row \"" + now.title + "\"" + (now.loading ? " loading" : "") + ", address \"" +
                   now.address + "\", back button " + (now.backButton ? "on" : "off") + ", History > Back " +
                   (now.backItem ? "on" : "off");
        }();
    }
};

TEST_F(DefaultRendererTest, TheSidebarRowTheAddressAndBackFollowTwoLoadsWithinASecond) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window().gobj()));
    ASSERT_NE(renderer, nullptr);
    ASSERT_FALSE(GSK_IS_CAIRO_RENDERER(renderer))
        << "GTK fell back to cairo: is Mesa's GL driver (libgl1-mesa-dri, libegl-mesa0) installed?";

    auto tab = openPage("/one", "one");
    expectShownWithinASecond(*tab, "one", "/one", false);

    tab->load(*Url::parse(server.url("/two")));
    ASSERT_TRUE(test::waitForPage(*tab, "two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->canGoBack.get(); }, 30));
    expectShownWithinASecond(*tab, "two", "/two", true);
    screenshotIfAsked("default-renderer");
}

}  // namespace
