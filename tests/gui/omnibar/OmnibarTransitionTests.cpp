/*
 * Drives the omnibar overlay in a real GTK window and checks its fade, its list height, its edge
 * fade and its row hints at chosen moments. A change to the window's omnibar state or the entry's
 * text starts each scene; the test then runs the main loop until the widgets have reacted, moves
 * the manual clock, and compares what is shown with the matching OmnibarMotion curve. The order
 * matters: an animation has to be seen to start before the clock moves, or the elapsed time would
 * not match the one handed to the curve. The hints test leaves the clock alone and presses a real
 * Shift key through the X server instead.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cmath>

#include "core/omnibar/OmnibarMotion.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/ui/HeldModifiers.h"
#include "support/FakeNativeWindow.h"
#include "support/FakeWindowCoordinator.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace omnibar_motion {

// Widgets keep their opacity in 256 steps.
constexpr double opacityStep = 1.0 / 255;

// Whether an opacity in the tree holds a group of more than one piece, which GL draws in a pass
// of its own.
bool fadesAGroup(GskRenderNode* node, bool underOpacity = false) {
    // Once an opacity node has been passed, the flag stays set through transforms, clips and
    // single-child containers below it. So opacity over a clip over a container of two text nodes
    // gives true, while a container of two opacity nodes, each over one text node, gives false.
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CONTAINER_NODE: {
            if (underOpacity && gsk_container_node_get_n_children(node) > 1) return true;
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                if (fadesAGroup(gsk_container_node_get_child(node, i), underOpacity)) return true;
            return false;
        }
        case GSK_TRANSFORM_NODE: return fadesAGroup(gsk_transform_node_get_child(node), underOpacity);
        case GSK_CLIP_NODE: return fadesAGroup(gsk_clip_node_get_child(node), underOpacity);
        case GSK_ROUNDED_CLIP_NODE: return fadesAGroup(gsk_rounded_clip_node_get_child(node), underOpacity);
        case GSK_OPACITY_NODE: return fadesAGroup(gsk_opacity_node_get_child(node), true);
        // Any other node kind counts as a single piece and is not searched further, so a group
        // inside a wrapper not listed above goes unnoticed.
        default: return false;
    }
}

// The address bar over a window, animating on a clock the test moves by hand; the main loop
// and the frames are real. (These run after the panel's tests, which set up GIO's folders
// before GIO first reads them.)
class OmnibarMotionTest : public test::WebApplicationTest<test::ManualBackgroundQueue, test::ManualClock> {
protected:
    static void SetUpTestSuite() {
        // gtk_init_check reports a missing display by returning false, where gtk_init would end
        // the process. No Gtk::Application is created here, so gtkmm's wrapper tables have to be
        // set up by hand before the first gtkmm widget is made.
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    OmnibarMotionTest() : coordinator(app) {}

    void SetUp() override {
        window = app.openWindow(profileID, std::nullopt, false);
        window->setNativeWindow(&native);
        window->restoreProfileTabs(profileID);
        gtkWindow.set_default_size(900, 600);
        gtkWindow.set_child(stack);
        overlay = std::make_unique<OmnibarOverlay>(*window, window->omnibar, &defaults);
        stack.add_overlay(*overlay);
        gtkWindow.present();
        // Presenting only asks for the window. It is mapped and its children get their sizes while
        // the main loop runs, so no test body starts before the stack has a width.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gtkWindow.get_mapped() && stack.get_width() > 0; }, 30));
    }

    // Takes down in reverse of SetUp: the overlay was built on the window state and its omnibar,
    // so it leaves the stack and is destroyed while both still exist. The fake native window is
    // detached before the state is told that it closes.
    void TearDown() override {
        stack.remove_overlay(*overlay);
        overlay.reset();
        window->setNativeWindow(nullptr);
        window->windowWillClose();
        gtkWindow.destroy();
    }

    // Manual clock time in seconds, the unit that the list motion's queries take; the curves'
    // progress is likewise asked in seconds, so 90ms is written as 0.09.
    double now() const { return std::chrono::duration<double>(clock.monotonic()).count(); }
    OmnibarPanel& panel() { return overlay->panel(); }
    // Opens the bar and lets it and its list come to rest.
    void open(const std::string& text) {
        window->showOmnibar(false, text);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->fading() && panel().field().entry().has_focus(); }, 30));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                // Each poll moves time on by 100ms, so the fade and the list finish after however
                // many polls the suggestions need. Only the state at rest is defined afterwards,
                // not how much time has passed.
                clock.advance(100ms);
                return overlay->get_opacity() == 1 && window->suggestionEngine().isCurrent(text, profileID) &&
                       !panel().listMotion().animating(now());
            },
            30));
    }
    // The palette's rows for the text are published and the card moves towards them.
    void showPalette(const std::string& text) {
        panel().field().entry().set_text(text);
        panel().field().entry().set_position(-1);
        // Unlike open(), this leaves the clock standing, so the list's animation is still at its
        // beginning on return and a caller can measure the curve from there. It suits only texts
        // that give exactly six rows.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return window->suggestionEngine().isCurrent(text, profileID) && panel().rowViews().size() == 6 &&
                       panel().listMotion().listShown(now());
            },
            30));
    }
    // The hint at the right of the first row.
    std::string firstHint() {
        if (panel().rowViews().empty()) return {};
        return hintIn(panel().rowViews().front()->gobj());
    }
    // Searches depth first and returns the first hint label with text. A label with empty text
    // looks the same as no label, so the search goes on with the next sibling.
    static std::string hintIn(GtkWidget* widget) {
        if (GTK_IS_LABEL(widget) && gtk_widget_has_css_class(widget, "omnibar-hint"))
            return gtk_label_get_text(GTK_LABEL(widget));
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            if (auto found = hintIn(child); !found.empty()) return found;
        return {};
    }

    test::FakeWindowCoordinator coordinator;
    test::FakeNativeWindow native;
    Gtk::Window gtkWindow;
    Gtk::Overlay stack;
    // Held by pointer so that SetUp can build it once the window state exists and TearDown can
    // destroy it before that state closes.
    std::unique_ptr<OmnibarOverlay> overlay;
    std::shared_ptr<BrowserWindowState> window;
};

TEST_F(OmnibarMotionTest, TheOverlayFadesInAfterItsFirstFrameAndOutWhenTheBarCloses) {
    EXPECT_FALSE(overlay->get_visible());
    window->showOmnibar(false, "");
    ASSERT_TRUE(overlay->get_visible());
    // The first frame is clear, and stays so while the clock stands.
    EXPECT_EQ(overlay->get_opacity(), 0);
    // The loop may draw many frames here, but no time passes on the clock, so the fade has begun
    // and its opacity is still 0.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->fading(); }, 30))
        << overlay->get_mapped() << " " << overlay->shownOpacity() << " " << overlay->get_opacity();
    EXPECT_EQ(overlay->get_opacity(), 0);
    const auto in = OmnibarMotion::overlayCurve(true, false);
    clock.advance(50ms);
    // The widget rounds its opacity to a step, so an exact comparison with the curve could fail; a
    // difference below one step is accepted.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::abs(overlay->get_opacity() - in.progress(0.05)) < opacityStep; }, 30))
        << overlay->get_opacity();
    clock.advance(50ms);
    // 100ms have now passed in all, and the fade in has to be complete by then. The end value 1 is
    // stored without rounding, so it can be compared exactly.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_opacity() == 1; }, 30));
    EXPECT_TRUE(panel().field().entry().has_focus());

    // Closing: no more clicks or typing reach the bar while it fades out.
    window->omnibar.visible = false;
    // No main loop runs between the assignment and these checks, so the overlay has to react to
    // the change of visible within the assignment itself.
    EXPECT_TRUE(overlay->get_visible());
    EXPECT_TRUE(overlay->closing());
    EXPECT_FALSE(overlay->get_can_target());
    EXPECT_FALSE(panel().field().entry().has_focus());
    // The out curve also runs from 0 to 1, so the opacity is one minus its progress: a progress of
    // 0.25 leaves 0.75.
    const auto out = OmnibarMotion::overlayCurve(false, false);
    clock.advance(80ms);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return std::abs(overlay->get_opacity() - (1 - out.progress(0.08))) < opacityStep; }, 30))
        << overlay->get_opacity();
    EXPECT_TRUE(overlay->get_visible());
    clock.advance(80ms);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !overlay->get_visible(); }, 30));

    // Reopened before the fade ends: it turns back from where it stood.
    window->showOmnibar(false, "");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->fading(); }, 30));
    clock.advance(1s);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_opacity() == 1; }, 30));
    window->omnibar.visible = false;
    clock.advance(80ms);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_opacity() < 1; }, 30));
    // The clock stands between this reading and the reopening, so any difference beyond one step
    // would be a jump in the picture.
    const double midway = overlay->get_opacity();
    window->showOmnibar(false, "");
    EXPECT_FALSE(overlay->closing());
    EXPECT_TRUE(overlay->get_can_target());
    EXPECT_NEAR(overlay->get_opacity(), midway, opacityStep);
    clock.advance(1s);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay->get_opacity() == 1; }, 30));
    EXPECT_TRUE(overlay->get_visible());
}

TEST_F(OmnibarMotionTest, WithLessMotionTheOverlayComesAndGoesAtOnce) {
    // Set before the bar is shown, and the checks that follow directly run without the main loop:
    // opacity 1 has to be in place when showOmnibar returns.
    desktop.reduceMotion = true;
    window->showOmnibar(false, "");
    EXPECT_EQ(overlay->get_opacity(), 1);
    EXPECT_FALSE(overlay->fading());
    showPalette("> ");
    // The card stands at its full height at once.
    EXPECT_FALSE(panel().listMotion().animating(now()));
    // The motion's panelHeight is the height at a given time, the panel's own is the height it is
    // heading for. Equal values mean there is nothing left to animate.
    EXPECT_EQ(panel().listMotion().panelHeight(now()), panel().panelHeight());
    window->omnibar.visible = false;
    EXPECT_FALSE(overlay->get_visible());
}

TEST_F(OmnibarMotionTest, TheCardFollowsItsListsHeightEasingOutWithTheContentPinnedToTheTop) {
    open(">duplicate");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            clock.advance(100ms);
            return panel().listView().get_height() == 48 && !panel().listMotion().animating(now());
        },
        30));
    const double startHeight = panel().listMotion().panelHeight(now());
    // The card's height outside its list stays what it is while the list moves.
    const int chrome = panel().get_height() - panel().listView().get_height();

    showPalette("> ");
    const double target = panel().panelHeight();
    ASSERT_GT(target, startHeight);
    EXPECT_TRUE(panel().listMotion().animating(now()));
    const auto curve = OmnibarMotion::listCurve(false);
    // Waits until both the computed height and the laid-out widgets agree. The computed value is
    // fractional and matched closely, while the list's widget height is a whole number of pixels:
    // 135 gives 48, and 150.6 gives 64. The constant chrome shows that only the list takes up the
    // change.
    auto drawnAt = [&](double height) {
        return test::runMainLoopUntil(
            [&] {
                return std::abs(panel().listMotion().panelHeight(now()) - height) < 1e-6 &&
                       panel().listView().get_height() == static_cast<int>(std::lround(height - 87)) &&
                       panel().get_height() - panel().listView().get_height() == chrome;
            },
            30);
    };
    clock.advance(90ms);
    // The height is interpolated between the two ends. From 135 to 235, a progress of 0.5 would
    // give 185.
    ASSERT_TRUE(drawnAt(startHeight + (target - startHeight) * curve.progress(0.09)))
        << panel().listView().get_height() << " " << panel().listMotion().panelHeight(now());
    EXPECT_EQ(panel().listView().get_opacity(), 1);
    test::saveWindowPicture(GTK_WIDGET(gtkWindow.gobj()), "omnibar-list-growing");
    clock.advance(200ms);
    ASSERT_TRUE(drawnAt(target));
    EXPECT_FALSE(panel().listMotion().animating(now()));

    // Fewer rows: the card shrinks the same way.
    panel().field().entry().set_text(">duplicate");
    // Waits for the shrinking to begin before the clock moves, so the 90ms below count from its
    // start. The same formula then works with a negative difference.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return window->suggestionEngine().isCurrent(">duplicate", profileID) &&
                   panel().listMotion().animating(now());
        },
        30));
    clock.advance(90ms);
    ASSERT_TRUE(drawnAt(target + (startHeight - target) * curve.progress(0.09)));
    clock.advance(200ms);
    ASSERT_TRUE(drawnAt(startHeight));
}

TEST_F(OmnibarMotionTest, TheFieldsLeftEdgeFadesInWhenTheTextRunsOutOnTheLeft) {
    open("");
    auto& field = panel().field();
    EXPECT_EQ(field.overflowFadeStrength(), 0);
    std::string longText;
    // Twelve times 23 characters make 276, which is more than the field can show at once.
    for (int i = 0; i < 12; ++i) longText += "tartan weave and tweed ";
    field.entry().set_text(longText);
    field.entry().set_position(-1);
    // Scrolled to its end: the fade starts on the next frame and moves with the clock.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.get_mapped() && field.caretX() < field.get_width() + 1; }, 30));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.overflowFadeShown(); }, 30));
    EXPECT_EQ(field.overflowFadeStrength(), 0);
    clock.advance(80ms);
    const auto curve = OmnibarMotion::overflowFadeCurve(true, false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.overflowFadeStrength() > 0; }, 30))
        << field.caretX() << " " << field.get_width();
    EXPECT_NEAR(field.overflowFadeStrength(), curve.progress(0.08), 1e-6);
    clock.advance(200ms);
    // Read straight after the clock moved, with no main loop turn between, so the strength has to
    // be worked out from the clock when asked.
    EXPECT_EQ(field.overflowFadeStrength(), 1);
    test::saveWindowPicture(GTK_WIDGET(gtkWindow.gobj()), "omnibar-overflow-fade");
    // In the drawn picture the text's first points are faint, the text further in solid.
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(field.gobj())));
    const auto pixels = test::widgetPixels(GTK_WIDGET(field.gobj()));
    ASSERT_GT(pixels.width, 60);
    // Largest alpha in the columns from `from` up to but not including `to`, over the full height.
    // The width check above keeps the reads up to column 59 inside the picture.
    const auto strongestAlpha = [&](int from, int to) {
        int strongest = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < pixels.height; ++y) strongest = std::max(strongest, pixels.at(x, y)[3]);
        return strongest;
    };
    const int edge = strongestAlpha(0, 3), inside = strongestAlpha(20, 60);
    EXPECT_GT(inside, 200);
    // A relative limit, so it holds whatever the text's full strength is: with 240 inside, the
    // edge has to stay below 108.
    EXPECT_LT(edge, inside * 0.45) << edge << " at the edge, " << inside << " inside";
    // Each slice of the fade holds only its piece of the text, no group of pieces.
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(field.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, field.get_width(), field.get_height());
    g_object_unref(paintable);
    // Frees the snapshot and hands over its node, which is null when nothing was drawn and
    // otherwise has to be released below.
    GskRenderNode* drawn = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(fadesAGroup(drawn));
    gsk_render_node_unref(drawn);

    // Back at the start of the text, the fade goes at once.
    field.entry().set_position(0);
    // The clock is not moved here, so a fade out that took time would never end and this wait
    // would fail.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !field.overflowFadeShown(); }, 30));
    EXPECT_EQ(field.overflowFadeStrength(), 0);
    // And it comes back, animated again.
    field.entry().set_position(-1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.overflowFadeShown(); }, 30));
    EXPECT_EQ(field.overflowFadeStrength(), 0);
    clock.advance(80ms);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return std::abs(field.overflowFadeStrength() - curve.progress(0.08)) < 1e-6; }, 30))
        << field.overflowFadeStrength();
}

TEST_F(OmnibarMotionTest, ModifiersHeldInAnotherWindowChangeTheRowsHints) {
    open("");
    panel().field().entry().set_text("tartan weave");
    const auto& redirect = app.preferences().alternateSearch;
    std::optional<Suggestion> row;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const auto& rows = window->suggestionEngine().suggestions.get();
            if (!window->suggestionEngine().isCurrent("tartan weave", profileID) || rows.empty()) return false;
            // Copies the row, since the engine's list may change later. Both hints compared below
            // then come from the row that was on screen.
            row = rows.front();
            return firstHint() == rowHint(*row, false, std::nullopt, redirect, domains);
        },
        30));
    const std::string plain = firstHint();
    const std::string expected = rowHint(*row, false, ModifiedReturnAction::newTab, redirect, domains);
    // If both hints were the same text, the check under Shift would pass without showing anything.
    ASSERT_NE(expected, plain);

    // Another window of the application takes the keyboard.
    test::XPointer::ignoreServerErrors();
    Gtk::Window other;
    other.set_default_size(200, 200);
    other.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return other.get_mapped(); }, 30));
    // The first window is 900 wide from x 0 and the other starts at x 1000, so they do not overlap
    // and the pointer at the other's centre is over that window alone.
    test::XPointer::place(gtkWindow, 0, 0);
    test::XPointer::place(other, 1000, 100);
    test::XPointer::settle();
    test::XPointer::move(test::XPointer::centreOf(other));
    test::XPointer::settle();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return other.is_active(); }, 30));
    EXPECT_FALSE(gtkWindow.is_active());

    test::XPointer::shift(true);
    // The result is kept instead of asserted at once: a failed ASSERT leaves the test immediately,
    // and Shift would stay pressed in the X server for whatever runs next. The hint is read before
    // the release for the same reason that it changes back afterwards.
    const bool seen = test::runMainLoopUntil([&] { return panel().heldModifiers().shift; }, 30);
    test::XPointer::settle();
    const std::string held = firstHint();
    test::XPointer::shift(false);
    ASSERT_TRUE(seen) << g_object_get_data(G_OBJECT(other.gobj()), "mirl-held-modifiers") << " "
                      << static_cast<int>(HeldModifiers::shared().state());
    EXPECT_EQ(held, expected);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel().heldModifiers().shift && firstHint() == plain; }, 30));
    other.destroy();
}

}  // namespace omnibar_motion
