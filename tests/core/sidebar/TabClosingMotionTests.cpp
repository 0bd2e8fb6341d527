#include <gtest/gtest.h>

#include "core/sidebar/TabClosingMotion.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

TEST(TabClosingMotionTest, TheRowSlidesTenPointsAndFadesOutEasingOut) {
    EXPECT_EQ(tabClosingPose(0ms), (TabClosingPose{1, 0, false}));
    EXPECT_EQ(tabClosingPose(160ms), (TabClosingPose{0, -10, true}));
    EXPECT_EQ(tabClosingPose(400ms), (TabClosingPose{0, -10, true}));
    // A time before the start (a clock read late) stands at the start.
    EXPECT_EQ(tabClosingPose(-5ms), (TabClosingPose{1, 0, false}));

    // Easing out: fast at first, slow at the end, always moving on.
    const auto half = tabClosingPose(80ms);
    EXPECT_FALSE(half.finished);
    EXPECT_LT(half.opacity, 0.4);
    EXPECT_GT(half.opacity, 0.2);
    EXPECT_NEAR(half.offsetX, -10 * (1 - half.opacity), 1e-9);
    double last = 1;
    for (int ms = 8; ms < 160; ms += 8) {
        const auto pose = tabClosingPose(std::chrono::milliseconds(ms));
        EXPECT_LT(pose.opacity, last) << ms;
        last = pose.opacity;
    }

    struct Case {
        double t, eased;
    };
    // The curve through (0, 0) and (0.58, 1).
    const Case cases[] = {{0, 0}, {1, 1}, {0.5, 0.6846}, {0.25, 0.3781}, {-1, 0}, {2, 1}};
    for (const auto& c : cases) EXPECT_NEAR(easeOut(c.t), c.eased, 2e-3) << c.t;
}

}  // namespace
}  // namespace mirl
