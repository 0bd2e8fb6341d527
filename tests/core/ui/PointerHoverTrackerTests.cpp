#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/ui/PointerHoverTracker.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;

namespace {

// Views as the tracker sees them: where the pointer is, which are gone, which sit in the active
// window; and every report in order, as "name:in" or "name:out".
struct HoverScene {
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    PointerHoverTracker tracker{queue};
    std::map<std::string, bool> under;
    std::map<std::string, bool> gone;
    bool activeWindow = true;
    bool pointerInWindow = true;
    std::vector<std::string> reports;
    // Distinct keys for the names.
    std::map<std::string, int> keys;

    PointerHoverTracker::Key key(const std::string& name) { return &keys[name]; }
    void add(const std::string& name) {
        tracker.registerView(
            key(name), [this, name](bool in) { reports.push_back(name + (in ? ":in" : ":out")); },
            [this, name]() -> std::optional<PointerHoverTracker::Probe> {
                if (gone[name]) return std::nullopt;
                return PointerHoverTracker::Probe{under[name], activeWindow, pointerInWindow};
            });
    }
    std::vector<std::string> take() {
        queue.runUntilIdle();
        return std::exchange(reports, {});
    }
};

using Reports = std::vector<std::string>;

}  // namespace

TEST(PointerHoverTracker, ANewViewReportsItsFirstStateOnceThenOnlyChanges) {
    HoverScene scene;
    scene.add("a");
    scene.under["b"] = true;
    scene.add("b");
    EXPECT_EQ(scene.take(), (Reports{"a:out", "b:in"}));
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), Reports{});
    scene.under["a"] = true;
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    // Registering again with a new callback reports nothing while nothing changed.
    scene.add("a");
    EXPECT_EQ(scene.take(), Reports{});
}

TEST(PointerHoverTracker, ManyRequestsInOneTurnMakeOneSample) {
    HoverScene scene;
    int samples = 0;
    scene.tracker.registerView(scene.key("a"), {}, [&]() -> std::optional<PointerHoverTracker::Probe> {
        ++samples;
        return PointerHoverTracker::Probe{false, false};
    });
    for (int i = 0; i < 5; ++i) scene.tracker.setNeedsSample();
    scene.queue.runUntilIdle();
    EXPECT_EQ(samples, 1);
}

TEST(PointerHoverTracker, ExitsComeBeforeEntriesAndAGoneViewLeavesQuietly) {
    HoverScene scene;
    scene.under["old"] = true;
    scene.add("old");
    scene.add("new");
    EXPECT_EQ(scene.take(), (Reports{"new:out", "old:in"}));
    // One view replaces another under the pointer: the old one leaves first.
    scene.under["old"] = false;
    scene.under["new"] = true;
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), (Reports{"old:out", "new:in"}));
    scene.gone["new"] = true;
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), Reports{});
    EXPECT_FALSE(scene.tracker.isRegistered(scene.key("new")));
}

TEST(PointerHoverTracker, UnregisteringSaysOutsideOnceAndMakesHoveredViewsConfirm) {
    HoverScene scene;
    scene.under["a"] = scene.under["b"] = true;
    scene.add("a");
    scene.add("b");
    scene.add("c");
    EXPECT_EQ(scene.take(), (Reports{"c:out", "a:in", "b:in"}));
    scene.tracker.unregisterView(scene.key("a"));
    EXPECT_EQ(scene.take(), (Reports{"a:out", "b:in"}));
    // One already outside says nothing; a view never registered is ignored.
    scene.tracker.unregisterView(scene.key("c"));
    scene.tracker.unregisterView(scene.key("never"));
    EXPECT_EQ(scene.take(), Reports{"b:in"});
}

TEST(PointerHoverTracker, AForgottenViewIsNeverCalledAgainEvenWithAnExitPending) {
    HoverScene scene;
    scene.under["a"] = scene.under["b"] = true;
    scene.add("a");
    scene.add("b");
    EXPECT_EQ(scene.take(), (Reports{"a:in", "b:in"}));
    // Hidden first (its exit waits for the next sample), then destroyed before that sample.
    scene.tracker.unregisterView(scene.key("a"));
    scene.tracker.forgetView(scene.key("a"));
    scene.tracker.forgetView(scene.key("b"));
    EXPECT_EQ(scene.take(), Reports{});
    EXPECT_FALSE(scene.tracker.isRegistered(scene.key("b")));
}

TEST(PointerHoverTracker, AnOpenMenuPutsEveryViewOutsideUntilItCloses) {
    HoverScene scene;
    scene.under["a"] = true;
    scene.add("a");
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    int menu = 0, submenu = 0;
    scene.tracker.setMenuOpen(&menu, true);
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_FALSE(scene.tracker.sampling());
    // A second menu on top, and the first one said open again: closing the first leaves the
    // second up, and a menu said closed twice does not close the other.
    scene.tracker.setMenuOpen(&submenu, true);
    scene.tracker.setMenuOpen(&menu, true);
    scene.tracker.setMenuOpen(&menu, false);
    scene.tracker.setMenuOpen(&menu, false);
    EXPECT_EQ(scene.take(), Reports{});
    EXPECT_TRUE(scene.tracker.menuOpen());
    scene.tracker.setMenuOpen(&submenu, false);
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    EXPECT_FALSE(scene.tracker.menuOpen());
    EXPECT_TRUE(scene.tracker.sampling());
}

TEST(PointerHoverTracker, AFrameBringsASampleOnlyWhileAViewSitsInTheActiveWindow) {
    HoverScene scene;
    scene.add("a");
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_TRUE(scene.tracker.sampling());
    // Content moves under the still pointer, and a window draws it: the sample after the frame
    // notices. Frames in a row make one sample.
    scene.under["a"] = true;
    scene.tracker.frameDrawn();
    scene.tracker.frameDrawn();
    EXPECT_EQ(scene.queue.pendingCount(), 1u);
    scene.queue.advance(PointerHoverTracker::sampleInterval);
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    scene.activeWindow = false;
    scene.under["a"] = false;
    scene.tracker.frameDrawn();
    scene.queue.advance(PointerHoverTracker::sampleInterval);
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_FALSE(scene.tracker.sampling());
    EXPECT_EQ(scene.queue.pendingCount(), 0u);
    // Frames of a window the pointer is not on bring nothing.
    scene.tracker.frameDrawn();
    EXPECT_EQ(scene.queue.pendingCount(), 0u);
}

// Nothing wakes the program while nothing is drawn and the pointer rests, but a hovered view is
// confirmed now and then, so a pointer that left without a word still unlights it.
TEST(PointerHoverTracker, WithoutFramesOnlyAHoveredViewIsConfirmedNowAndThen) {
    HoverScene scene;
    scene.add("a");
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_EQ(scene.queue.pendingCount(), 0u);
    scene.under["a"] = true;
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    EXPECT_EQ(scene.queue.pendingCount(), 1u);
    scene.under["a"] = false;
    scene.pointerInWindow = false;
    scene.queue.advance(PointerHoverTracker::confirmInterval - std::chrono::milliseconds(1));
    EXPECT_EQ(scene.take(), Reports{});
    scene.queue.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_FALSE(scene.tracker.sampling());
    EXPECT_EQ(scene.queue.pendingCount(), 0u);
}

// Frames bring samples only while a sample could find something new: the pointer over an active
// window of a tracked view, or a view still hovered that must say it left; only a hovered view
// keeps a task waiting.
TEST(PointerHoverTracker, FramesBringSamplesOnlyWhileThePointerIsOverTheActiveWindowOrAViewIsHovered) {
    struct Case {
        bool activeWindow, pointerInWindow, hovered, menu, sampling;
    };
    const Case cases[] = {
        {true, true, false, false, true},    // pointer over the window, nothing hovered yet
        {true, false, false, false, false},  // pointer elsewhere: idle
        {false, true, false, false, false},  // window not active
        {true, true, true, false, true},     // a view hovered
        {true, false, true, false, true},    // hovered, its window says the pointer left: wait for its exit
        {true, true, true, true, false},     // a menu is up
    };
    for (const auto& c : cases) {
        HoverScene scene;
        scene.activeWindow = c.activeWindow;
        scene.pointerInWindow = c.pointerInWindow;
        scene.under["a"] = c.hovered;
        int menu = 0;
        if (c.menu) scene.tracker.setMenuOpen(&menu, true);
        scene.add("a");
        scene.add("b");
        scene.take();
        EXPECT_EQ(scene.tracker.sampling(), c.sampling)
            << c.activeWindow << c.pointerInWindow << c.hovered << c.menu;
        EXPECT_EQ(scene.queue.pendingCount(), c.hovered && !c.menu ? 1u : 0u)
            << c.activeWindow << c.pointerInWindow << c.hovered << c.menu;
        scene.tracker.frameDrawn();
        EXPECT_EQ(scene.queue.pendingCount(), (c.hovered && !c.menu ? 1u : 0u) + (c.sampling ? 1u : 0u))
            << c.activeWindow << c.pointerInWindow << c.hovered << c.menu;
    }

    // The pointer leaves the window: frames stop mattering once the hovered view said it left,
    // and matter again when the pointer comes back (its motion asks for a sample).
    HoverScene scene;
    scene.under["a"] = true;
    scene.add("a");
    EXPECT_EQ(scene.take(), Reports{"a:in"});
    scene.pointerInWindow = false;
    scene.under["a"] = false;
    scene.tracker.sample();
    EXPECT_EQ(scene.take(), Reports{"a:out"});
    EXPECT_FALSE(scene.tracker.sampling());
    scene.queue.advance(PointerHoverTracker::sampleInterval * 10);
    EXPECT_EQ(scene.queue.pendingCount(), 0u);
    scene.pointerInWindow = true;
    scene.tracker.sample();
    EXPECT_TRUE(scene.tracker.sampling());
}
