#include <gtest/gtest.h>

#include <chrono>

#include "core/sidebar/ProfileSwitchMotion.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

class ProfileSwitchMotionTest : public WindowTest {
protected:
    ProfileSwitchMotionTest()
        : motion({window->profileSwitch, window->selectedProfileID, window->application.profiles},
                 env.mainQueue, env.clock) {
        connections.push_back(
            window->profileSwitch.transitionID.changed().connect([this] { motion.restart(); }));
    }
    double now() const { return std::chrono::duration<double>(env.clock.monotonic()).count(); }
    double offset() const { return motion.listOffset(now()); }

    ProfileSwitchMotion motion;
};

TEST_F(ProfileSwitchMotionTest, TheNewListSlidesInFromTheSideAndTheOutgoingProfileGoesAfterTheSlide) {
    const double width = app.preferences().sidebarWidth;
    window->selectProfile(second, false);
    ASSERT_TRUE(window->profileSwitch.transitionOrigin.get());
    // Drawn once at its start, a sidebar's width towards the later profile.
    EXPECT_DOUBLE_EQ(offset(), width);
    env.mainQueue.runUntilIdle();
    EXPECT_TRUE(motion.moving(now()));
    env.mainQueue.advance(60ms);
    const double midway = offset();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, width);
    env.mainQueue.advance(219ms);
    EXPECT_TRUE(window->profileSwitch.transitionOrigin.get());
    EXPECT_LT(offset(), 0.01 * width);
    env.mainQueue.advance(1ms);
    EXPECT_FALSE(window->profileSwitch.transitionOrigin.get());
    EXPECT_DOUBLE_EQ(offset(), 0);
    EXPECT_FALSE(motion.moving(now()));
    // Back to the first profile the list comes from the other side.
    window->selectProfile(first, false);
    EXPECT_DOUBLE_EQ(offset(), -width);
}

TEST_F(ProfileSwitchMotionTest, ASwipeMovesTheListAndASwitchGoesOnFromWhereTheSwipeLeftIt) {
    const double width = app.preferences().sidebarWidth;
    struct Case {
        double swipe, resistance, shown;
    };
    const Case cases[] = {{80, 0, -80}, {-40, 0, 40}, {0, 6, 6}};
    for (const auto& c : cases) {
        window->profileSwitch.swipeDistance = c.swipe;
        window->profileSwitch.resistance = c.resistance;
        EXPECT_DOUBLE_EQ(offset(), c.shown);
    }
    window->profileSwitch.resistance = 0;
    window->profileSwitch.swipeDistance = 80;
    window->selectProfile(second, false);
    EXPECT_DOUBLE_EQ(offset(), width - 80);
}

TEST_F(ProfileSwitchMotionTest, ASecondSwitchTakesOverAndTheFirstLetsNothingGo) {
    window->selectProfile(second, false);
    env.mainQueue.runUntilIdle();
    env.mainQueue.advance(200ms);
    window->selectProfile(first, false);
    const auto origin = window->profileSwitch.transitionOrigin.get();
    ASSERT_TRUE(origin);
    EXPECT_EQ(*origin, second);
    // The first slide's hold would have ended here.
    env.mainQueue.advance(100ms);
    EXPECT_TRUE(window->profileSwitch.transitionOrigin.get());
    env.mainQueue.advance(180ms);
    EXPECT_FALSE(window->profileSwitch.transitionOrigin.get());
}

TEST_F(ProfileSwitchMotionTest, WithReducedMotionTheListStaysAndOnlyTheResistanceMovesIt) {
    motion.reduceMotion = true;
    window->profileSwitch.swipeDistance = 90;
    window->profileSwitch.resistance = -5;
    EXPECT_DOUBLE_EQ(offset(), -5);
    // The window starts no transition then, and the list stands still.
    env.desktop.reduceMotion = true;
    window->selectProfile(second, false);
    EXPECT_FALSE(window->profileSwitch.transitionOrigin.get());
    EXPECT_DOUBLE_EQ(offset(), 0);
}

TEST_F(ProfileSwitchMotionTest, PicturesOfTheNeighbourAndOfTheProfileLeftStandBesideTheList) {
    const double width = 260;
    using Placed = std::vector<ProfileSwitchMotion::PreviewPlacement>;
    auto previews = [&] { return motion.previews(now(), width); };
    EXPECT_EQ(previews(), Placed{});
    // Half a swipe towards the later profile: it comes in from the right, beside the list.
    window->profileSwitch.swipeDistance = 130;
    EXPECT_EQ(previews(), (Placed{{second, -130 + width}}));
    // Towards the earlier side of the first profile there is nothing.
    window->profileSwitch.swipeDistance = -40;
    EXPECT_EQ(previews(), Placed{});
    window->profileSwitch.swipeDistance = 0;
    // A switch: the profile left stands where the list stood, a sidebar's width before the new
    // list, and goes with the slide.
    window->selectProfile(second, false);
    const double start = app.preferences().sidebarWidth;
    EXPECT_EQ(previews(), (Placed{{first, start - width}}));
    env.mainQueue.runUntilIdle();
    env.mainQueue.advance(60ms);
    ASSERT_EQ(previews().size(), 1u);
    EXPECT_DOUBLE_EQ(previews()[0].offset, offset() - width);
    // A swipe back towards the profile being left shows it once only.
    window->profileSwitch.swipeDistance = -30;
    ASSERT_EQ(previews().size(), 1u);
    EXPECT_EQ(previews()[0].profile, first);
    env.mainQueue.advance(300ms);
    EXPECT_EQ(previews(), (Placed{{first, offset() - width}}));
    window->profileSwitch.swipeDistance = 0;
    EXPECT_EQ(previews(), Placed{});
    // With reduced motion no picture shows.
    motion.reduceMotion = true;
    window->profileSwitch.swipeDistance = -130;
    EXPECT_EQ(previews(), Placed{});
}

}  // namespace
}  // namespace mirl::test
