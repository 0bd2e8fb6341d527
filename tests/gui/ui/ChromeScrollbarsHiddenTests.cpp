/*
 * Checks a marker widget that, laid out anywhere inside a scrolled window, takes that window's
 * scrollbars away while the content can still be scrolled. The fixture builds the window without
 * showing it, so a test can set policies first and then call show(), which returns once the marker
 * has been laid out. The outcome is read from the scrolled window's policies, its overlay setting
 * and the scrollbars actually drawn.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <utility>

#include "gui/ui/ChromeScrollbarsHidden.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"

using namespace mirl;

namespace {

using Policy = std::pair<Gtk::PolicyType, Gtk::PolicyType>;

// Whether any scrollbar under `widget` is drawn.
bool showsAScrollbar(Gtk::Widget& widget) {
    // The scrollbar widgets may still exist when hidden, so finding one is not enough:
    // is_drawable() asks whether it is visible and mapped.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (GTK_IS_SCROLLBAR(child->gobj()) && child->is_drawable()) return true;
        if (showsAScrollbar(*child)) return true;
    }
    return false;
}

// A scrolled window over content taller and wider than itself: a button, with the marker laid
// over it (where it takes the content's whole area).
class ChromeScrollbarsHiddenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ChromeScrollbarsHiddenTest() {
        // 600 by 900 in a window of 300 by 200 leaves something to scroll both ways.
        button.set_size_request(600, 900);
        content.set_child(button);
        content.add_overlay(marker);
        scroller.set_child(content);
        window.set_default_size(300, 200);
        window.set_child(scroller);
    }
    ~ChromeScrollbarsHiddenTest() override { window.set_visible(false); }

    // Horizontal first, then vertical, as in the pairs the tests compare with.
    Policy policy() {
        Gtk::PolicyType horizontal{}, vertical{};
        scroller.get_policy(horizontal, vertical);
        return {horizontal, vertical};
    }
    void show() {
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return marker.get_mapped() && marker.get_height() > 0; }, 10));
        // The marker acts during layout, so further frames are let through for its changes to be
        // laid out and drawn.
        test::waitForFrames(window, 2, 5);
    }

    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    Gtk::Overlay content;
    Gtk::Button button;
    ChromeScrollbarsHidden marker;
};

}  // namespace

TEST_F(ChromeScrollbarsHiddenTest, TheScrolledWindowShowsNoBarsButStillScrolls) {
    scroller.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::ALWAYS);
    scroller.set_overlay_scrolling(false);
    show();
    // EXTERNAL draws no bar yet lets the content be larger than the window; NEVER would make the
    // window follow the content's size and end the scrolling.
    EXPECT_EQ(policy(), (Policy{Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL}));
    EXPECT_TRUE(scroller.get_overlay_scrolling());
    EXPECT_FALSE(showsAScrollbar(scroller));
    // The content still scrolls both ways.
    auto vertical = scroller.get_vadjustment();
    EXPECT_GT(vertical->get_upper(), vertical->get_page_size());
    // Setting a value beyond the range would be clamped; 120 lies well inside it, as the content
    // is at least 900 high.
    vertical->set_value(120);
    EXPECT_DOUBLE_EQ(vertical->get_value(), 120);
    auto horizontal = scroller.get_hadjustment();
    EXPECT_GT(horizontal->get_upper(), horizontal->get_page_size());
}

TEST_F(ChromeScrollbarsHiddenTest, BarsTurnedOnAgainGoAtTheNextLayout) {
    show();
    // The marker has already done its work here, so this checks that it does it again, not just
    // once at the start.
    scroller.set_policy(Gtk::PolicyType::ALWAYS, Gtk::PolicyType::AUTOMATIC);
    scroller.set_overlay_scrolling(false);
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            return policy() == Policy{Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL} &&
                   scroller.get_overlay_scrolling();
        },
        5));
    // The policies are right before the bars are gone from the screen, so the drawing is checked
    // some frames later.
    test::waitForFrames(window, 2, 5);
    EXPECT_FALSE(showsAScrollbar(scroller));
}

TEST_F(ChromeScrollbarsHiddenTest, ADirectionThatNeverScrollsStaysSo) {
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    show();
    // If NEVER became EXTERNAL as well, the content could grow wider than the window and start to
    // scroll sideways.
    EXPECT_EQ(policy(), (Policy{Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL}));
    // The content is sized to the width, so nothing lies beyond it sideways.
    auto horizontal = scroller.get_hadjustment();
    EXPECT_LE(horizontal->get_upper(), horizontal->get_page_size());
}

TEST_F(ChromeScrollbarsHiddenTest, ClicksOnTheMarkersAreaReachTheContent) {
    show();
    // The marker lies over the whole button here, yet the pointer finds the button.
    EXPECT_EQ(marker.get_width(), content.get_width());
    double x = 0, y = 0;
    // The point is 40, 40 inside the button, turned into window coordinates because pick() starts
    // from the window.
    ASSERT_TRUE(button.translate_coordinates(window, 40, 40, x, y));
    auto* picked = window.pick(x, y);
    ASSERT_NE(picked, nullptr);
    // pick() returns the deepest widget at the point, which may be the label inside the button.
    EXPECT_TRUE(picked == &button || picked->is_ancestor(button));
    EXPECT_FALSE(marker.get_focusable());
}

TEST(ChromeScrollbarsHiddenAlone, WithoutAScrolledWindowAroundItNothingHappens) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    Gtk::Box box;
    ChromeScrollbarsHidden marker;
    box.append(marker);
    // Called by hand, as no scrolled window is there to bring it about; the marker must cope with
    // finding none and stay where it was put.
    marker.update();
    EXPECT_EQ(marker.get_parent(), &box);
}
