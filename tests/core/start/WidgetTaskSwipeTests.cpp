/*
 * Checks the sideways swipe on a task row, from the first scroll step to where the row comes to
 * rest. A gesture runs from begin through scroll steps to end, and the swipe object decides on the
 * way whether the row or the page gets it. The offset that end reports goes to settleWidgetTask,
 * which picks an action or a resting place.
 */
#include <gtest/gtest.h>

#include "core/start/WidgetTaskSwipe.h"

namespace mirl {
namespace {

TEST(WidgetTaskSwipe, ReleasesSettleByTheirOffset) {
    struct Case {
        double offset;
        WidgetTaskSettlement settlement;
    };
    const Case cases[] = {
        {-80, {WidgetTaskAction::none, -44}}, {80, {WidgetTaskAction::none, 44}},
        {-81, {WidgetTaskAction::remove, 0}}, {81, {WidgetTaskAction::toggle, 0}},
        {24, {WidgetTaskAction::none, 0}},    {25, {WidgetTaskAction::none, 44}},
        {-25, {WidgetTaskAction::none, -44}}, {-250, {WidgetTaskAction::remove, 0}},
        {0, {WidgetTaskAction::none, 0}},
    };
    // Beyond 80 the release acts: left removes, right toggles. From 25 to 80 the row rests open at
    // 44 on that side, and up to 24 it closes. Exactly 80 still rests.
    for (const auto& c : cases) EXPECT_EQ(settleWidgetTask(c.offset), c.settlement) << c.offset;
    EXPECT_FALSE(widgetTaskActionsShown(4));
    EXPECT_FALSE(widgetTaskActionsShown(-4));
    EXPECT_TRUE(widgetTaskActionsShown(4.5));
}

TEST(WidgetTaskSwipe, AHorizontalGestureIsCapturedAndFollowedLive) {
    WidgetTaskSwipe swipe;
    swipe.begin(true);
    // 12 across and 8 down is not yet a swipe (12 ≤ 1.5 × 8): the page gets it.
    auto undecided = swipe.scroll(12, 8);
    EXPECT_FALSE(undecided.consumed);
    EXPECT_FALSE(swipe.captured());
    EXPECT_FALSE(swipe.rejected());
    auto captured = swipe.scroll(20, 0);
    EXPECT_TRUE(captured.consumed);
    // The undecided step is not lost: 12 + 20 = 32. Scrolling by a positive amount moves the row
    // left, hence the minus sign.
    EXPECT_EQ(captured.changed, -32);
    // The live offset stops at −100; the release keeps the whole distance.
    EXPECT_EQ(swipe.scroll(200, 0).changed, -100);
    EXPECT_TRUE(swipe.momentum().consumed);
    auto released = swipe.end(false);
    EXPECT_TRUE(released.consumed);
    EXPECT_EQ(released.settled, -232);
    EXPECT_EQ(settleWidgetTask(*released.settled).action, WidgetTaskAction::remove);
}

TEST(WidgetTaskSwipe, AVerticalGestureStaysThePagesEvenWhenItTurns) {
    WidgetTaskSwipe swipe;
    swipe.begin(true);
    EXPECT_FALSE(swipe.scroll(2, 9).consumed);
    EXPECT_TRUE(swipe.rejected());
    // The rejection lasts for the gesture, so even 300 across cannot win the row back, and end has
    // no offset to settle.
    EXPECT_FALSE(swipe.scroll(300, 0).consumed);
    EXPECT_FALSE(swipe.end(false).settled);
    EXPECT_FALSE(swipe.momentum().consumed);
}

TEST(WidgetTaskSwipe, ARowRestingOpenSwipesBackFromThere) {
    WidgetTaskSwipe swipe;
    swipe.restingOffset = -44;
    swipe.begin(true);
    // The movement adds to the resting offset: −44 + 30 = −14. That is within 24, so the row
    // closes.
    EXPECT_EQ(swipe.scroll(-30, 0).changed, -14);
    EXPECT_EQ(swipe.end(false).settled, -14);
    EXPECT_EQ(settleWidgetTask(-14).translation, 0);
}

TEST(WidgetTaskSwipe, CancelledOrOutsideGestures) {
    WidgetTaskSwipe swipe;
    swipe.begin(true);
    swipe.scroll(50, 0);
    // Without the cancel, −50 would be released and the row would rest open at −44.
    EXPECT_EQ(swipe.end(true).settled, 0);
    swipe.begin(false);
    EXPECT_FALSE(swipe.scroll(50, 0).consumed);
    EXPECT_FALSE(swipe.end(false).consumed);
}

}  // namespace
}  // namespace mirl
