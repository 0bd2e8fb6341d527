/*
 * Feeds pointer events by hand to the two state machines behind editing widgets, one for dragging
 * a card and one for resizing it. The drag machine goes from idle through pressed to dragging and
 * decides at the end whether the card is hidden; the resize machine turns pointer offsets into
 * sizes and reports a size only when it changes. Both return to rest when they end, and then a new
 * press or begin is needed.
 */
#include <gtest/gtest.h>

#include "core/start/StartWidgetPointer.h"

using namespace mirl;

namespace {

// Spans 100 to 500 across and 100 to 400 down; with the margin of 16 the edges lie at 84 and 516,
// and at 84 and 416.
const StartRect grid{100, 100, 400, 300};
using Ending = StartWidgetDragMachine::Ending;

// Brings a machine to the dragging state by moving exactly the four points that start a drag.
StartWidgetDragMachine dragging() {
    StartWidgetDragMachine machine;
    machine.press({200, 200});
    EXPECT_TRUE(machine.move({204, 200}));
    return machine;
}

}  // namespace

TEST(StartWidgetDragMachine, ADragStartsAtFourPoints) {
    StartWidgetDragMachine machine;
    EXPECT_FALSE(machine.move({10, 10})) << "no press, no drag";
    machine.press({0, 0});
    EXPECT_FALSE(machine.move({3.9, 0}));
    EXPECT_EQ(machine.phase(), StartWidgetDragMachine::Phase::pressed);
    // The distance is measured from the press, not from the last move, and four points are enough.
    EXPECT_TRUE(machine.move({0, 4}));
    EXPECT_FALSE(machine.move({0, 40})) << "it starts once";
    // Once a drag runs, neither a new press nor a release changes the phase.
    machine.press({0, 0});
    machine.release();
    EXPECT_EQ(machine.phase(), StartWidgetDragMachine::Phase::dragging)
        << "the session ends the drag, not a release";
}

TEST(StartWidgetDragMachine, OutsideIsBeyondTheGridGrownBySixteenPoints) {
    struct Case {
        StartPoint point;
        bool outside;
    };
    // The enlarged edge itself is still inside: the corner 516, 416 is in, while 83.9 and 517 are
    // out.
    const Case cases[] = {
        {{300, 300}, false}, {{85, 300}, false}, {{83.9, 300}, true}, {{516, 416}, false},
        {{517, 300}, true},  {{300, 83}, true},  {{300, 417}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartWidgetDragMachine::isOutside(c.point, grid), c.outside)
            << c.point.x << "," << c.point.y;
    EXPECT_FALSE(StartWidgetDragMachine::isOutside(StartPoint{0, 0}, std::nullopt))
        << "no grid: never outside";
    // A grid without any size is treated like no grid, so a card cannot be hidden before there is
    // one to leave.
    EXPECT_FALSE(StartWidgetDragMachine::isOutside(StartPoint{0, 0}, StartRect{10, 10, 0, 0}));
    EXPECT_FALSE(StartWidgetDragMachine::isOutside(std::nullopt, grid));
}

TEST(StartWidgetDragMachine, TheEndHidesOnlyWithoutATargetOutsideTheGrid) {
    struct Case {
        Ending ending;
        StartPoint point;
        bool escaped;
        bool landed;
        bool hides;
    };
    // The point 510, 300 lies past the grid but within its margin, so the card stays. Escape, a
    // landing on the grid or a cancel keeps the card even far outside.
    const Case cases[] = {
        {Ending::noTarget, {900, 900}, false, false, true},
        {Ending::failed, {900, 900}, false, false, true},
        {Ending::noTarget, {510, 300}, false, false, false},
        {Ending::dropped, {300, 300}, false, true, false},
        // The grid took it, wherever the pointer is said to be by then.
        {Ending::dropped, {900, 900}, false, true, false},
        // A drop that the grid never took reached nobody: a release outside the window, or one
        // whose "no target" answer had not come back yet.
        {Ending::dropped, {900, 900}, false, false, true},
        {Ending::dropped, {300, 300}, false, false, false},
        {Ending::noTarget, {900, 900}, true, false, false},
        {Ending::cancelledByUser, {900, 900}, false, false, false},
    };
    for (const auto& c : cases) {
        auto machine = dragging();
        // The return value says whether the hide look changed. A new drag does not hide, so the
        // first move reports a change exactly when its point is outside.
        EXPECT_TRUE(machine.pointerMoved(c.point, grid) == StartWidgetDragMachine::isOutside(c.point, grid));
        // Both must be told before `end`, which uses them for its answer and resets the machine to
        // idle.
        if (c.escaped) machine.escape();
        if (c.landed) machine.landed();
        EXPECT_EQ(machine.end(c.ending, c.point, grid), c.hides) << static_cast<int>(c.ending);
        EXPECT_EQ(machine.phase(), StartWidgetDragMachine::Phase::idle);
        EXPECT_FALSE(machine.hiding());
    }
}

TEST(StartWidgetDragMachine, TheHideLookChangesOnlyWhenThePointerCrossesTheEdge) {
    auto machine = dragging();
    EXPECT_FALSE(machine.pointerMoved(StartPoint{300, 300}, grid));
    EXPECT_TRUE(machine.pointerMoved(StartPoint{700, 300}, grid));
    EXPECT_TRUE(machine.hiding());
    // Still outside, so there is no change to report although the look stays on.
    EXPECT_FALSE(machine.pointerMoved(StartPoint{800, 300}, grid));
    EXPECT_TRUE(machine.pointerMoved(StartPoint{300, 300}, grid));
    EXPECT_FALSE(machine.hiding());
}

TEST(StartWidgetResizeMachine, NothingBeforeTwoPointsThenEachChangeOnce) {
    StartWidgetResizeMachine machine;
    EXPECT_FALSE(machine.drag(50, 50)) << "no resize runs";
    // A small card in a column 372 wide, with two columns to grow into.
    machine.begin(StartWidgetSize::small, 372, 2);
    EXPECT_FALSE(machine.drag(1.9, 0));
    EXPECT_FALSE(machine.drag(2, 0)) << "two points in, still small";
    EXPECT_EQ(machine.drag(0, 110), StartWidgetSize::tall);
    EXPECT_FALSE(machine.drag(0, 120)) << "the same size is not reported twice";
    // Offsets count from the beginning of the resize, not from the last call, so going back to 50
    // makes the card small again and that is reported as a new change.
    EXPECT_EQ(machine.drag(0, 50), StartWidgetSize::small);
    EXPECT_EQ(machine.drag(0, 110), StartWidgetSize::tall);
    // Hands out the last size and ends the resize.
    EXPECT_EQ(machine.finish(true), StartWidgetSize::tall);
    EXPECT_FALSE(machine.active());
}

TEST(StartWidgetResizeMachine, AClickEscapeOrRemovalStoresNothing) {
    StartWidgetResizeMachine machine;
    machine.begin(StartWidgetSize::small, 372, 2);
    EXPECT_FALSE(machine.finish(true)) << "a click without moving";
    machine.begin(StartWidgetSize::small, 372, 2);
    machine.drag(0, 1.9);
    EXPECT_FALSE(machine.finish(true)) << "1.9 points is no move";
    machine.begin(StartWidgetSize::small, 372, 2);
    // Far enough to change the size, so the empty answer that follows comes from passing false and
    // not from a lack of movement.
    machine.drag(0, 200);
    EXPECT_FALSE(machine.finish(false)) << "Escape";
    EXPECT_FALSE(machine.finish(true)) << "nothing runs any more";
}
