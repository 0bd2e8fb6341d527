#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/page/PageViewport.h"
#include "support/MainLoop.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

class PageViewportTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    // Waits until the window has drawn `count` more frames.
    bool framesDrawn(int count) {
        auto clock = window.get_frame_clock();
        if (!clock) return false;
        gint64 until = clock->get_frame_counter() + count;
        return test::runMainLoopUntil([&] {
            window.queue_draw();
            return clock->get_frame_counter() >= until;
        });
    }

    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    Gtk::Window window;
};

}  // namespace

// A page squeezed to nothing (insets wider than the window, or the first frame of a motion out of
// an empty rectangle) must not be scaled by zero: no renderer can draw that.
TEST_F(PageViewportTest, APageWithNoRoomLeftIsNotDrawnScaledToNothing) {
    // Held as the window's root view holds it: the viewport lets go of its content before it goes.
    auto viewport = std::make_unique<PageViewport>(queue, background);
    auto pixels = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 64, 64);
    pixels->fill(0x3366ccff);
    auto* content = Gtk::make_managed<Gtk::Picture>(Gdk::Texture::create_for_pixbuf(pixels));
    content->set_can_shrink(false);
    viewport->setContent(*content);
    viewport->configure(0, 0, 8, 0, false, true, false, true);
    window.set_default_size(300, 200);
    window.set_child(*viewport);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport->currentRect().width > 0; }));
    ASSERT_TRUE(framesDrawn(2));

    test::ToolkitWarnings warnings;
    viewport->configure(400, 0, 8, 0, false, true, false, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport->currentRect().width == 0; }));
    ASSERT_TRUE(framesDrawn(2));
    EXPECT_TRUE(warnings.logged.empty()) << warnings.logged.front();
    window.unset_child();
}

namespace {

struct DrawnPage {
    std::string nodes;
    std::vector<guint8> pixels;
};

// The viewport's frame over its backdrop, as the window's own renderer draws it.
DrawnPage drawOverBackdrop(Gtk::Window& window, PageViewport& viewport, const GdkRGBA& backdrop) {
    int width = viewport.get_width(), height = viewport.get_height();
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_append_color(snapshot, &backdrop, &area);
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(viewport.gobj()));
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    DrawnPage drawn;
    GBytes* text = gsk_render_node_serialize(node);
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
    drawn.nodes.assign(data, size);
    g_bytes_unref(text);
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &area);
    drawn.pixels.resize(static_cast<size_t>(width) * height * 4);
    gdk_texture_download(texture, drawn.pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return drawn;
}

// Draws a page filling the viewport over `backdrop`, with the rounded clip and then with the
// backdrop told to the viewport, in a window whose renderer GSK_RENDERER names.
struct CornerDrawings {
    std::string renderer;
    DrawnPage clipped, told;
};

CornerDrawings drawCornersBothWays(PageViewportTest& test, const GdkRGBA& backdrop) {
    CornerDrawings result;
    Gtk::Window shown;
    auto viewport = std::make_unique<PageViewport>(test.queue, test.background);
    auto pixels = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 64, 64);
    pixels->fill(0x3366ccff);
    auto* content = Gtk::make_managed<Gtk::Picture>(Gdk::Texture::create_for_pixbuf(pixels));
    content->set_keep_aspect_ratio(false);
    viewport->setContent(*content);
    viewport->configure(40, 8, 8, 0, true, true, false, true);
    shown.set_default_size(300, 200);
    shown.set_child(*viewport);
    shown.present();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return viewport->currentRect().width > 0 && viewport->get_mapped(); }));
    result.renderer = G_OBJECT_TYPE_NAME(gtk_native_get_renderer(GTK_NATIVE(shown.gobj())));
    result.clipped = drawOverBackdrop(shown, *viewport, backdrop);
    Gdk::RGBA told(backdrop.red, backdrop.green, backdrop.blue, 1);
    viewport->setBackdrop([told] { return std::optional<Gdk::RGBA>(told); });
    auto clock = shown.get_frame_clock();
    gint64 until = clock->get_frame_counter() + 2;
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        shown.queue_draw();
        return clock->get_frame_counter() >= until;
    }));
    result.told = drawOverBackdrop(shown, *viewport, backdrop);
    shown.unset_child();
    return result;
}

int largestDifference(const DrawnPage& a, const DrawnPage& b) {
    int worst = a.pixels.size() == b.pixels.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

bool roundedClip(const DrawnPage& drawn) { return drawn.nodes.find("rounded-clip") != std::string::npos; }

const GdkRGBA pageBackdrop{225 / 255.f, 224 / 255.f, 220 / 255.f, 1};

}  // namespace

// Cairo clips only the corners' edges: it keeps the rounded clip, whatever lies under the page.
TEST_F(PageViewportTest, CairoClipsThePageToItsRoundedCorners) {
    auto drawings = drawCornersBothWays(*this, pageBackdrop);
    ASSERT_EQ(drawings.renderer, "GskCairoRenderer");
    EXPECT_TRUE(roundedClip(drawings.clipped));
    EXPECT_TRUE(roundedClip(drawings.told));
    EXPECT_EQ(largestDifference(drawings.clipped, drawings.told), 0);
}

namespace {

// GTK picks a process's renderer once, from GSK_RENDERER at its first window.
class PageViewportGLTest : public PageViewportTest {
protected:
    static void SetUpTestSuite() {
        g_setenv("GSK_RENDERER", "gl", true);
        PageViewportTest::SetUpTestSuite();
    }
};

}  // namespace

// GL shades a rounded clip over every pixel of the page each frame: over one opaque backdrop the
// page is drawn unclipped and its corners covered in the backdrop's colour, the same picture.
TEST_F(PageViewportGLTest, OverAnOpaqueBackdropGLCoversThePageCornersInsteadOfClippingThePage) {
    auto drawings = drawCornersBothWays(*this, pageBackdrop);
    if (drawings.renderer != "GskGLRenderer") GTEST_SKIP() << "another window chose the renderer: " << drawings.renderer;
    EXPECT_TRUE(roundedClip(drawings.clipped));
    EXPECT_FALSE(roundedClip(drawings.told));
    EXPECT_NE(drawings.told.nodes.find("border"), std::string::npos);
    // The corners' edges round alike.
    EXPECT_LE(largestDifference(drawings.clipped, drawings.told), 1);
}
