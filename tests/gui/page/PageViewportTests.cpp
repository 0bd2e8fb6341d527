#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>

#include "gui/page/PageViewport.h"
#include "support/MainLoop.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

class PageViewportTest : public ::testing::Test {
protected:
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
