#include <gtest/gtest.h>

#include "core/ui/CursorRegion.h"

using namespace mirl;
using namespace mirl::CursorRegion;

TEST(CursorRegion, TheKnobsCursorShowsOnlyOverItsOvalWhileTheRegionHasAHandler) {
    const Rect knob{10, 20, 18, 18};  // centre (19, 29)
    struct Case {
        bool handler;
        bool dragging;
        double x, y;
        Cursor expected;
    };
    const Case cases[] = {
        {true, false, 19, 29, Cursor::knob},
        {true, false, 10, 29, Cursor::knob},       // the oval's left end
        {true, false, 28, 29, Cursor::knob},       // its right end
        {true, false, 10.5, 20.5, Cursor::arrow},  // the square's corner lies outside the oval
        {true, false, 27.5, 37.5, Cursor::arrow},
        {true, false, 9.9, 29, Cursor::arrow},
        {true, false, 100, 5, Cursor::arrow},
        {true, true, 19, 29, Cursor::closedHand},  // dragging, over the knob or anywhere
        {true, true, 500, -40, Cursor::closedHand},
        {false, false, 19, 29, Cursor::arrow},  // a disabled control
        {false, true, 19, 29, Cursor::arrow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cursorAt(c.handler, c.dragging, knob, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(CursorRegion, AnEmptyKnobHasNoInside) {
    EXPECT_FALSE(ovalContains({5, 5, 0, 0}, 5, 5));
    EXPECT_FALSE(ovalContains({5, 5, -4, 4}, 4, 6));
    EXPECT_EQ(squareAround(22, 44, 18), (Rect{13, 35, 18, 18}));
    // An oval wider than tall: the ends of the long axis are in, the short axis ends too.
    const Rect wide{0, 0, 40, 10};
    EXPECT_TRUE(ovalContains(wide, 0, 5));
    EXPECT_TRUE(ovalContains(wide, 20, 0));
    EXPECT_FALSE(ovalContains(wide, 4, 1));
}
