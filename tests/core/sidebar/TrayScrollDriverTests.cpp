#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/sidebar/TrayScrollDriver.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

using Phase = TrayScrollReading::Phase;
using namespace std::chrono_literals;

class TrayScrollDriverTest : public ::testing::Test {
protected:
    TrayScrollDriverTest() {
        driver.changed = [this](double p) {
            changes.push_back(p);
            driver.progress = p;
        };
        driver.settled = [this](bool open, double speed) { settles.push_back({open, speed}); };
    }

    // A reading over a 240 × 600 view, `above` points over its bottom edge, at the clock's time.
    TrayScrollReading reading(double vertical, unsigned phase, double above = 40, double horizontal = 0) {
        TrayScrollReading r;
        r.width = 240;
        r.height = 600;
        r.x = 100;
        r.y = 600 - above;
        r.time = std::chrono::duration<double>(clock.monotonic()).count();
        r.phase = phase;
        r.vertical = vertical;
        r.horizontal = horizontal;
        return r;
    }
    TrayScrollReading wheel(double lines, double above = 40) {
        auto r = reading(lines, 0, above);
        r.precise = false;
        return r;
    }
    // A touchpad swipe of `steps` samples of `each` points, 50 ms apart, without its end.
    bool swipe(double each, int steps, double above = 40) {
        bool consumed = driver.handle(reading(0, Phase::began, above));
        for (int i = 0; i < steps; ++i) {
            clock.advance(50ms);
            consumed = driver.handle(reading(each, Phase::changed, above));
        }
        return consumed;
    }

    struct Settle {
        bool open;
        double speed;
    };

    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    TrayScrollDriver driver{queue, clock};
    std::vector<double> changes;
    std::vector<Settle> settles;
};

TEST(TrayPullGestureTest, FollowsTheDeltasAndProjectsTheFlick) {
    TrayPullGesture gesture;
    EXPECT_DOUBLE_EQ(gesture.update(113, 1.0), 0.5);
    EXPECT_EQ(gesture.speed, 0);  // no earlier sample
    EXPECT_DOUBLE_EQ(gesture.update(500, 1.5), 1.0);
    EXPECT_DOUBLE_EQ(gesture.speed, 1000);
    // Samples closer than a frame count as one frame apart.
    gesture.update(-10, 1.501);
    EXPECT_DOUBLE_EQ(gesture.speed, -1200);
    // Not finite: nothing changes.
    const auto before = gesture.progress;
    gesture.update(std::numeric_limits<double>::quiet_NaN(), 2);
    gesture.update(10, std::numeric_limits<double>::infinity());
    EXPECT_EQ(gesture.progress, before);
    EXPECT_DOUBLE_EQ(*gesture.lastTime, 1.501);

    struct Case {
        double progress, speed, at;
        bool open;
        double recent;
    };
    const Case cases[] = {
        {0.45, 300, 0.1, true, 300},      // 300 × 0.13 / 226 lifts 0.45 past the middle
        {0.45, 300, 0.25, false, 0},      // the speed is too old
        {0.45, -300, 0.1, false, -300},
        {0.1, 3500, 0.0, false, 3500},    // the projection adds at most 0.35
        {0.16, 9000, 0.0, true, 3500},    // speeds are clamped to 3500
        {0.5, 0, 0.0, true, 0},
        {0.6, -9000, 0.0, false, -3500},
        {0.45, 300, -0.1, false, 0},      // earlier than the last sample
    };
    for (const auto& c : cases) {
        TrayPullGesture g{c.progress, 1.0, c.speed};
        EXPECT_EQ(g.shouldOpen(1.0 + c.at), c.open) << c.progress << " " << c.speed << " " << c.at;
        EXPECT_DOUBLE_EQ(g.recentSpeed(1.0 + c.at), c.recent) << c.progress << " " << c.speed << " " << c.at;
    }
    EXPECT_FALSE((TrayPullGesture{0.45, std::nullopt, 3000}.shouldOpen(1)));
}

TEST_F(TrayScrollDriverTest, ASlowSwipeNearTheBottomOpensTheTrayStepByStep) {
    EXPECT_TRUE(swipe(10, 5));
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_NEAR(changes.back(), 50.0 / 226, 1e-9);
    EXPECT_TRUE(driver.captured());
    // Lifting the fingers at a slow pull settles by projection: closed.
    EXPECT_TRUE(driver.handle(reading(0, Phase::ended)));
    ASSERT_EQ(settles.size(), 1u);
    EXPECT_FALSE(settles[0].open);
    EXPECT_DOUBLE_EQ(settles[0].speed, 200);
    // The momentum that follows is swallowed up to its end, and no further.
    auto momentum = reading(5, 0);
    momentum.momentumPhase = Phase::changed;
    EXPECT_TRUE(driver.handle(momentum));
    momentum.momentumPhase = Phase::ended;
    EXPECT_TRUE(driver.handle(momentum));
    momentum.momentumPhase = Phase::changed;
    EXPECT_FALSE(driver.handle(momentum));
}

TEST_F(TrayScrollDriverTest, OnlyPullsThatStartWhereAndHowTheyMayAreTaken) {
    // Too high above the bottom edge while the tray is closed.
    EXPECT_FALSE(swipe(10, 3, 60));
    // While the tray is partly open anywhere over the view pulls it.
    driver.progress = 0.5;
    EXPECT_TRUE(swipe(10, 3, 500));
    driver.handle(reading(0, Phase::cancelled, 500));
    ASSERT_EQ(settles.size(), 1u);
    // A cancelled pull settles by the owner's progress.
    EXPECT_TRUE(settles[0].open);
    EXPECT_EQ(settles[0].speed, 0);

    // Pushing down a closed tray or up a full one has nothing to move.
    driver.progress = 0;
    EXPECT_FALSE(swipe(-10, 3));
    driver.progress = 1;
    EXPECT_FALSE(swipe(10, 3));
    EXPECT_TRUE(swipe(-10, 1));

    // Outside the view, or in a window that is not ready.
    driver.reset();
    driver.progress = 0;
    driver.handle(reading(0, Phase::began));
    auto outside = reading(10, Phase::changed, 40);
    outside.x = -5;
    EXPECT_FALSE(driver.handle(outside));
    auto elsewhere = reading(10, Phase::changed);
    elsewhere.windowReady = false;
    EXPECT_FALSE(driver.handle(elsewhere));
    EXPECT_FALSE(driver.captured());
}

TEST_F(TrayScrollDriverTest, ASidewaysSwipeIsNeverTakenUntilTheNextGesture) {
    driver.handle(reading(0, Phase::began));
    clock.advance(50ms);
    EXPECT_FALSE(driver.handle(reading(2, Phase::changed, 40, 14)));
    clock.advance(50ms);
    // It turns vertical, but stays refused.
    EXPECT_FALSE(driver.handle(reading(40, Phase::changed)));
    EXPECT_FALSE(driver.handle(reading(40, Phase::changed)));
    // Small sideways sums leave the direction open until the vertical leads.
    driver.handle(reading(0, Phase::began));
    EXPECT_FALSE(driver.handle(reading(1, Phase::changed, 40, 2)));
    EXPECT_TRUE(driver.handle(reading(8, Phase::changed)));
    EXPECT_TRUE(driver.captured());
}

TEST_F(TrayScrollDriverTest, AFastSwipeSettlesAtOnceAndTheRestIsSwallowed) {
    driver.handle(reading(0, Phase::began));
    clock.advance(10ms);
    EXPECT_TRUE(driver.handle(reading(8, Phase::changed)));
    clock.advance(10ms);
    EXPECT_TRUE(driver.handle(reading(20, Phase::changed)));  // 2000 points per second
    ASSERT_EQ(settles.size(), 1u);
    EXPECT_TRUE(settles[0].open);
    EXPECT_DOUBLE_EQ(settles[0].speed, 2000);
    EXPECT_FALSE(driver.captured());
    // The rest of the swipe, its end and its momentum reach no view and settle nothing more.
    EXPECT_TRUE(driver.handle(reading(-30, Phase::changed)));
    EXPECT_TRUE(driver.handle(reading(0, Phase::ended)));
    auto momentum = reading(10, 0);
    momentum.momentumPhase = Phase::began;
    EXPECT_TRUE(driver.handle(momentum));
    EXPECT_EQ(settles.size(), 1u);
    // A new gesture is looked at afresh.
    EXPECT_FALSE(driver.handle(reading(0, Phase::began, 300)));
}

TEST_F(TrayScrollDriverTest, AWheelMovesTwelvePointsANotchAndSettlesAMomentAfterTheLast) {
    std::vector<double> discrete;
    driver.discreteChanged = [&](double p) {
        discrete.push_back(p);
        driver.progress = p;
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(driver.handle(wheel(1, 40)));
        clock.advance(100ms);
        queue.runUntilIdle();
    }
    EXPECT_TRUE(changes.empty());
    ASSERT_EQ(discrete.size(), 10u);
    EXPECT_NEAR(discrete.back(), 120.0 / 226, 1e-9);
    EXPECT_TRUE(settles.empty());
    queue.advance(39ms);
    EXPECT_TRUE(settles.empty());
    queue.advance(1ms);
    ASSERT_EQ(settles.size(), 1u);
    // Measured 0.14 s after the last notch: the speed of 120 points a second still counts.
    EXPECT_TRUE(settles[0].open);
    EXPECT_DOUBLE_EQ(settles[0].speed, 120);
    EXPECT_FALSE(driver.captured());
    // Without a discrete receiver the wheel reports through `changed`.
    driver.discreteChanged = nullptr;
    driver.progress = 0;
    driver.handle(wheel(1));
    EXPECT_EQ(changes.size(), 1u);
    // The driver going away drops its pending end.
    {
        TrayScrollDriver gone(queue, clock);
        gone.handle(wheel(1));
    }
    queue.advance(1s);
    EXPECT_EQ(settles.size(), 2u);
}

TEST_F(TrayScrollDriverTest, ANewGestureSettlesTheOneInFlightByTheOwnersProgress) {
    driver.progress = 0.7;
    swipe(-10, 2, 300);
    EXPECT_TRUE(driver.captured());
    driver.handle(reading(0, Phase::began, 300));
    ASSERT_EQ(settles.size(), 1u);
    EXPECT_TRUE(settles[0].open);  // 0.7 less 20 points is still past the middle
    EXPECT_FALSE(driver.captured());
}

}  // namespace
}  // namespace mirl
