/*
 * Covers the small appearance preview in the theme settings: which flags it draws with, its
 * measurements and texts, and the playback that switches one option on and off to demonstrate it.
 * The drawing rules are plain functions of their arguments. Playback keeps its state and schedules
 * its steps on a main queue driven by a manual clock, so the tests move time forward themselves
 * and can look at the state just before and at a step.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/profiles/ProfileThemePreview.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace theme_preview_tests {

using enum AppearancePreviewOption;
using namespace std::chrono_literals;
namespace Preview = ProfileThemePreview;

TEST(ThemePreviewTest, Options) {
    // Names must survive the trip to text and back; the lookup below is case-sensitive.
    for (auto option : allAppearancePreviewOptions)
        EXPECT_EQ(appearancePreviewOptionFromString(toString(option)), option);
    EXPECT_FALSE(appearancePreviewOptionFromString("Titlebar"));
    EXPECT_FALSE(appearancePreviewOptionFromString(""));
    EXPECT_EQ(previewLabel(titlebar), "sidebar-only titlebar");
    EXPECT_EQ(previewLabel(wonderbarTint), "wonderbar tint");
}

TEST(ThemePreviewTest, EffectiveSettings) {
    // The flags stand in the order titlebar, page margins, wonderbar tint, sidebar smoothing.
    const AppearancePreviewSettings stored{false, false, true, false};
    struct Case {
        std::optional<AppearancePreviewOption> demonstration;
        bool demoEnabled;
        AppearancePreviewSettings effective;
    };
    // A demonstration replaces the flag of its own option and leaves the others as stored, apart
    // from the titlebar that page margins force on.
    const Case cases[] = {
        {std::nullopt, false, stored},
        {titlebar, true, {true, false, true, false}},
        {titlebar, false, {false, false, true, false}},
        // Page margins always draw a sidebar-only titlebar.
        {pageMargins, true, {true, true, true, false}},
        {pageMargins, false, {true, false, true, false}},
        {wonderbarTint, false, {false, false, false, false}},
        {sidebarSmoothing, true, {false, false, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Preview::effectiveSettings(stored, c.demonstration, c.demoEnabled), c.effective)
            << (c.demonstration ? toString(*c.demonstration) : "none") << c.demoEnabled;
}

TEST(ThemePreviewTest, InsetsSpacingAndText) {
    // With the second argument true, the inset of 4 needs both the titlebar and the margins flag;
    // with it false, 4 applies even when neither is set.
    EXPECT_EQ(Preview::pageInset({false, false, false, false}, false), 4);
    EXPECT_EQ(Preview::pageInset({false, true, false, false}, true), 0);
    EXPECT_EQ(Preview::pageInset({true, false, false, false}, true), 0);
    EXPECT_EQ(Preview::pageInset({true, true, false, false}, true), 4);
    // The roomier layout begins at exactly 160.
    EXPECT_EQ(Preview::sidebarSpacing(159), 3);
    EXPECT_EQ(Preview::sidebarPadding(159), 5);
    EXPECT_EQ(Preview::sidebarSpacing(160), 6);
    EXPECT_EQ(Preview::sidebarPadding(160), 6);
    EXPECT_EQ(Preview::sidebarHeight(186, {false, false, false, false}), 166);
    EXPECT_EQ(Preview::sidebarHeight(186, {true, false, false, false}), 186);
    // Without a demonstrated option the text names light or dark and ignores the last argument;
    // with one it names the option and its state instead.
    EXPECT_EQ(Preview::statusText(true, std::nullopt, false), "dark");
    EXPECT_EQ(Preview::statusText(false, std::nullopt, true), "light");
    EXPECT_EQ(Preview::statusText(false, titlebar, true), "sidebar-only titlebar · on");
    EXPECT_EQ(Preview::statusText(true, sidebarSmoothing, false), "sidebar smoothing · off");
    EXPECT_EQ(Preview::accessibilityLabel(true), "dark appearance preview");
    const AppearancePreviewSettings smooth{true, true, false, true};
    // The blur needs the playback state to ask for it, the smoothing flag to be on and the last
    // argument to be false.
    EXPECT_TRUE(Preview::pageBlurred({true, true, true}, smooth, false));
    EXPECT_FALSE(Preview::pageBlurred({true, true, true}, smooth, true));
    EXPECT_FALSE(Preview::pageBlurred({true, true, true}, {true, true, false, false}, false));
    auto highlight = Preview::selectedTabHighlight({0.5, 0.5, 0.5, 1}, false);
    // From 0.5, the light highlight goes 60 percent of the way to white and the dark one 12
    // percent.
    EXPECT_NEAR(highlight.red, 0.8, 1e-12);
    EXPECT_EQ(highlight.alpha, 0.55);
    EXPECT_NEAR(Preview::selectedTabHighlight({0.5, 0.5, 0.5, 1}, true).red, 0.56, 1e-12);
}

// The members are built in the order written: the queue needs the clock, and the playback needs
// the queue. Each change is recorded with the state at that moment and the kind of motion
// announced.
class PlaybackTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    PreviewPlayback playback{queue};
    std::vector<std::pair<PreviewDemoState, PreviewPlayback::Motion>> seen;
    void SetUp() override {
        playback.changed.connect([this](PreviewPlayback::Motion motion) { seen.push_back({playback.state(), motion}); });
    }
};

TEST_F(PlaybackTest, NoDemonstrationNeverChanges) {
    playback.play({std::nullopt, false});
    // The state holds whether the option is shown on, whether the sidebar is collapsed, and
    // whether the blur is on.
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, false, false}));
    queue.advance(60s);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(PlaybackTest, TitlebarAlternatesEveryInterval) {
    playback.play({titlebar, false});
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, true, false}));
    queue.advance(1799ms);
    EXPECT_TRUE(playback.state().demoEnabled);
    queue.advance(1ms);
    EXPECT_FALSE(playback.state().demoEnabled);
    queue.advance(1800ms);
    EXPECT_TRUE(playback.state().demoEnabled);
    EXPECT_TRUE(playback.state().sidebarCollapsed);
    // The same identity again does not restart.
    queue.advance(900ms);
    playback.play({titlebar, false});
    // 900 + 900 completes the running interval of 1800, so the option turns off. A restart would
    // have left it on for another 900.
    queue.advance(900ms);
    EXPECT_FALSE(playback.state().demoEnabled);
}

TEST_F(PlaybackTest, SmoothingSlidesAndBlursBriefly) {
    playback.play({sidebarSmoothing, false});
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, false, false}));
    queue.advance(1800ms);
    EXPECT_EQ(playback.state(), (PreviewDemoState{false, true, true}));
    EXPECT_EQ(seen.back().second, PreviewPlayback::Motion::slide);
    queue.advance(260ms);
    EXPECT_EQ(playback.state(), (PreviewDemoState{false, true, false}));
    EXPECT_EQ(seen.back().second, PreviewPlayback::Motion::blurFade);
    // The blur is on again at the end of this step, so the second slide came less than 260 ms ago.
    // Counted from the first slide it would have come after 1540 ms, and the blur would already be
    // gone.
    queue.advance(1800ms);
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, false, true}));
    // Switching to another option mid-slide brings the sidebar back and clears the blur at once.
    playback.play({wonderbarTint, false});
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, false, false}));
}

TEST_F(PlaybackTest, ReducedMotionShowsTheOptionOnAndNeverMoves) {
    playback.play({titlebar, true});
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, true, false}));
    EXPECT_EQ(Preview::statusText(false, titlebar, playback.state().demoEnabled), "sidebar-only titlebar · on");
    // Time passes without a step; the option stays shown as on.
    queue.advance(60s);
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, true, false}));
    // Back to none: the plain settings with the sidebar in place.
    playback.play({std::nullopt, true});
    EXPECT_EQ(playback.state(), (PreviewDemoState{true, false, false}));
}

TEST_F(PlaybackTest, StoppingLeavesTheStateAndCancelsTheLoop) {
    playback.play({pageMargins, false});
    queue.advance(1800ms);
    // The loop had just switched the option off, and stopping neither restores it nor leaves a
    // task on the queue.
    playback.stop();
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(playback.state(), (PreviewDemoState{false, true, false}));
}

}  // namespace theme_preview_tests
}  // namespace mirl
