#include <giomm/menu.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/sites/IconButton.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/TooltipsUnderMenus.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using test::XPointer;

namespace {

// Two boxes side by side, and below them a scrolled area that shows only the top of a tall box,
// then an empty strip; each reports its hover as "name:in" or "name:out".
class HoverTrackingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
        XPointer::ignoreServerErrors();
    }
    HoverTrackingTest() {
        for (auto* box : {&left, &right}) box->set_size_request(120, 80);
        row.append(left);
        row.append(right);
        column.append(row);
        tall.set_size_request(240, 400);
        scroller.set_child(tall);
        scroller.set_size_request(240, 100);
        column.append(scroller);
        filler.set_size_request(240, 100);
        column.append(filler);
        window.set_child(column);
        window.set_resizable(false);
    }
    void SetUp() override {
        window.present();
        XPointer::place(window, 60, 60);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return window.is_active() && tall.get_mapped(); }, 30));
    }
    void TearDown() override { window.set_visible(false); }

    std::unique_ptr<HoverTracking> track(Gtk::Widget& widget, const std::string& name) {
        return std::make_unique<HoverTracking>(
            widget, [this, name](bool in) { reports.push_back(name + (in ? ":in" : ":out")); });
    }
    void pointAt(Gtk::Widget& widget, double x, double y) {
        XPointer::move(XPointer::at(widget, x, y));
        XPointer::settle();
    }
    // Runs the main loop until the reports since the last call are `expected`.
    bool reportsAre(const std::vector<std::string>& expected) {
        bool seen = test::runMainLoopUntil([&] { return reports.size() >= expected.size(); }, 5);
        // A few more turns, so a report that should not come has the chance to.
        test::runMainLoopUntil([] { return false; }, 0.1);
        bool same = seen && reports == expected;
        if (!same) {
            std::string got;
            for (const auto& r : reports) got += r + " ";
            ADD_FAILURE() << "reports: " << got;
        }
        reports.clear();
        return same;
    }

    Gtk::Window window;
    Gtk::Box column{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box row{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Box left, right, tall, filler;
    Gtk::ScrolledWindow scroller;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(HoverTrackingTest, TheRealPointerMovesHoverFromOneWidgetToTheNextLeavingFirst) {
    pointAt(window, 5, 400);
    auto a = track(left, "left");
    auto b = track(right, "right");
    EXPECT_TRUE(reportsAre({"left:out", "right:out"}));

    pointAt(left, 60, 40);
    EXPECT_TRUE(reportsAre({"left:in"}));
    // Moving within the same widget reports nothing.
    pointAt(left, 70, 30);
    EXPECT_TRUE(reportsAre({}));
    pointAt(right, 60, 40);
    EXPECT_TRUE(reportsAre({"left:out", "right:in"}));

    // Hidden under the pointer: out; shown again there: in, without the pointer moving.
    right.set_visible(false);
    EXPECT_TRUE(reportsAre({"right:out"}));
    right.set_visible(true);
    EXPECT_TRUE(reportsAre({"right:in"}));
    // Faded out entirely: out.
    right.set_opacity(0.005);
    EXPECT_TRUE(reportsAre({"right:out"}));
    right.set_opacity(1);
    EXPECT_TRUE(reportsAre({"right:in"}));

    // Going away while hovered says nothing more to its owner.
    b.reset();
    EXPECT_TRUE(reportsAre({}));
}

TEST_F(HoverTrackingTest, AWidgetScrolledPartlyOutOfViewIsHoveredOnlyOverItsVisiblePart) {
    pointAt(window, 5, 400);
    auto t = track(tall, "tall");
    EXPECT_TRUE(reportsAre({"tall:out"}));
    pointAt(scroller, 100, 50);
    EXPECT_TRUE(reportsAre({"tall:in"}));
    // Below the scrolled area the tall box goes on, out of view, over the strip.
    pointAt(scroller, 100, 130);
    EXPECT_TRUE(reportsAre({"tall:out"}));
}

TEST_F(HoverTrackingTest, NothingIsHoveredInAWindowThatIsNotTheActiveOne) {
    pointAt(left, 60, 40);
    // Registered under a pointer at rest, it is hovered at once.
    auto a = track(left, "left");
    EXPECT_TRUE(reportsAre({"left:in"}));
    Gtk::Window other;
    other.set_default_size(100, 100);
    other.present();
    XPointer::place(other, 600, 400);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return other.is_active(); }, 30));
    EXPECT_TRUE(reportsAre({"left:out"}));
    other.set_visible(false);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.is_active(); }, 30));
    // The focus may pass through no window on its way back; the pointer's widget ends hovered.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !reports.empty() && reports.back() == "left:in"; }, 5));
}

// Buttons that show hover (the icon buttons of the toolbar, back and forward among them, and the
// tray's rows) take it from the tracker: lit under the pointer, and never while a menu is up,
// whichever kind of menu it is; a popover that is no menu leaves them be.
TEST_F(HoverTrackingTest, AButtonIsLitUnderThePointerAndNotWhileAMenuIsUp) {
    pointAt(window, 5, 400);
    IconButton button{MirlIcon::back, "back", 16, [] {}};
    HoverButton row;
    row.set_size_request(100, 30);
    left.append(button);
    right.append(row);
    // Where the menus open from: the other box, so no menu lies over the buttons.
    auto menuModel = Gio::Menu::create();
    menuModel->append("one", "none.one");
    menuModel->append("two", "none.two");
    Gtk::PopoverMenu menu{menuModel};
    menu.set_parent(filler);
    Gtk::Popover historyMenu, card;
    treatAsMenu(historyMenu);
    for (auto* popover : {&historyMenu, &card}) {
        popover->set_child(*Gtk::make_managed<Gtk::Label>("popover"));
        popover->set_autohide(false);
        popover->set_parent(filler);
    }
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.get_width() > 0 && row.get_width() > 0; }, 5));
    auto lit = [](Gtk::Widget& widget) { return widget.has_css_class("hovered"); };
    auto becomes = [](Gtk::Widget& widget, bool hovered) {
        return test::runMainLoopUntil([&] { return widget.has_css_class("hovered") == hovered; }, 5);
    };

    pointAt(button, 13, 13);
    EXPECT_TRUE(becomes(button, true));
    EXPECT_FALSE(lit(row));
    pointAt(row, 50, 15);
    EXPECT_TRUE(becomes(button, false));
    EXPECT_TRUE(becomes(row, true));

    struct Case {
        Gtk::Popover* popover;
        bool isMenu;
    };
    for (auto [popover, isMenu] : {Case{&menu, true}, Case{&historyMenu, true}, Case{&card, false}}) {
        popover->popup();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return popover->get_mapped(); }, 5));
        if (isMenu) {
            EXPECT_TRUE(becomes(row, false)) << "while a menu is up";
            // Moving over another button while the menu is up lights nothing.
            pointAt(button, 13, 13);
            test::runMainLoopUntil([] { return false; }, 0.1);
            EXPECT_FALSE(lit(button));
            pointAt(row, 50, 15);
        } else {
            test::runMainLoopUntil([] { return false; }, 0.1);
            EXPECT_TRUE(lit(row)) << "a popover that is no menu";
        }
        popover->popdown();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !popover->get_mapped(); }, 5));
        // The pointer still rests on the row: lit again once the menu went.
        EXPECT_TRUE(becomes(row, true));
    }
    EXPECT_FALSE(widgetHoverTracker().menuOpen());

    // A menu taken away while up does not keep hover off.
    pointAt(button, 13, 13);
    EXPECT_TRUE(becomes(button, true));
    menu.popup();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return menu.get_mapped(); }, 5));
    EXPECT_TRUE(becomes(button, false));
    menu.unparent();
    EXPECT_TRUE(becomes(button, true));
    EXPECT_FALSE(widgetHoverTracker().menuOpen());
    for (auto* popover : {&historyMenu, &card}) popover->unparent();
}

// The tracker's own 1/30 s clock wakes the program only while the pointer is over one of its
// windows (or a view is hovered): with the pointer elsewhere the program sleeps.
TEST_F(HoverTrackingTest, TheTrackersClockRunsOnlyWhileThePointerIsOverTheWindow) {
    pointAt(left, 60, 40);
    auto a = track(left, "left");
    auto b = track(filler, "filler");
    EXPECT_TRUE(reportsAre({"filler:out", "left:in"}));
    EXPECT_TRUE(widgetHoverTracker().sampling());

    // Off every window of the program: the hovered view leaves and the clock stops.
    XPointer::move({1200, 850});
    XPointer::settle();
    EXPECT_TRUE(reportsAre({"left:out"}));
    EXPECT_TRUE(test::runMainLoopUntil([] { return !widgetHoverTracker().sampling(); }, 5));
    test::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_FALSE(widgetHoverTracker().sampling());

    // Back over the window, on no tracked view: the clock runs again, for content that may move
    // under the still pointer.
    pointAt(filler, 200, 50);
    EXPECT_TRUE(reportsAre({"filler:in"}));
    pointAt(right, 60, 40);
    EXPECT_TRUE(reportsAre({"filler:out"}));
    EXPECT_TRUE(widgetHoverTracker().sampling());
    // Content moves under the still pointer: the clock notices without a motion.
    left.set_size_request(240, 80);
    right.set_visible(false);
    EXPECT_TRUE(reportsAre({"left:in"}));
    right.set_visible(true);
    left.set_size_request(120, 80);
}

// A frame that only repaints (a turning loading arc) moves nothing the probes could see, so it
// brings no sample; a frame that lays widgets out does, for content that moves under a still
// pointer.
TEST_F(HoverTrackingTest, OnlyFramesThatLayWidgetsOutBringSamples) {
    pointAt(filler, 200, 50);
    // A view of the toolkit's own follows the window's frames.
    auto tracked = track(left, "left");
    EXPECT_TRUE(reportsAre({"left:out"}));
    int probes = 0;
    // A view the pointer lies beside, in the active window: the tracker keeps following frames.
    widgetHoverTracker().registerView(
        &probes, [](bool) {},
        [&probes]() -> std::optional<PointerHoverTracker::Probe> {
            ++probes;
            PointerHoverTracker::Probe probe;
            probe.inActiveWindow = probe.pointerInWindow = true;
            return probe;
        });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return probes > 0; }, 5));
    ASSERT_TRUE(test::runMainLoopUntil([] { return widgetHoverTracker().sampling(); }, 5));
    test::runMainLoopUntil([] { return false; }, 0.2);

    bool layOut = false;
    const guint tick = right.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (layOut)
            right.queue_resize();
        else
            right.queue_draw();
        return true;
    });
    probes = 0;
    ASSERT_TRUE(test::waitForFrames(window, 20));
    EXPECT_LE(probes, 2) << "repainted frames brought samples";
    layOut = true;
    probes = 0;
    ASSERT_TRUE(test::waitForFrames(window, 20));
    EXPECT_GE(probes, 5) << "frames that laid out brought no sample";
    right.remove_tick_callback(tick);
    widgetHoverTracker().forgetView(&probes);
}

// A tooltip never covers an open menu: one that comes while a menu is up is hidden before it is
// drawn, one already up goes as the menu comes, and tooltips come again once the menu went.
TEST_F(HoverTrackingTest, NoTooltipShowsWhileAMenuIsUp) {
    keepTooltipsOffOpenMenus();
    Gtk::Button button;
    button.set_label("hint");
    button.set_tooltip_text("a hint");
    left.append(button);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.get_width() > 0; }, 5));
    auto model = Gio::Menu::create();
    model->append("item", "app.nothing");
    Gtk::PopoverMenu menu;
    menu.set_menu_model(model);
    menu.set_parent(right);

    pointAt(button, 10, 10);
    auto showTooltip = [&] {
        button.trigger_tooltip_query();
        // The toolkit shows it after its own wait; a turn or two more lets a hiding come.
        bool shown = test::runMainLoopUntil([] { return tooltipShown(); }, 5);
        test::runMainLoopUntil([] { return false; }, 0.1);
        return shown && tooltipShown();
    };
    ASSERT_TRUE(showTooltip());

    int keptOff = tooltipsKeptOff();
    menu.popup();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return menu.get_mapped(); }, 5));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !tooltipShown() && tooltipsKeptOff() > keptOff; }, 5));
    // Asked again while the menu is up: none comes.
    button.trigger_tooltip_query();
    XPointer::settle();
    EXPECT_FALSE(tooltipShown());

    menu.popdown();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !menu.get_mapped(); }, 5));
    pointAt(button, 12, 12);
    EXPECT_TRUE(showTooltip());
    menu.unparent();
    left.remove(button);
}
