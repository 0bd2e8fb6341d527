#include <gtest/gtest.h>

#include <string>

#include "core/library/HistoryListLayout.h"

using namespace mirl;

namespace {

using ListItem = HistoryPresentation::ListItem;
using Kind = ListItem::Kind;

// A list from a pattern: 'd' a day, 's' a session, 'v' a visit.
std::vector<ListItem> itemsOf(const std::string& pattern) {
    std::vector<ListItem> items;
    for (char c : pattern) {
        ListItem item;
        item.kind = c == 'd' ? Kind::day : c == 's' ? Kind::session : Kind::visit;
        items.push_back(item);
    }
    return items;
}

HistoryListLayout layoutOf(const std::string& pattern) {
    HistoryListLayout layout(3, 24);
    layout.setHeights({20, 30, 40});
    layout.place(itemsOf(pattern));
    return layout;
}

}  // namespace

TEST(HistoryListLayout, PlacesLinesByTheirKindsHeights) {
    auto layout = layoutOf("dsvvdsv");
    const int tops[] = {0, 23, 56, 99, 142, 165, 198};
    ASSERT_EQ(layout.size(), 7u);
    for (std::size_t i = 0; i < layout.size(); ++i) EXPECT_EQ(layout.top(i), tops[i]) << i;
    EXPECT_EQ(layout.height(6), 40);
    // The last line, the spacing after it and the padding at the bottom.
    EXPECT_EQ(layout.height(), 198 + 40 + 3 + 24);
    EXPECT_EQ(layoutOf("").height(), 0);
}

TEST(HistoryListLayout, FindsTheLinesOnScreen) {
    // Lines: d [0,20) s [23,53) v [56,96) v [99,139) d [142,162) s [165,195) v [198,238).
    auto layout = layoutOf("dsvvdsv");
    struct Case {
        double top;
        double height;
        HistoryListLayout::Range expected;
    };
    const Case cases[] = {
        {0, 1, {0, 1}},      {0, 23, {0, 1}},   {0, 24, {0, 2}},
        {19.5, 1, {0, 1}},   {20, 3, {1, 1}},  // only the gap between two lines
        {21, 10, {1, 2}},    {60, 80, {2, 4}},  {96, 3, {3, 3}},
        {100, 1000, {3, 7}}, {237, 10, {6, 7}}, {238, 10, {7, 7}},  // past the last line
        {-50, 60, {0, 1}},   {0, 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.visible(c.top, c.height), c.expected) << c.top << " + " << c.height;
    EXPECT_EQ(layoutOf("").visible(0, 500), HistoryListLayout::Range{});
}

TEST(HistoryListLayout, PlacingFromAChangeGivesTheSameAsPlacingAll) {
    struct Case {
        const char* before;
        const char* after;
        std::size_t from;
    };
    const Case cases[] = {
        {"dsvvv", "dsvvvdsv", 5},     // appended
        {"dsvvvdsv", "dsv", 3},       // cut short
        {"dsvvdsvv", "dsvsvvdv", 3},  // changed in the middle
        {"dsvv", "", 0},
        {"", "dsv", 0},
        {"dsvv", "dsvvsv", 10},  // a position past both ends counts from the end of the shorter
    };
    for (const auto& c : cases) {
        auto spliced = layoutOf(c.before);
        spliced.place(itemsOf(c.after), c.from);
        auto whole = layoutOf(c.after);
        ASSERT_EQ(spliced.size(), whole.size()) << c.before << " → " << c.after;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(spliced.top(i), whole.top(i)) << c.after << " " << i;
            EXPECT_EQ(spliced.height(i), whole.height(i)) << c.after << " " << i;
        }
        EXPECT_EQ(spliced.height(), whole.height()) << c.after;
    }
}

TEST(HistoryListLayout, NewHeightsPlaceEveryLineAgain) {
    auto layout = layoutOf("dsvv");
    layout.setHeights({10, 10, 10});
    EXPECT_EQ(layout.top(3), 39);
    EXPECT_EQ(layout.height(), 39 + 10 + 3 + 24);
}
