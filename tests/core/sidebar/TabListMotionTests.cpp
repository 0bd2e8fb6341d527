#include <gtest/gtest.h>

#include <optional>

#include "SidebarIDs.h"
#include "core/sidebar/TabClosingMotion.h"
#include "core/sidebar/TabListMotion.h"

namespace mirl {
namespace {

using test::uuid;

TabInsertionLayout listOf(std::initializer_list<int> ids) {
    std::vector<TabInsertionLayout::Row> rows;
    for (int id : ids) rows.push_back({uuid(id), false, 32, std::nullopt});
    return TabInsertionLayout(rows);
}

DropIndicatorPlacement lineBefore(const TabInsertionLayout& layout, std::size_t index, double leading = 12) {
    return {index, layout.offsets[index] + 2, leading, 12};
}

TEST(EasedValue, EasesOutToItsTargetAndTurnsFromWhereItStands) {
    EasedValue value(0);
    value.moveTo(12, 0.14, 10);
    struct Case {
        double at;
        double value;
        bool moving;
    };
    const Case cases[] = {
        {9, 0, true},  // before the start it stands where it set off
        {10, 0, true},
        {10.035, 12 * easeOut(0.25), true},
        {10.07, 12 * easeOut(0.5), true},
        {10.14, 12, false},
        {11, 12, false},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(value.value(c.at), c.value, 1e-9) << c.at;
        EXPECT_EQ(value.moving(c.at), c.moving) << c.at;
    }
    // Half-way it runs out most of the way already: an ease out.
    EXPECT_GT(value.value(10.07), 6);

    // Turned back mid-way, it sets off from where it is drawn.
    const double there = value.value(10.07);
    value.moveTo(0, 0.14, 10.07);
    EXPECT_NEAR(value.value(10.07), there, 1e-9);
    EXPECT_NEAR(value.value(10.21), 0, 1e-9);

    // Without a duration it stands at its target at once.
    value.moveTo(5, 0, 20);
    EXPECT_EQ(value.value(20), 5);
    EXPECT_FALSE(value.moving(20));
}

TEST(TabListMotion, TheIndicatorFadesInGlidesAndFadesOutWhereItStood) {
    const auto layout = listOf({1, 2, 3, 4});
    TabListMotion motion;
    motion.update(layout, std::nullopt, true, 0);
    EXPECT_FALSE(motion.indicator(0));
    EXPECT_FALSE(motion.moving(0));

    // It shows on its line at once, fading in.
    const auto before2 = lineBefore(layout, 2);
    motion.update(layout, before2, true, 1);
    struct Case {
        double at;
        double top;
        double opacity;
    };
    const double half = easeOut(0.5);
    for (const auto& c : {Case{1, 74, 0}, Case{1.07, 74, half}, Case{1.14, 74, 1}}) {
        auto pose = motion.indicator(c.at);
        ASSERT_TRUE(pose) << c.at;
        EXPECT_NEAR(pose->top, c.top, 1e-9) << c.at;
        EXPECT_NEAR(pose->opacity, c.opacity, 1e-9) << c.at;
        EXPECT_EQ(pose->leading, 12);
    }
    EXPECT_TRUE(motion.moving(1.1));
    EXPECT_FALSE(motion.moving(1.1401));

    // To the line before row 1, deeper into a group: it glides there, up and in.
    const auto before1 = lineBefore(layout, 1, 28);
    motion.update(layout, before1, true, 2);
    for (const auto& c : {Case{2, 74, 1}, Case{2.07, 74 + (38 - 74) * half, 1}, Case{2.14, 38, 1}}) {
        auto pose = motion.indicator(c.at);
        ASSERT_TRUE(pose) << c.at;
        EXPECT_NEAR(pose->top, c.top, 1e-9) << c.at;
        EXPECT_NEAR(pose->opacity, c.opacity, 1e-9) << c.at;
    }
    EXPECT_NEAR(motion.indicator(2.07)->leading, 12 + 16 * half, 1e-9);

    // Cleared, it fades out on its last line and is gone.
    motion.update(layout, std::nullopt, true, 3);
    EXPECT_NEAR(motion.indicator(3.07)->opacity, 1 - half, 1e-9);
    EXPECT_EQ(motion.indicator(3.07)->top, 38);
    EXPECT_FALSE(motion.indicator(3.14));
    EXPECT_FALSE(motion.moving(3.1401));

    // Shown again once it has gone, it starts on its new line rather than gliding from the old.
    motion.update(layout, before2, true, 4);
    EXPECT_EQ(motion.indicator(4.01)->top, 74);
}

TEST(TabListMotion, RowsFromTheIndicatorOnMakeRoomAndGoBack) {
    const auto layout = listOf({1, 2, 3, 4});
    TabListMotion motion;
    motion.update(layout, std::nullopt, true, 0);
    const double half = easeOut(0.5);
    struct Case {
        int row;
        double at;
        double offset;
    };
    motion.update(layout, lineBefore(layout, 2), true, 1);
    motion.update(layout, lineBefore(layout, 1), true, 1.07);
    const Case cases[] = {
        // Rows 3 and 4 move down once and stay there; row 2 follows a line that passes it.
        {1, 1.07, 0},         {1, 2, 0},
        {2, 1.07, 0},         {2, 1.14, 12 * half},  {2, 2, 12},
        {3, 1.035, 12 * easeOut(0.25)}, {3, 1.07, 12 * half}, {3, 1.14, 12}, {3, 2, 12},
        {4, 1.14, 12},
    };
    for (const auto& c : cases) EXPECT_NEAR(motion.rowOffset(uuid(c.row), c.at), c.offset, 1e-9) << c.row << " " << c.at;

    // With the line gone, they go back up together.
    motion.update(layout, std::nullopt, true, 3);
    for (int row : {2, 3, 4}) {
        EXPECT_NEAR(motion.rowOffset(uuid(row), 3.07), 12 * (1 - half), 1e-9) << row;
        EXPECT_EQ(motion.rowOffset(uuid(row), 3.14), 0) << row;
    }
    EXPECT_EQ(motion.rowOffset(uuid(9), 3), 0) << "a row the list does not hold stands in its place";
}

TEST(TabListMotion, RowsThatChangePlacesSlideFromWhereTheyWereDrawn) {
    TabListMotion motion;
    motion.update(listOf({1, 2, 3}), std::nullopt, true, 0);
    // Row 1 moves after row 2: both trade places over 0.16 s; row 3 keeps its place.
    motion.update(listOf({2, 1, 3}), std::nullopt, true, 1);
    const double half = easeOut(0.5);
    struct Case {
        int row;
        double at;
        double offset;
    };
    const Case cases[] = {
        {1, 1, -36}, {1, 1.08, -36 * (1 - half)}, {1, 1.16, 0},
        {2, 1, 36},  {2, 1.08, 36 * (1 - half)},  {2, 1.16, 0},
        {3, 1, 0},   {3, 1.08, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(motion.rowOffset(uuid(c.row), c.at), c.offset, 1e-9) << c.row << " " << c.at;
    EXPECT_TRUE(motion.moving(1.15));
    EXPECT_FALSE(motion.moving(1.1601));

    // A change in the middle of a slide sets off from where the row is drawn then: drawn tops
    // run on without a jump.
    const auto before = listOf({2, 1, 3});
    const double drawn = before.offsets[1] + motion.rowOffset(uuid(1), 1.08);
    const auto after = listOf({2, 3, 1});
    motion.update(after, std::nullopt, true, 1.08);
    EXPECT_NEAR(after.offsets[2] + motion.rowOffset(uuid(1), 1.08), drawn, 1e-9);
    EXPECT_EQ(motion.rowOffset(uuid(1), 1.24), 0);

    // A new row comes in from the top edge by its own height while the rows after it slide
    // down to make room.
    motion.update(listOf({4, 2, 3, 1}), std::nullopt, true, 2);
    EXPECT_EQ(motion.rowOffset(uuid(4), 2), -32);
    EXPECT_EQ(motion.rowOffset(uuid(4), 2.16), 0);
    EXPECT_NEAR(motion.rowOffset(uuid(2), 2), -36, 1e-9);
}

using Kind = TabListMotion::Style::Kind;

TEST(TabListMotion, NewRowsComeInFadingAndSlidingFromTheNewTabsEdgeOrOnlyFadeWithReducedMotion) {
    const double half = easeOut(0.5);
    struct Case {
        const char* name;
        TabListMotion::Style style;
        bool first;  // the change is the first look of the list
        double offsetAtStart, offsetHalfway, opacityAtStart, opacityHalfway;
    };
    const Case cases[] = {
        {"from the top", {Kind::move, true}, false, -32, -32 * (1 - half), 0, half},
        {"from the bottom", {Kind::move, false}, false, 32, 32 * (1 - half), 0, half},
        {"reduced motion fades in place", {Kind::fade, true}, false, 0, 0, 0, half},
        {"unanimated it is there at once", {Kind::jump, true}, false, 0, 0, 1, 1},
        {"a replaced list just shows", {Kind::move, true, false}, false, 0, 0, 1, 1},
        {"a row with its own entrance", {Kind::move, true, true, {uuid(4)}}, false, 0, 0, 1, 1},
        {"the first look of the list just shows", {Kind::move, true}, true, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabListMotion motion;
        if (!c.first) motion.update(listOf({1, 2}), std::nullopt, true, 0);
        motion.update(listOf({1, 4, 2}), std::nullopt, c.style, 1);
        EXPECT_NEAR(motion.rowOffset(uuid(4), 1), c.offsetAtStart, 1e-9);
        EXPECT_NEAR(motion.rowOffset(uuid(4), 1.08), c.offsetHalfway, 1e-9);
        EXPECT_NEAR(motion.rowOpacity(uuid(4), 1), c.opacityAtStart, 1e-9);
        EXPECT_NEAR(motion.rowOpacity(uuid(4), 1.08), c.opacityHalfway, 1e-9);
        EXPECT_EQ(motion.rowOffset(uuid(4), 1.16), 0);
        EXPECT_EQ(motion.rowOpacity(uuid(4), 1.16), 1);
        EXPECT_EQ(motion.moving(1.15), c.opacityAtStart < 1 || (!c.first && c.style.kind == Kind::move));
        EXPECT_FALSE(motion.moving(1.1601));
        // Rows that were there stay opaque.
        EXPECT_EQ(motion.rowOpacity(uuid(1), 1), 1);
        EXPECT_EQ(motion.rowOpacity(uuid(2), 1.08), 1);
        EXPECT_TRUE(motion.leavingRows(1).empty());
    }
}

TEST(TabListMotion, WithReducedMotionRowsThatGoFadeOutWhereTheyWereDrawn) {
    TabListMotion motion;
    const TabListMotion::Style reduced{Kind::fade};
    motion.update(listOf({1, 2, 3}), std::nullopt, reduced, 0);
    // Row 2 goes: it fades out on its old place while row 3 stands at once where it belongs.
    motion.update(listOf({1, 3}), std::nullopt, reduced, 1);
    const double half = easeOut(0.5);
    auto leaving = motion.leavingRows(1.08);
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_EQ(leaving[0].id, uuid(2));
    EXPECT_EQ(leaving[0].top, 36);
    EXPECT_NEAR(leaving[0].opacity, 1 - half, 1e-9);
    EXPECT_EQ(motion.rowOffset(uuid(3), 1), 0);
    EXPECT_TRUE(motion.moving(1.15));
    EXPECT_TRUE(motion.leavingRows(1.16).empty());
    EXPECT_FALSE(motion.moving(1.1601));

    // A row that comes back while it fades out is a row again, fading in, not a picture.
    motion.update(listOf({1, 3}), std::nullopt, reduced, 2);
    motion.update(listOf({1}), std::nullopt, reduced, 3);
    ASSERT_EQ(motion.leavingRows(3.05).size(), 1u);
    motion.update(listOf({1, 3}), std::nullopt, reduced, 3.05);
    EXPECT_TRUE(motion.leavingRows(3.05).empty());
    EXPECT_EQ(motion.rowOpacity(uuid(3), 3.05), 0);

    // With full motion a row that goes vanishes; unanimated, a fading row is cut short.
    for (Kind kind : {Kind::move, Kind::jump}) {
        SCOPED_TRACE(kind == Kind::move ? "move" : "jump");
        TabListMotion other;
        other.update(listOf({1, 2, 3}), std::nullopt, reduced, 0);
        other.update(listOf({1, 2}), std::nullopt, kind == Kind::move ? TabListMotion::Style{Kind::move} : reduced, 1);
        if (kind == Kind::jump) other.update(listOf({1, 2}), std::nullopt, TabListMotion::Style{Kind::jump}, 1.02);
        EXPECT_TRUE(other.leavingRows(1.02).empty());
        EXPECT_FALSE(other.moving(1.02));
    }
}

TEST(TabListMotion, WithoutAnimationEverythingStandsAtItsTargetAtOnce) {
    const auto layout = listOf({1, 2, 3});
    for (bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "cut short" : "from rest");
        TabListMotion motion;
        motion.update(layout, std::nullopt, true, 0);
        if (midway) {
            // Animations already running are cut short by an unanimated change.
            motion.update(layout, lineBefore(layout, 1), true, 1);
            motion.update(listOf({2, 1, 3}), lineBefore(layout, 1), true, 1.02);
            ASSERT_TRUE(motion.moving(1.03));
        }
        const auto next = listOf({3, 1, 2});
        motion.update(next, lineBefore(next, 2), false, 1.03);
        EXPECT_FALSE(motion.moving(1.03));
        EXPECT_EQ(motion.rowOffset(uuid(3), 1.03), 0);
        EXPECT_EQ(motion.rowOffset(uuid(1), 1.03), 0);
        EXPECT_EQ(motion.rowOffset(uuid(2), 1.03), 12);
        auto pose = motion.indicator(1.03);
        ASSERT_TRUE(pose);
        EXPECT_EQ(*pose, (TabListMotion::IndicatorPose{74, 12, 12, 1}));
        motion.update(next, std::nullopt, false, 1.04);
        EXPECT_FALSE(motion.indicator(1.04));
        EXPECT_EQ(motion.rowOffset(uuid(2), 1.04), 0);
        EXPECT_FALSE(motion.moving(1.04));
    }
}

}  // namespace
}  // namespace mirl
