/*
 * Exercises the scroll state of a widget whose content may be taller than its area. The two
 * heights given to resize decide whether scrolling is allowed and how far, so the tests call it
 * before moving with scrollBy or reveal and reading offset back. Moves are held between 0 and
 * maximumOffset, and a later resize pulls the offset into the new range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/start/StartWidgetScroll.h"

using namespace mirl;

TEST(StartWidgetScroll, ScrollsOnlyContentMoreThanOneAndAHalfPointsTaller) {
    struct Case {
        double content, viewport;
        bool scrolls;
        double furthest;
    };
    const Case cases[] = {
        {0, 0, false, 0},        // nothing measured yet
        {100, 120, false, 0},    // shorter
        {121, 120, false, 0},    // 1 point taller
        {121.5, 120, false, 0},  // exactly the slack
        {122, 120, true, 2},     // 2 points taller
        {300, 120, true, 180},
    };
    // The slack decides whether scrolling starts but is not taken off the range: 122 in 120 may
    // scroll the full 2 points, not 0.5.
    for (const auto& c : cases) {
        StartWidgetScroll scroll;
        scroll.resize(c.content, c.viewport);
        EXPECT_EQ(scroll.scrolls(), c.scrolls) << c.content << " in " << c.viewport;
        EXPECT_DOUBLE_EQ(scroll.maximumOffset(), c.furthest) << c.content << " in " << c.viewport;
        // However far it is asked to go, it stays within what may scroll.
        scroll.scrollBy(1000);
        EXPECT_DOUBLE_EQ(scroll.offset, c.furthest) << c.content << " in " << c.viewport;
        scroll.scrollBy(-5000);
        EXPECT_DOUBLE_EQ(scroll.offset, 0) << c.content << " in " << c.viewport;
    }
}

TEST(StartWidgetScroll, ContentThatMayNotScrollNeverMoves) {
    StartWidgetScroll scroll;
    scroll.resize(121, 120);
    EXPECT_FALSE(scroll.scrollBy(10));
    EXPECT_FALSE(scroll.reveal(100, 121));
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_FALSE(scroll.scrollBy(std::numeric_limits<double>::quiet_NaN()));
}

TEST(StartWidgetScroll, ShrinkingContentBringsTheOffsetBack) {
    StartWidgetScroll scroll;
    scroll.resize(400, 100);
    ASSERT_TRUE(scroll.scrollBy(250));
    EXPECT_EQ(scroll.offset, 250);
    // 250 was valid while the end was 400 − 100 = 300. The end is now 200 − 100 = 100, so resize
    // itself must lower the offset.
    scroll.resize(200, 100);
    EXPECT_EQ(scroll.offset, 100) << "held at the new end";
    scroll.resize(100, 100);
    EXPECT_EQ(scroll.offset, 0) << "items removed: scrolling stops";
    scroll.resize(-5, std::numeric_limits<double>::infinity());
    EXPECT_EQ(scroll.contentHeight, 0);
    EXPECT_EQ(scroll.viewportHeight, 0);
}

TEST(StartWidgetScroll, RevealMovesTheLeastThatShowsASpan) {
    struct Case {
        double offset, top, bottom, expected;
    };
    // Content 400 high in a 100-point area.
    const Case cases[] = {
        {0, 10, 40, 0},        // already shown
        {0, 150, 180, 80},     // below: its bottom comes to the area's bottom
        {200, 150, 180, 150},  // above: its top comes to the area's top
        {0, 250, 400, 250},    // taller than the area: its top shows
        {0, 380, 420, 300},    // beyond the content: as far as it goes
    };
    // For 150 to 180 from offset 0, 180 − 100 = 80. The span 250 to 400 is 150 tall, so aligning
    // its bottom at 300 would hide its start; the top wins. 380 to 420 asks for 320 and is held at
    // 300.
    for (const auto& c : cases) {
        StartWidgetScroll scroll;
        scroll.resize(400, 100);
        scroll.scrollBy(c.offset);
        scroll.reveal(c.top, c.bottom);
        EXPECT_DOUBLE_EQ(scroll.offset, c.expected) << c.top << " to " << c.bottom << " from " << c.offset;
    }
}

TEST(StartWidgetScroll, ShortContentSitsCentredOrAtTheTop) {
    struct Case {
        double content, viewport, offset;
        bool centered;
        double top;
    };
    const Case cases[] = {
        {60, 100, 0, true, 20},  {60, 100, 0, false, 0},    {101, 100, 0, true, 0},
        {101, 100, 0, false, 0}, {300, 100, 50, true, -50}, {300, 100, 50, false, -50},
    };
    // Spare height is halved when centred: (100 − 60) / 2 = 20. At 101 in 100 that sum would give
    // −0.5, yet the top stays at 0. Once scrolled, the top is minus the offset, centred or not.
    for (const auto& c : cases) {
        StartWidgetScroll scroll;
        scroll.resize(c.content, c.viewport);
        scroll.scrollBy(c.offset);
        EXPECT_DOUBLE_EQ(scroll.contentTop(c.centered), c.top)
            << c.content << " in " << c.viewport << (c.centered ? ", centred" : "");
    }
}
