#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "core/sidebar/TraySettle.h"
#include "core/sidebar/window/SidebarGestures.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

struct Move {
    double dx = 0, dy = 0;
};

class SidebarGestureTest : public WindowTest {
protected:
    SidebarGestureTest()
        : gestures(
              SidebarGestures::Window{
                  .context = *window,
                  .omnibar = window->omnibar,
                  .tabList = window->tabList,
                  .profileSwitch = window->profileSwitch,
                  .traySwipeDistance = window->traySwipeDistance,
                  .switchProfile = [this](int offset,
                                          bool animated) { window->switchProfile(offset, animated); },
              },
              env.mainQueue) {
        gestures.setBounds(220, 800);
        // The tray, when a test opens it, covers the sidebar's bottom 226 points.
        gestures.tray.section = [this] { return section; };
        gestures.tray.setSection = [this](TraySection s, bool animated) {
            section = s;
            sectionAnimated = animated;
        };
    }

    SidebarScroll precise(double dx, double dy, ScrollPhase phase, double y = 100) {
        SidebarScroll event;
        event.dx = dx;
        event.dy = dy;
        event.precise = true;
        event.phase = phase;
        event.time = time;
        event.x = 100;
        event.y = y;
        return event;
    }
    // A whole trackpad gesture: began, the moves, then the end; answers what each event answered.
    std::vector<bool> swipe(const std::vector<Move>& moves, ScrollPhase end = ScrollPhase::ended,
                            double y = 100, bool inside = true) {
        std::vector<bool> taken;
        taken.push_back(gestures.scroll(precise(0, 0, ScrollPhase::began, y), inside));
        for (const auto& move : moves) {
            time += 0.01;
            taken.push_back(gestures.scroll(precise(move.dx, move.dy, ScrollPhase::changed, y), inside));
        }
        time += 0.01;
        if (end != ScrollPhase::none) taken.push_back(gestures.scroll(precise(0, 0, end, y), inside));
        return taken;
    }
    bool notch(double delta, bool shift = true, bool inside = true, double y = 100) {
        SidebarScroll event;
        event.dy = delta;
        event.shift = shift;
        event.time = time;
        event.x = 100;
        event.y = y;
        return gestures.scroll(event, inside);
    }
    void openTray(TraySection s) {
        section = s;
        gestures.tray.progress = 1;
    }

    SidebarGestures gestures;
    double time = 100;
    std::optional<TraySection> section;
    bool sectionAnimated = false;
};

TEST_F(SidebarGestureTest, AProfileSwipeIsCapturedOnlyWhenClearlyHorizontal) {
    struct Case {
        std::vector<Move> moves;
        bool captured, rejected;
    } cases[] = {
        {{{-6, 0}, {-6, 0}}, false, false},             // exactly 12: not yet
        {{{-6.25, 3}, {-6.25, 3}}, true, false},        // 12.5 with 6 vertical
        {{{-6, 6.5}, {-6, 6.5}}, false, true},          // vertical 13 over horizontal 12
        {{{-6, 6.5}, {-6, 6.5}, {-40, 0}}, false, true},  // and it stays rejected
        {{{-10, 6}, {-10, 6}}, false, false},           // 20 against 12: not twice as wide
    };
    for (const auto& c : cases) {
        swipe(c.moves, ScrollPhase::none);
        EXPECT_EQ(gestures.profileGesture().captured, c.captured) << c.moves.size();
        EXPECT_EQ(gestures.profileGesture().rejected, c.rejected) << c.moves.size();
        gestures.scroll(precise(0, 0, ScrollPhase::cancelled), true);
        window->profileSwitch.swipeDistance = 0;
    }
}

TEST_F(SidebarGestureTest, TheSidebarFollowsTheFingersAndSwitchesPastTheThreshold) {
    // Toward the next profile: the distance follows the fingers, opposite to their sum.
    auto taken = swipe({{-20, 0}, {-30, 0}}, ScrollPhase::none);
    EXPECT_EQ(taken, (std::vector<bool>{false, true, true}));
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 50);
    EXPECT_DOUBLE_EQ(window->profileSwitch.resistance.get(), 0);
    // A release short of 0.42 × 220 = 92.4 points springs back, however quick.
    EXPECT_TRUE(gestures.scroll(precise(0, 0, ScrollPhase::ended), true));
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);

    // 92.4 points or more switches; within 0.24 s of the start, animated.
    swipe({{-50, 0}, {-42.4, 0}});
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
    EXPECT_TRUE(window->profileSwitch.transitionBounces.get());
}

TEST_F(SidebarGestureTest, TheLastProfileOnlyRubberBandsAndACancelNeverSwitches) {
    // At the first profile, toward the previous one: resistance of horizontal ÷ 12, at most 8.
    swipe({{20, 0}, {16, 0}}, ScrollPhase::none);
    EXPECT_DOUBLE_EQ(window->profileSwitch.resistance.get(), 3);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
    gestures.scroll(precise(200, 0, ScrollPhase::changed), true);
    EXPECT_DOUBLE_EQ(window->profileSwitch.resistance.get(), 8);
    gestures.scroll(precise(0, 0, ScrollPhase::ended), true);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_DOUBLE_EQ(window->profileSwitch.resistance.get(), 0);

    // Past the threshold, but cancelled.
    swipe({{-60, 0}, {-60, 0}}, ScrollPhase::cancelled);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);

    // A distance never exceeds the sidebar's width.
    swipe({{-60, 0}, {-600, 0}}, ScrollPhase::none);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 220);
}

TEST_F(SidebarGestureTest, ASlowSwitchIsNotAnimatedAndSwipesWaitOutTabDrags) {
    swipe({{-50, 0}}, ScrollPhase::none);
    time += 1;
    gestures.scroll(precise(-50, 0, ScrollPhase::changed), true);
    gestures.scroll(precise(0, 0, ScrollPhase::ended), true);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_FALSE(window->profileSwitch.transitionBounces.get());

    // While a tab is dragged, nothing is taken or published.
    window->tabList.draggedTabID = Uuid::make();
    EXPECT_EQ(swipe({{50, 0}, {50, 0}}), (std::vector<bool>(4, false)));
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
}

TEST_F(SidebarGestureTest, ASwipeBegunOutsideTheSidebarOrUnderReduceMotionMovesNothing) {
    EXPECT_EQ(swipe({{-100, 0}}, ScrollPhase::ended, 100, false), (std::vector<bool>(3, false)));
    EXPECT_EQ(window->selectedProfileID.get(), first);

    gestures.reduceMotion = true;
    swipe({{-50, 0}}, ScrollPhase::none);
    EXPECT_TRUE(gestures.profileGesture().captured);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
    gestures.scroll(precise(-50, 0, ScrollPhase::changed), true);
    gestures.scroll(precise(0, 0, ScrollPhase::ended), true);
    EXPECT_EQ(window->selectedProfileID.get(), second);
}

TEST_F(SidebarGestureTest, TraySwipesStepSectionsWithinTheirEnds) {
    openTray(TraySection::downloads);
    double bottom = 700;  // inside the tray's band at the bottom
    // x = 9, y = 6 is captured over the tray; the offset toward the previous section stops at 0.
    swipe({{9, 6}}, ScrollPhase::none, bottom);
    EXPECT_TRUE(gestures.swipingTray());
    EXPECT_TRUE(gestures.traySwipe().captured);
    EXPECT_DOUBLE_EQ(window->traySwipeDistance.get(), 0);
    gestures.scroll(precise(0, 0, ScrollPhase::ended, bottom), true);
    EXPECT_EQ(section, TraySection::downloads);

    // Toward the next: the offset stops at the page width, 46.5 without an anchor; a release
    // past 0.42 of it steps, with animation.
    swipe({{-30, 0}, {-40, 0}}, ScrollPhase::none, bottom);
    EXPECT_DOUBLE_EQ(window->traySwipeDistance.get(), 46.5);
    gestures.scroll(precise(0, 0, ScrollPhase::ended, bottom), true);
    EXPECT_EQ(section, TraySection::history);
    EXPECT_TRUE(sectionAnimated);
    EXPECT_DOUBLE_EQ(window->traySwipeDistance.get(), 0);

    // At "more" the offset cannot go above 0.
    section = TraySection::more;
    swipe({{-30, 0}}, ScrollPhase::none, bottom);
    EXPECT_DOUBLE_EQ(window->traySwipeDistance.get(), 0);
    gestures.scroll(precise(0, 0, ScrollPhase::ended, bottom), true);
    EXPECT_EQ(section, TraySection::more);
}

TEST_F(SidebarGestureTest, TheTrayZoneNeedsAnOpenTrayAndUsesItsArea) {
    openTray(TraySection::history);
    gestures.tray.progress = 0.9;
    // 90 % open: the same swipe acts on profiles.
    swipe({{-50, 0}, {-50, 0}}, ScrollPhase::ended, 700);
    EXPECT_FALSE(gestures.swipingTray());
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_EQ(section, TraySection::history);

    // With the tray's area known, the area decides and sets the page width: (206 − 6) × 0.25.
    gestures.tray.progress = 1;
    gestures.tray.anchor = SidebarGestures::Area{0, 100, 206, 50};
    swipe({{-30, 0}, {-30, 0}}, ScrollPhase::none, 120);
    EXPECT_TRUE(gestures.swipingTray());
    EXPECT_DOUBLE_EQ(window->traySwipeDistance.get(), 50);
    // A release below 0.42 × 50 = 21 of projected travel stays.
    gestures.scroll(precise(0, 0, ScrollPhase::cancelled, 120), true);
    EXPECT_EQ(section, TraySection::history);
    swipe({{9, 6}}, ScrollPhase::none, 700);
    EXPECT_FALSE(gestures.swipingTray());
    // A vertical sum over 8 rejects a tray swipe.
    gestures.scroll(precise(0, 0, ScrollPhase::cancelled, 700), true);
    swipe({{1, 9}, {-40, 0}}, ScrollPhase::ended, 120);
    EXPECT_TRUE(gestures.traySwipe().rejected);
    EXPECT_EQ(section, TraySection::history);
}

TEST_F(SidebarGestureTest, ShiftWheelNotchesStepProfilesWithAPause) {
    // Two notches toward the next profile within 0.3 s switch once.
    EXPECT_TRUE(notch(-1));
    time += 0.1;
    EXPECT_TRUE(notch(-1));
    EXPECT_EQ(window->selectedProfileID.get(), second);
    // A third notch within 0.28 s of the switch is dropped, not added.
    time += 0.1;
    EXPECT_TRUE(notch(1));
    time += 0.2;
    EXPECT_TRUE(notch(1));
    EXPECT_EQ(window->selectedProfileID.get(), second);
    time += 0.1;
    EXPECT_TRUE(notch(1));
    EXPECT_EQ(window->selectedProfileID.get(), first);

    // A notch in the other direction first resets the sum; notches far apart never add up.
    time += 1;
    notch(-1);
    time += 0.1;
    notch(1);
    time += 0.1;
    notch(-1);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    time += 0.5;
    notch(-1);
    EXPECT_EQ(window->selectedProfileID.get(), first);
    // Two more reach the last profile; past it the notches are spent without effect.
    time += 0.1;
    notch(-1);
    time += 1;
    notch(-1);
    time += 0.1;
    notch(-1);
    EXPECT_EQ(window->selectedProfileID.get(), second);
}

TEST_F(SidebarGestureTest, WheelsAreLeftAloneWithoutShiftDuringDragsAndOutside) {
    EXPECT_FALSE(notch(-2, false));
    EXPECT_FALSE(notch(-2, true, false));
    window->tabList.draggedTabID = Uuid::make();
    EXPECT_FALSE(notch(-2));
    window->tabList.draggedTabID = std::nullopt;
    EXPECT_EQ(window->selectedProfileID.get(), first);
    // A broken delta is taken and does nothing.
    EXPECT_TRUE(notch(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(window->selectedProfileID.get(), first);

    // Over the open tray the wheel steps sections, without animation.
    openTray(TraySection::favorites);
    notch(-1, true, true, 700);
    time += 0.1;
    notch(-1, true, true, 700);
    EXPECT_EQ(section, TraySection::more);
    EXPECT_FALSE(sectionAnimated);
    EXPECT_EQ(window->selectedProfileID.get(), first);
}

TEST_F(SidebarGestureTest, EscapeEndsATabDragAndAClickInsideClosesTheAddressBar) {
    window->tabList.draggedTabID = Uuid::make();
    window->tabList.pinDropPreview = PinDropPreview{false, std::nullopt};
    gestures.escape();
    EXPECT_FALSE(window->tabList.draggedTabID.get());
    EXPECT_FALSE(window->tabList.pinDropPreview.get());

    window->omnibar.visible = true;
    gestures.pressed(false);
    EXPECT_TRUE(window->omnibar.visible.get());
    gestures.pressed(true);
    EXPECT_FALSE(window->omnibar.visible.get());
}

TEST_F(SidebarGestureTest, LeftOverSwipeValuesAreClearedOnTheNextTurnAfterAMove) {
    window->profileSwitch.swipeDistance = 30;
    window->profileSwitch.resistance = 2;
    gestures.moved();
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 30);
    env.mainQueue.runUntilIdle();
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
    EXPECT_DOUBLE_EQ(window->profileSwitch.resistance.get(), 0);

    // Values that changed meanwhile stay.
    window->profileSwitch.swipeDistance = 30;
    gestures.moved();
    window->profileSwitch.swipeDistance = 40;
    env.mainQueue.runUntilIdle();
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 40);

    // A scroll runs a pending reset first.
    gestures.moved();
    notch(-1, false);
    EXPECT_DOUBLE_EQ(window->profileSwitch.swipeDistance.get(), 0);
}

TEST_F(SidebarGestureTest, PhaselessScrollsBeginAndEndByThemselves) {
    int ends = 0;
    ScrollPhaseTracker tracker(env.mainQueue, [&] { ++ends; });
    EXPECT_EQ(tracker.next(), ScrollPhase::began);
    env.mainQueue.advance(100ms);
    EXPECT_EQ(tracker.next(), ScrollPhase::changed);
    env.mainQueue.advance(100ms);
    EXPECT_EQ(ends, 0);
    env.mainQueue.advance(60ms);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(tracker.running());
    EXPECT_EQ(tracker.next(), ScrollPhase::began);
    // An end the toolkit told stops the quiet timer.
    tracker.finish();
    env.mainQueue.advance(1s);
    EXPECT_EQ(ends, 1);
}

TEST(TraySettleTest, TheSpringStartsWhereTheTrayIsAndEndsAtItsTarget) {
    struct Case {
        bool open;
        double progress, pointsPerSecond;
        double from, velocity;
    } cases[] = {
        {true, 0, 0, 0, 0},
        {true, 0.3, 5000, 0.3, 2},  // far too fast: 2 per second at most
        {false, 1.2, -5000, 1.06, -2},
        {false, 0.5, std::numeric_limits<double>::quiet_NaN(), 0.5, 0},
        {true, 0, 113, 0, 0.5},
    };
    for (const auto& c : cases) {
        auto settle = TraySettle::towards(c.open, c.progress, c.pointsPerSecond);
        EXPECT_DOUBLE_EQ(settle.from, c.from);
        EXPECT_DOUBLE_EQ(settle.velocity, c.velocity);
        EXPECT_DOUBLE_EQ(settle.at(0), c.from);
        EXPECT_DOUBLE_EQ(settle.at(0.65), c.open ? 1 : 0);
        EXPECT_TRUE(settle.done(0.65));
        EXPECT_FALSE(settle.done(0.64));
    }
    // An opening tray overshoots a little; a closing one, thrown hard, never goes below 0.
    auto opening = TraySettle::towards(true, 0, 2000);
    double highest = 0, lowest = 1;
    for (double t = 0; t < 0.65; t += 0.016) highest = std::max(highest, opening.at(t));
    EXPECT_GT(highest, 1);
    auto closing = TraySettle::towards(false, 1, -5000);
    for (double t = 0; t < 0.65; t += 0.016) lowest = std::min(lowest, closing.at(t));
    EXPECT_EQ(lowest, 0);
}

TEST(TraySettleTest, TheToggleClosesAMostlyOpenTrayAndReopensTheLastSection) {
    EXPECT_EQ(trayToggleTarget(0.51, TraySection::history), std::nullopt);
    EXPECT_EQ(trayToggleTarget(0.5, TraySection::history), TraySection::history);
    EXPECT_EQ(trayToggleTarget(0, std::nullopt), TraySection::downloads);
}

}  // namespace
}  // namespace mirl::test
