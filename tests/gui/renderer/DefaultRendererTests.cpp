#include <gsk/gsk.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/app/ApplicationDownloads.h"
#include "core/downloads/DownloadManager.h"
#include "core/sites/ChromeControls.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/RendererChoice.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/downloads/DownloadRow.h"
#include "gui/downloads/DownloadsView.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/IconButton.h"
#include "gui/ui/WindowRedraws.h"
#include "gui/windows/WindowRootView.h"
#include "support/FakeDownloads.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

SidebarDock* findDock(Gtk::Widget& widget) {
    if (auto* dock = dynamic_cast<SidebarDock*>(&widget)) return dock;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findDock(*child)) return found;
    return nullptr;
}

ChromeLoadingIndicator* findArc(Gtk::Widget& widget) {
    if (auto* arc = dynamic_cast<ChromeLoadingIndicator*>(&widget)) return arc;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findArc(*child)) return found;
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

// A struck line runs through the text's gaps too: some pixel row is inked along nearly the whole
// width the text covers, which no row of unstruck words is.
bool drawsAStrikeLine(Gtk::Label& label) {
    const auto pixels = test::widgetPixels(GTK_WIDGET(label.gobj()));
    int left = pixels.width, right = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.at(x, y)[3] >= 96) left = std::min(left, x), right = std::max(right, x);
    if (right <= left) return false;
    for (int y = 0; y < pixels.height; ++y) {
        int inked = 0;
        for (int x = left; x <= right; ++x) inked += pixels.at(x, y)[3] >= 96;
        if (inked >= (right - left + 1) * 9 / 10) return true;
    }
    return false;
}

// The card of a download whose file went names it struck through: the font's own line for the
// card's small text is thinner than a pixel, which this renderer left out.
TEST_F(DefaultRendererTest, ADeletedDownloadsNameIsStruckThrough) {
    state().openPage(BrowserPage::downloads);
    auto page = [&] { return window().rootView().pageArea().downloadsPage(); };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page() != nullptr; }));
    for (bool missing : {false, true})
        test::addDownload(app.downloads(), profileID, [&](DownloadItem& d) {
            d.name = missing ? "deleted notes.txt" : "kept notes.txt";
            d.finished = true;
            d.fraction = 1;
            d.fileMissing = missing;
            d.statistics = {4'096, 4'096, 3, std::nullopt};
        });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page()->rows().size() == 2; }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window().gobj()), 3));
    for (auto* row : page()->rows())
        EXPECT_EQ(drawsAStrikeLine(row->nameLabel()), row->item().fileMissing) << row->item().name;
}

// Under GL on the software driver (Xvfb has no GPU) every picture of the arc renders the whole
// window on the processor: the arc stands still there, while under cairo it turns thirty times a
// second.
TEST(DefaultRendererArc, TheArcStandsStillUnderGLOnTheSoftwareDriverAndTurnsUnderCairo) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    GObject* display = G_OBJECT(gdk_display_get_default());
    ASSERT_TRUE(isSoftwareGLRenderer(displayGLRenderer(gdk_display_get_default())))
        << "GL here is \"" << displayGLRenderer(gdk_display_get_default()) << "\", not a software driver";
    for (const bool cairo : {false, true}) {
        SCOPED_TRACE(cairo ? "cairo" : "GL");
        // The renderer the program picks for its windows on a software driver, or the toolkit's.
        if (cairo) g_object_set_data_full(display, "gsk-renderer", g_strdup("cairo"), g_free);
        Gtk::Window window;
        ChromeLoadingIndicator arc;
        window.set_child(arc);
        window.present();
        g_object_set_data(display, "gsk-renderer", nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return arc.get_mapped(); }));
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(static_cast<bool>(GSK_IS_CAIRO_RENDERER(renderer)), cairo);
        EXPECT_EQ(arc.redrawRate(), cairo ? loadingIndicatorRate : 0);
        EXPECT_EQ(arc.animating(), cairo);
        EXPECT_EQ(arc.ticking(), cairo);
        window.unset_child();
        window.destroy();
    }
}

// The program's window under GL on the software driver, with a page that keeps loading (an
// image that never comes): its row shows the loading arc, standing still, and no timer redraws
// it.
class DefaultRendererLoadingTest : public DefaultRendererTest {
protected:
    DefaultRendererLoadingTest() {
        pages_["/loading"] =
            "<html><head><title>loading</title></head><body><h1>loading</h1>"
            "<img src=\"/never\" width=\"10\" height=\"10\"></body></html>";
        server.server.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return imageReleased_; });
            res.set_content("", "image/png");
        });
    }
    void TearDown() override {
        releaseImage();
        DefaultRendererTest::TearDown();
    }
    void releaseImage() {
        std::lock_guard lock(mutex_);
        imageReleased_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool imageReleased_ = false;
};

TEST_F(DefaultRendererLoadingTest, ARowsLoadingArcStandsStill) {
    auto tab = state().openTab(Url::parse(server.url("/loading")), profileID, false, nullptr, true);
    window().present();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return tab->title.get() == "loading" && tab->loading.get(); }, 60));
    ChromeLoadingIndicator* arc = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* row = sidebar().tabList().rowOf(tab->id);
        arc = row ? findArc(*row) : nullptr;
        return arc && arc->get_mapped();
    }));
    EXPECT_FALSE(arc->animating());
    EXPECT_FALSE(arc->ticking());
    EXPECT_EQ(arc->currentRate(), 0);
    screenshotIfAsked("default-renderer-loading");

    // The image comes: the page has loaded and its row no longer shows the arc.
    releaseImage();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get(); }, 60));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !arcTurning(*sidebar().tabList().rowOf(tab->id)); }, 5));
}
