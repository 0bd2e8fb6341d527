/*
 * Plays the press, hover, entrance and height motions of the chat row widgets in a real GTK window
 * and checks the values they report at chosen moments. Time comes from a ManualClock handed to
 * each widget under test, so a motion gets further when a test calls clock.advance, while layout
 * and the end of a motion are awaited by running the main loop. The usual order is to show a
 * widget, start its motion, move the clock, then read the values. GTK's animations setting is
 * shared by the whole process, so the fixture switches it on first and puts the old value back at
 * the end.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>

#include "gui/ai/ChatRowMotion.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

// A window of the answer rows' moving parts, on a clock the test moves.
class ChatRowMotionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // gtk_init_check is the C call, so gtkmm's wrapper tables still have to be set up before
        // the first Gtk:: object is made.
        Gtk::init_gtkmm_internals();
        test::XPointer::ignoreServerErrors();
    }
    ChatRowMotionTest() {
        settings_ = Gtk::Settings::get_default();
        animated_ = settings_->property_gtk_enable_animations().get_value();
        settings_->property_gtk_enable_animations() = true;
        // Keeps the column at the height its children ask for instead of stretching it over the
        // window's 500.
        column.set_valign(Gtk::Align::START);
        window.set_default_size(400, 500);
        window.set_child(column);
    }
    ~ChatRowMotionTest() override {
        window.destroy();
        settings_->property_gtk_enable_animations() = animated_;
    }
    void show(Gtk::Widget& widget) {
        column.append(widget);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return widget.get_mapped() && widget.get_height() > 0; }));
    }
    void animations(bool on) { settings_->property_gtk_enable_animations() = on; }
    // A frame drawn after the clock moved, so that what follows it is laid out and drawn.
    void frames() { ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window.gobj()), 2)); }

    // Belongs to the fixture so that it outlives the widgets a test body builds on it.
    test::ManualClock clock;
    Gtk::Window window;
    Gtk::Box column{Gtk::Orientation::VERTICAL, 0};

private:
    Glib::RefPtr<Gtk::Settings> settings_;
    bool animated_ = true;
};

// Sets the state flag directly, so no pointer is needed. The false leaves the widget's other state
// flags as they are.
void press(Gtk::Widget& button, bool down) {
    if (down)
        button.set_state_flags(Gtk::StateFlags::ACTIVE, false);
    else
        button.unset_state_flags(Gtk::StateFlags::ACTIVE);
}

TEST_F(ChatRowMotionTest, APressedAnswerButtonDimsAndShrinksOverItsTimeAndThenStandsStill) {
    AnswerControlButton card(clock, 10, true);
    card.set_label("a source");
    card.set_size_request(240, 72);
    show(card);
    press(card, true);
    EXPECT_DOUBLE_EQ(card.look().scale, 1);
    EXPECT_TRUE(card.moving());
    clock.advance(60ms);
    // Half of the 120 ms gives three quarters of the change, so the motion eases out: 1 - 0.75 *
    // 0.28 = 0.79 here, and 1 - 0.75 * 0.02 = 0.985 for the scale.
    EXPECT_NEAR(card.look().opacity, 0.79, 1e-6);
    EXPECT_NEAR(card.look().scale, 0.985, 1e-6);
    clock.advance(60ms);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !card.moving(); }));
    EXPECT_NEAR(card.look().opacity, 0.72, 1e-6);
    EXPECT_NEAR(card.look().scale, 0.98, 1e-6);

    // Let go, it grows back from where it stands.
    press(card, false);
    EXPECT_NEAR(card.look().scale, 0.98, 1e-6);
    clock.advance(120ms);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !card.moving(); }));
    EXPECT_DOUBLE_EQ(card.look().scale, 1);
    EXPECT_DOUBLE_EQ(card.look().opacity, 1);
}

TEST_F(ChatRowMotionTest, WithAnimationsOffAPressedButtonDimsAtOnceAndKeepsItsSize) {
    AnswerControlButton copy(clock, 6, false);
    copy.set_label("copy answer");
    show(copy);
    animations(false);
    press(copy, true);
    // The clock is not moved in this test, so full dimming here means no time was needed.
    EXPECT_NEAR(copy.look().opacity, 0.72, 1e-6);
    EXPECT_DOUBLE_EQ(copy.look().scale, 1);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !copy.moving(); }));
    press(copy, false);
    EXPECT_DOUBLE_EQ(copy.look().opacity, 1);
}

TEST_F(ChatRowMotionTest, TheRealPointerOverAnAnswerButtonLightsItsFill) {
    AnswerControlButton copy(clock, 6, false);
    copy.set_label("copy answer");
    copy.set_size_request(120, 30);
    copy.set_halign(Gtk::Align::START);
    show(copy);
    test::XPointer::place(window, 60, 60);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.is_active(); }, 30));
    // Parks the pointer in the window's far corner first, clear of the 120 by 30 button at the top
    // left, so that the next move is a true entry.
    test::XPointer::move(test::XPointer::at(window, 390, 490));
    test::XPointer::settle();
    EXPECT_FALSE(copy.hovered());
    test::XPointer::move(test::XPointer::centreOf(copy));
    test::XPointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return copy.hovered(); }, 10));
    // The hover has begun but the clock still stands at its start, so the fill has not begun to
    // show.
    EXPECT_DOUBLE_EQ(copy.look().fillOpacity, 0);
    clock.advance(120ms);
    EXPECT_NEAR(copy.look().fillOpacity, 0.04, 1e-6);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !copy.moving(); }));
    test::XPointer::move(test::XPointer::at(window, 390, 490));
    test::XPointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !copy.hovered(); }, 10));
    clock.advance(120ms);
    EXPECT_DOUBLE_EQ(copy.look().fillOpacity, 0);
}

TEST_F(ChatRowMotionTest, AnAnswerRisesSixPointsAsItFadesInAndOnlyAppearsWithAnimationsOff) {
    ChatRowTransition answer(clock, true);
    answer.append(*Gtk::make_managed<Gtk::Label>("the answer"));
    ChatRowTransition copy(clock, false);
    copy.append(*Gtk::make_managed<Gtk::Label>("copy answer"));
    show(answer);
    show(copy);
    // Hidden only after show(), which waits for each part to be mapped with a height and would
    // time out on a hidden one.
    answer.setShown(false, false);
    copy.setShown(false, false);

    answer.setShown(true, true);
    copy.setShown(true, true);
    EXPECT_DOUBLE_EQ(answer.entrance().opacity, 0);
    EXPECT_DOUBLE_EQ(answer.entrance().offset, 6);
    EXPECT_DOUBLE_EQ(copy.entrance().offset, 0);
    clock.advance(90ms);
    // 90 of 180 ms is half way for both values: opacity 0.5, and 3 of the 6 points left to rise.
    EXPECT_NEAR(answer.entrance().opacity, 0.5, 1e-6);
    EXPECT_NEAR(answer.entrance().offset, 3, 1e-6);
    EXPECT_TRUE(answer.moving());
    clock.advance(90ms);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !answer.moving() && !copy.moving(); }));
    EXPECT_DOUBLE_EQ(answer.entrance().opacity, 1);
    EXPECT_DOUBLE_EQ(answer.entrance().offset, 0);

    // A part leaves at once; a row just built shows what it holds at once.
    answer.setShown(false, true);
    EXPECT_FALSE(answer.get_visible());
    answer.setShown(true, false);
    EXPECT_DOUBLE_EQ(answer.entrance().opacity, 1);
    EXPECT_FALSE(answer.moving());

    animations(false);
    answer.setShown(false, true);
    answer.setShown(true, true);
    EXPECT_DOUBLE_EQ(answer.entrance().opacity, 1);
    EXPECT_DOUBLE_EQ(answer.entrance().offset, 0);
}

TEST_F(ChatRowMotionTest, TheSourcesGridsHeightSpringsToItsNewSizeAndJumpsWithAnimationsOff) {
    Gtk::Box grid;
    grid.set_size_request(200, 100);
    ChatHeightSpring spring(clock, grid);
    show(spring);
    ASSERT_EQ(spring.get_height(), 100);

    // Has to come before the size change: the spring sets out from the height held now, 100, and
    // the new request then becomes its goal.
    spring.springFromHere();
    grid.set_size_request(200, 300);
    frames();
    EXPECT_EQ(spring.get_height(), 100);
    // Half its response in, a critically damped spring has gone most of the way.
    clock.advance(110ms);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return spring.get_height() != 100; }));
    // Taking the usual angular frequency of 2π / response, half a response leaves (1 + π)e^-π,
    // about 0.18, of the way, so the height would be near 264. The bounds are looser: past the
    // middle, and short of 300 because critical damping does not overshoot.
    EXPECT_GT(spring.get_height(), 200);
    EXPECT_LT(spring.get_height(), 300);
    // What does not fit yet is cut off, never squeezed.
    EXPECT_EQ(grid.get_height(), 300);
    clock.advance(1s);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !spring.moving() && spring.get_height() == 300; }));

    animations(false);
    spring.springFromHere();
    grid.set_size_request(200, 120);
    EXPECT_FALSE(spring.moving());
    // Reaching 120 with the clock standing still shows that the height jumped.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return spring.get_height() == 120; }));
}

}  // namespace
