/*
 * Checks the address bar's animation numbers by passing in explicit times, so nothing waits for a
 * real clock. The curve tests cover duration, easing and the jump under reduced motion. The list
 * motion tests then follow card height, list height and list opacity through growing, shrinking
 * and a change halfway, all three moving along the same 0.18 second curve.
 */
#include <gtest/gtest.h>

#include "core/omnibar/OmnibarMotion.h"

namespace mirl {
namespace {

TEST(OmnibarMotionCurves, DurationsAndEasesAndJumpsUnderReducedMotion) {
    struct Case {
        const char* name;
        AnimationCurve curve;
        double duration;
        // Share of the way at a quarter, half and three quarters of the duration.
        double quarter, half, threeQuarters;
    };
    // The first four ease out as 1 - (1 - t)^2: a quarter of the way in time gives 1 - 0.5625 =
    // 0.4375. The overflow fade eases both ways, 2t^2 up to the middle, so a quarter gives 0.125
    // and three quarters 0.875.
    const Case cases[] = {
        {"list", OmnibarMotion::listCurve(false), 0.18, 0.4375, 0.75, 0.9375},
        {"overlay in", OmnibarMotion::overlayCurve(true, false), 0.1, 0.4375, 0.75, 0.9375},
        {"overlay out", OmnibarMotion::overlayCurve(false, false), 0.16, 0.4375, 0.75, 0.9375},
        {"close hover", OmnibarMotion::closeHoverCurve(false), 0.12, 0.4375, 0.75, 0.9375},
        {"overflow in", OmnibarMotion::overflowFadeCurve(true, false), 0.16, 0.125, 0.5, 0.875},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.curve.progress(0), 0) << c.name;
        EXPECT_NEAR(c.curve.progress(c.duration * 0.25), c.quarter, 1e-9) << c.name;
        EXPECT_NEAR(c.curve.progress(c.duration * 0.5), c.half, 1e-9) << c.name;
        EXPECT_NEAR(c.curve.progress(c.duration * 0.75), c.threeQuarters, 1e-9) << c.name;
        // A curve ends exactly at its duration, not shortly before, and progress stays at 1
        // afterwards instead of overshooting.
        EXPECT_FALSE(c.curve.finished(c.duration * 0.99)) << c.name;
        EXPECT_TRUE(c.curve.finished(c.duration)) << c.name;
        EXPECT_DOUBLE_EQ(c.curve.progress(c.duration * 2), 1) << c.name;
    }
    const AnimationCurve jumps[] = {
        OmnibarMotion::listCurve(true),
        OmnibarMotion::overlayCurve(true, true),
        OmnibarMotion::overlayCurve(false, true),
        OmnibarMotion::closeHoverCurve(true),
        OmnibarMotion::overflowFadeCurve(true, true),
        // The fade goes away at once even with full motion.
        OmnibarMotion::overflowFadeCurve(false, false),
    };
    for (const auto& curve : jumps) {
        // A jump is complete at time 0 already, so not even the first frame shows an in-between
        // value.
        EXPECT_TRUE(curve.finished(0));
        EXPECT_DOUBLE_EQ(curve.progress(0), 1);
    }
}

TEST(OmnibarMotionCurves, OverflowFadeOpacityAcrossTheStrip) {
    struct Case {
        double position, strength, opacity;
    };
    // The expected value is 1 - strength * (1 - position). Position 0.5 at strength 0.5 gives 1 -
    // 0.5 * 0.5 = 0.75, and strength 0 leaves the strip fully opaque. A strength of 3 counts as 1,
    // giving 0 and not -2.
    const Case cases[] = {
        {0, 1, 0}, {0.5, 1, 0.5}, {1, 1, 1}, {0, 0, 1}, {0.5, 0, 1}, {0, 0.5, 0.5}, {0.5, 0.5, 0.75},
        // Out of range is held to the strip and to the fade.
        {-1, 1, 0}, {2, 1, 1}, {0, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(OmnibarMotion::overflowFadeOpacity(c.position, c.strength), c.opacity)
            << c.position << " " << c.strength;
}

TEST(OmnibarListMotion, TheCardGrowsAndTheListFadesInEasingOut) {
    OmnibarListMotion motion;
    EXPECT_FALSE(motion.listShown(0));
    // 86 is the height of the card without a list. With one, the card is 87 higher than the list.
    EXPECT_EQ(motion.panelHeight(0), 86);
    // Three rows arrive: the card grows from 86 to 87 + 116 over 0.18 seconds.
    motion.follow(203, true, 10, false);
    // The list counts as shown from the first moment, although its height and opacity are still 0;
    // otherwise it could not be drawn fading in.
    EXPECT_TRUE(motion.listShown(10));
    EXPECT_TRUE(motion.animating(10));
    EXPECT_EQ(motion.panelHeight(10), 86);
    // 86 - 87 would be -1, so the list height is held at 0.
    EXPECT_EQ(motion.listHeight(10), 0);
    EXPECT_EQ(motion.listOpacity(10), 0);
    // 0.09 is half of 0.18 seconds, where the curve stands at 0.75: the card is at 86 + 87.75 =
    // 173.75 and the list at 86.75.
    EXPECT_NEAR(motion.panelHeight(10.09), 86 + 117 * 0.75, 1e-9);
    EXPECT_NEAR(motion.listHeight(10.09), 117 * 0.75 - 1, 1e-9);
    EXPECT_NEAR(motion.listOpacity(10.09), 0.75, 1e-9);
    // The animation ended at 10.18, so the values must be exact from here on.
    EXPECT_EQ(motion.panelHeight(10.2), 203);
    EXPECT_EQ(motion.listHeight(10.2), 116);
    EXPECT_EQ(motion.listOpacity(10.2), 1);
    EXPECT_FALSE(motion.animating(10.2));
}

TEST(OmnibarListMotion, ALeavingListStaysShownUntilItHasFadedAndAChangeMidwayStartsFromWhereItStands) {
    OmnibarListMotion motion;
    // Sets the end state without animating, giving the test a full list to start from: 203 - 87 =
    // 116.
    motion.jump(203, true);
    EXPECT_FALSE(motion.animating(0));
    EXPECT_EQ(motion.listHeight(0), 116);
    // The list goes: it fades while the card shrinks, and is drawn until then.
    motion.follow(86, false, 1, false);
    EXPECT_TRUE(motion.listShown(1.09));
    EXPECT_NEAR(motion.listOpacity(1.09), 0.25, 1e-9);
    EXPECT_NEAR(motion.panelHeight(1.09), 203 - 117 * 0.75, 1e-9);
    // Rows come back midway: the card grows again from the height it reached.
    const double reached = motion.panelHeight(1.09);
    // The new move starts from 115.25 and opacity 0.25, not from either end, so nothing leaps on
    // screen. It gets a full 0.18 seconds of its own and ends at 1.27, before the check at 1.3.
    motion.follow(239, true, 1.09, false);
    EXPECT_NEAR(motion.panelHeight(1.09), reached, 1e-9);
    EXPECT_NEAR(motion.listOpacity(1.09), 0.25, 1e-9);
    EXPECT_EQ(motion.panelHeight(1.3), 239);
    EXPECT_EQ(motion.listOpacity(1.3), 1);
    // Gone for good.
    motion.follow(86, false, 2, false);
    // Past 2.18 the fade is over, and only then does the list stop being shown.
    EXPECT_FALSE(motion.listShown(2.2));
    EXPECT_EQ(motion.listHeight(2.2), 0);
    EXPECT_EQ(motion.panelHeight(2.2), 86);
}

TEST(OmnibarListMotion, ReducedMotionJumps) {
    OmnibarListMotion motion;
    // The last argument asks for reduced motion: the target holds at the very time of the call,
    // with a list of 135 - 87 = 48.
    motion.follow(135, true, 5, true);
    EXPECT_FALSE(motion.animating(5));
    EXPECT_EQ(motion.panelHeight(5), 135);
    EXPECT_EQ(motion.listHeight(5), 48);
    EXPECT_EQ(motion.listOpacity(5), 1);
    motion.follow(86, false, 6, true);
    // Leaving jumps as well, so the list is gone at once instead of staying shown for a fade.
    EXPECT_FALSE(motion.listShown(6));
    EXPECT_EQ(motion.panelHeight(6), 86);
}

}  // namespace
}  // namespace mirl
