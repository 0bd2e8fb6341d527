#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <string>

#include "core/ui/WindowSurface.h"
#include "gui/ui/CursorRegion.h"
#include "gui/windows/TransparencyControl.h"
#include "support/MainLoop.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using test::XPointer;

namespace {

// The cursor the pointer shows over a widget: the name of its own, empty for the arrow it
// inherits.
std::string cursorOf(Gtk::Widget& widget) {
    GdkCursor* cursor = gtk_widget_get_cursor(widget.gobj());
    const char* name = cursor ? gdk_cursor_get_name(cursor) : nullptr;
    return name ? name : "";
}

class TransparencyCursorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
        XPointer::ignoreServerErrors();
    }
    void SetUp() override {
        window.set_default_size(360, 200);
        window.set_child(control);
        window.present();
        XPointer::place(window, 40, 40);
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return track().get_width() > 0 && window.is_active(); }, 30));
        control.setValue(0.5);
    }
    void TearDown() override {
        window.unset_child();
        window.destroy();
    }
    TransparencyTrack& track() { return control.track(); }
    // Moves the real pointer to (x, y) of the track.
    void pointAt(double x, double y) {
        XPointer::move(XPointer::at(track(), x, y));
        XPointer::settle();
    }

    TransparencyControl control;
    Gtk::Window window;
};

}  // namespace

TEST_F(TransparencyCursorTest, TheOpenHandShowsOverTheThumbAndTheClosedHandWhileDragging) {
    const double middle = track().get_height() / 2.0;
    const double thumb = WindowSurface::thumbCenterX(0.5, track().get_width());
    auto& region = track().cursorRegion();
    EXPECT_EQ(region.knob(), CursorRegion::squareAround(thumb, middle, 18));

    struct Case {
        double x, y;
        const char* cursor;
    };
    // Over the thumb, on its edge, in the corner of its square (outside the round thumb) and on
    // the bare track.
    const Case cases[] = {{thumb, middle, "grab"},         {thumb + 8.5, middle, "grab"},
                          {thumb - 8.6, middle - 8.6, ""}, {thumb, middle, "grab"},
                          {thumb + 60, middle, ""},        {30, middle, ""}};
    for (const auto& c : cases) {
        pointAt(c.x, c.y);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return cursorOf(track()) == c.cursor; }, 5))
            << c.x << "," << c.y << " shows \"" << cursorOf(track()) << "\"";
    }
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window.gobj())));

    // Pressing on the thumb and dragging past the trailing end: the closed hand, a full value,
    // and the hand stays closed while the pointer is beyond the track.
    pointAt(thumb, middle);
    XPointer::button(true);
    XPointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return track().dragging(); }, 5));
    EXPECT_EQ(cursorOf(track()), "grabbing");
    XPointer::glide(XPointer::at(track(), thumb, middle),
                    XPointer::at(track(), track().get_width() + 40, middle));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return control.value() == 1; }, 5)) << control.value();
    EXPECT_TRUE(track().dragging());
    EXPECT_EQ(cursorOf(track()), "grabbing");
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window.gobj())));
    test::saveWindowPicture(GTK_WIDGET(window.gobj()), "transparency-dragging");

    // Let go outside: the value stays, the hand opens into whatever lies there.
    XPointer::button(false);
    XPointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !track().dragging(); }, 5));
    EXPECT_EQ(control.value(), 1);
    EXPECT_EQ(cursorOf(track()), "");
}

TEST_F(TransparencyCursorTest, ADisabledTrackLetsThePointerThroughAndKeepsTheArrow) {
    control.setReduceTransparency(true);
    const double middle = track().get_height() / 2.0;
    const double thumb = WindowSurface::thumbCenterX(0.5, track().get_width());
    pointAt(thumb, middle);
    XPointer::click();
    XPointer::settle();
    EXPECT_EQ(cursorOf(track()), "");
    EXPECT_EQ(control.value(), 0.5);
    EXPECT_FALSE(track().get_can_target());

    // Enabled again with the pointer resting on the thumb: the open hand comes back at the next
    // move, and a click there takes the value.
    control.setReduceTransparency(false);
    pointAt(thumb + 1, middle);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return cursorOf(track()) == "grab"; }, 5));
    pointAt(40, middle);
    XPointer::click();
    XPointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return control.value() < 0.5; }, 5));
}
