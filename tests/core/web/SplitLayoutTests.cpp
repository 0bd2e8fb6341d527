/*
 * Checks the arithmetic behind the split view and the page area with plain numbers, so no window
 * is built. The split cases rest on one rule, the clamp: drags, steps and the spoken percentage
 * are tested at widths where its limits bite as well as where they do not. The page cases go from
 * the page rectangle to its animation, then to the web view frame, click-through band and
 * identities. Out-of-range and non-numeric input is mixed in, because a size or fraction must stay
 * drawable whatever comes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/web/PageGeometry.h"
#include "core/web/SplitLayout.h"

using namespace mirl;

namespace {
// NaN makes every ordered comparison false, so a plain range check does not catch it. That is why
// it has cases of its own beside the infinities.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
}  // namespace

TEST(SplitLayout, ClampKeepsEachPaneAtLeast240PointsOrHalves) {
    struct Case {
        double fraction, width, expected;
    };
    // The divider takes 8 points before the limits are worked out. At 808 wide, 800 remain and 240
    // / 800 gives the range 0.3 to 0.7, so 0.1 becomes 0.3 and 0.31 stays. At 488 the 480 left is
    // exactly two minimum panes, so 0.5 is the one fraction allowed. One point more opens a narrow
    // range starting at 240 / 481. Below that, or with a fraction that is not finite, the result
    // is half.
    const Case cases[] = {
        {0.5, 1008, 0.5},  {0.1, 808, 0.3},   {0.9, 808, 0.7},   {0.31, 808, 0.31},
        {0.1, 400, 0.5},   {0.9, 400, 0.5},   {0.2, 488, 0.5},   {0.2, 489, 240.0 / 481},
        {notANumber, 1008, 0.5},  {infinity, 1008, 0.5}, {-infinity, 1008, 0.5}, {0.7, 8, 0.5},
        {0.7, 0, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SplitLayout::clamp(c.fraction, c.width), c.expected, 1e-9) << c.fraction << " @ " << c.width;
}

TEST(SplitLayout, PanesShareTheWidthLessTheDivider) {
    // 1008 less the 8-point divider leaves 1000, so half is 500 for each pane.
    auto panes = SplitLayout::panes(0.5, 1008);
    EXPECT_DOUBLE_EQ(panes.left, 500);
    EXPECT_DOUBLE_EQ(panes.right, 500);
    // A fraction that is not a number is drawn at half.
    panes = SplitLayout::panes(notANumber, 1008);
    EXPECT_DOUBLE_EQ(panes.left, 500);
    // Narrower than the divider: one point shared, halves.
    panes = SplitLayout::panes(0.8, 4);
    EXPECT_DOUBLE_EQ(panes.left, 0.5);
}

TEST(SplitLayout, DraggingMovesTheDividerOneForOneWithinTheClamp) {
    // The drag distance is divided by the width without the divider: 80 / 800 adds 0.1. The drag
    // of -400 would reach 0 and stops at 0.3, while a 400-point area has no room to move and stays
    // at half.
    EXPECT_NEAR(SplitLayout::dragged(0.5, 80, 808), 0.6, 1e-12);
    EXPECT_NEAR(SplitLayout::dragged(0.5, -400, 808), 0.3, 1e-12);
    EXPECT_NEAR(SplitLayout::dragged(0.5, 120, 400), 0.5, 1e-12);
    EXPECT_NEAR(SplitLayout::dragged(0.5, 0, 808), 0.5, 1e-12);
}

TEST(SplitLayout, StepsAndTheSpokenValueTakeTheWholePercent) {
    struct Case {
        double shown;
        bool up;
        double width;
        const char* spoken;
    };
    // A step is 0.05 and passes through the clamp. At 808 wide, 0.3 down and 0.7 up therefore stay
    // where they are, and at 400 the value stays at half.
    const Case cases[] = {
        // Truncating 0.55 − ε would read 54.
        {0.6, false, 1008, "left pane 55 percent"},
        {0.5, true, 1008, "left pane 55 percent"},
        {0.3, false, 808, "left pane 30 percent"},
        {0.7, true, 808, "left pane 70 percent"},
        {0.5, true, 400, "left pane 50 percent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLayout::accessibilityValue(SplitLayout::stepped(c.shown, c.up, c.width)), c.spoken)
            << c.shown << (c.up ? " up" : " down");
    EXPECT_EQ(SplitLayout::accessibilityValue(SplitLayout::clamp(notANumber, 1008)), "left pane 50 percent");
    EXPECT_EQ(SplitLayout::accessibilityValue(notANumber), "left pane 50 percent");
    // The whole percent, not the nearest: a 489-point area holds the left pane at 240 of 481.
    EXPECT_EQ(SplitLayout::accessibilityValue(SplitLayout::clamp(0.1, 489)), "left pane 49 percent");
    EXPECT_EQ(SplitLayout::accessibilityValue(0.6666), "left pane 66 percent");
    EXPECT_EQ(SplitLayout::accessibilityValue(0.999), "left pane 99 percent");
}

TEST(SplitLayout, RestoredFractionsAreClampedAndNonNumbersRefused) {
    // No width is known here, so the limits are the fixed 0.05 and 0.95 instead of the 240-point
    // rule. Exact equality holds because a value within the limits comes back unchanged.
    EXPECT_EQ(SplitLayout::restoredFraction(0.99), 0.95);
    EXPECT_EQ(SplitLayout::restoredFraction(0.01), 0.05);
    EXPECT_EQ(SplitLayout::restoredFraction(0.4), 0.4);
    EXPECT_EQ(SplitLayout::restoredFraction(notANumber), std::nullopt);
    EXPECT_EQ(SplitLayout::restoredFraction(infinity), std::nullopt);
}

TEST(SplitLayout, MinimumWindowWidthAddsTheSidebarWhenItShows) {
    // The floor is 500 for the content plus the sidebar's 240 when it shows, and the larger of
    // floor and request wins: 740 beats 400, but 900 beats 740.
    EXPECT_EQ(SplitLayout::minimumWidth(400, true, 240), 740);
    EXPECT_EQ(SplitLayout::minimumWidth(400, false, 240), 500);
    EXPECT_EQ(SplitLayout::minimumWidth(900, true, 240), 900);
}

TEST(PageGeometry, PageRectangleLeavesTheSidebarGapAndSideChat) {
    // The gap is taken once from the width and twice from the height: 1000 - 250 - 8 = 742 and 700
    // - 16 = 684. A side chat of 320 narrows the page to 422.
    EXPECT_EQ(PageGeometry::pageRect(1000, 700, 250, 8, 0), (PageRect{250, 8, 742, 684}));
    EXPECT_EQ(PageGeometry::pageRect(1000, 700, 250, 8, 320), (PageRect{250, 8, 422, 684}));
    // Here the sums are 200 - 258 and 10 - 16, both below zero, and each side is held at 0.
    auto negative = PageGeometry::pageRect(200, 10, 250, 8, 0);
    EXPECT_EQ(negative.width, 0);
    EXPECT_EQ(negative.height, 0);
}

TEST(PageGeometry, TransitionAnimatesOnlyForASidebarChangeWithMotionAllowed) {
    PageRect before{0, 0, 1000, 700}, after{250, 8, 742, 684};
    // These values are matched to the fields by position, so reordering the flags in the struct
    // would change this input without a compile error. Every case below copies it and changes one
    // thing.
    PageGeometry::ViewportMotionInput input{true, false, false, false, true, before, after};
    EXPECT_TRUE(PageGeometry::animates(input));
    auto reduced = input;
    reduced.reduceMotion = true;
    auto off = input;
    off.resizeTransition = false;
    auto resized = input;
    resized.sizeChanged = true;
    auto empty = input;
    empty.current = PageRect{};
    auto same = input;
    same.target = before;
    auto idle = input;
    idle.animateNextLayout = false;
    // A layout change that was not asked to animate still does so when a movement is already under
    // way.
    auto retarget = idle;
    retarget.moving = true;
    // Only the first element names std::pair. The list takes its type from that one, and the
    // braced elements convert to it.
    for (const auto& [name, c] : {std::pair{"reduced", reduced}, {"off", off}, {"resized", resized},
                                  {"empty", empty}, {"same", same}, {"idle", idle}})
        EXPECT_FALSE(PageGeometry::animates(c)) << name;
    EXPECT_TRUE(PageGeometry::animates(retarget));
}

TEST(PageGeometry, MotionTransformShowsTheNewRectangleWhereTheOldOneWas) {
    PageRect from{0, 0, 1000, 700}, to{250, 8, 750, 684};
    // The transform is applied to the new rectangle and makes it look like the old one: 1000 / 750
    // widens it, and -250 and -8 move its corner back to the origin.
    auto t = PageGeometry::motionTransform(from, to, 0, 0);
    EXPECT_NEAR(t.scaleX, 1000.0 / 750, 1e-12);
    EXPECT_NEAR(t.translateX, -250, 1e-12);
    EXPECT_NEAR(t.translateY, -8, 1e-12);
    EXPECT_EQ(PageGeometry::motionTransform(from, PageRect{}, 0, 0), PageGeometry::MotionTransform{});
    // Progress runs from the old place to the new one, so 0 keeps the whole transform and 1 ends
    // at the default, with nothing left over.
    EXPECT_EQ(PageGeometry::interpolate(t, 1), PageGeometry::MotionTransform{});
    EXPECT_EQ(PageGeometry::interpolate(t, 0), t);
}

TEST(PageGeometry, SidebarCurveAndBlurFollowTheirKeyframes) {
    EXPECT_EQ(PageGeometry::sidebarCurve(0), 0);
    EXPECT_EQ(PageGeometry::sidebarCurve(1), 1);
    EXPECT_GT(PageGeometry::sidebarCurve(0.3), 0.7);  // a fast start
    EXPECT_EQ(PageGeometry::sidebarCurve(notANumber), 0);
    // The blur is at 3 by 0.076, still there at 0.2, and falls to nothing at 0.38.
    EXPECT_NEAR(PageGeometry::blurRadiusAt(0.076, 0), 3, 1e-9);
    EXPECT_NEAR(PageGeometry::blurRadiusAt(0.2, 0), 3, 1e-9);
    EXPECT_NEAR(PageGeometry::blurRadiusAt(0.38, 0), 0, 1e-9);
    EXPECT_GT(PageGeometry::blurRadiusAt(0.34, 0), 0);
}

TEST(PageGeometry, WebViewFrameLeavesTheFallbackStripAndRoundsToDevicePixels) {
    // 300.3 less the strip of 10 is 290.3 points, or 580.6 pixels at scale 2. That rounds to 581
    // pixels, which is 290.5 points.
    auto frame = PageGeometry::webViewFrame(800, 300.3, 10, 2);
    EXPECT_DOUBLE_EQ(frame.height, 290.5);
    EXPECT_DOUBLE_EQ(frame.y, 10);
    auto full = PageGeometry::webViewFrame(800, 600, 0, 1);
    EXPECT_EQ(full, (PageRect{0, 0, 800, 600}));
    EXPECT_TRUE(PageGeometry::webViewFrame(0, 600, 0, 1).empty());
    EXPECT_TRUE(PageGeometry::webViewFrame(800, 30, 44, 1).empty());

    EXPECT_EQ(PageGeometry::clickThroughBand(44, std::nullopt, 44), 44);
    EXPECT_EQ(PageGeometry::clickThroughBand(0, 20.0, 44), 20);
    EXPECT_TRUE(PageGeometry::inClickThroughBand(10, 600, 44));
    // The band's lower end is exclusive, so a point at 44 is outside a band of 44, and a band of 0
    // holds no point.
    EXPECT_FALSE(PageGeometry::inClickThroughBand(44, 600, 44));
    EXPECT_FALSE(PageGeometry::inClickThroughBand(10, 600, 0));
}

TEST(PageGeometry, PageAreaSizesAndIdentities) {
    EXPECT_EQ(PageGeometry::cornerRadius(8, false), 8);
    EXPECT_EQ(PageGeometry::cornerRadius(0, true), 0);
    EXPECT_EQ(PageGeometry::cornerRadius(0, false), 16);
    EXPECT_EQ(PageGeometry::surfaceViewport(1200, 800, 250, 8, 0, false, 0),
              (PageGeometry::ViewportSize{942, 784}));
    EXPECT_EQ(PageGeometry::surfaceViewport(1200, 800, 0, 0, 0, true, 32),
              (PageGeometry::ViewportSize{1200, 734}));
    EXPECT_EQ(PageGeometry::surfaceTopInset(true, 32), 0);
    EXPECT_EQ(PageGeometry::surfaceTopInset(false, 32), 32);
    EXPECT_EQ(PageGeometry::pageTopPadding(false, false, false, 32), 32);
    EXPECT_EQ(PageGeometry::pageTopPadding(false, false, true, 32), 0);
    // The bar is never narrower than 4 points, so it can be seen at progress 0. NaN counts as no
    // progress.
    EXPECT_EQ(PageGeometry::loadingBarWidth(1000, 0), 4);
    EXPECT_EQ(PageGeometry::loadingBarWidth(1000, 0.5), 500);
    EXPECT_EQ(PageGeometry::loadingBarWidth(1000, notANumber), 4);
    Uuid a = Uuid::make(), b = Uuid::make();
    // The split's identity names both tabs in order, while a single tab has a different prefix, so
    // the two cannot be mistaken for each other.
    EXPECT_EQ(PageGeometry::surfaceIdentity(BrowserSplit{a, b, 0.5}, a),
              "split:" + a.toString() + ":" + b.toString());
    EXPECT_EQ(PageGeometry::surfaceIdentity(std::nullopt, a), "tab:" + a.toString());
    EXPECT_EQ(PageGeometry::contentID(a, std::nullopt), a.toString() + ":");
}
