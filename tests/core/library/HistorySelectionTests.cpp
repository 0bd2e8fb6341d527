#include <gtest/gtest.h>

#include "core/library/HistorySelection.h"
#include "HistoryFixtures.h"

using namespace mirl;
using namespace mirl::test;

TEST(HistorySelection, FollowsClicks) {
    const std::vector<Uuid> ordered = {repeatedID('1'), repeatedID('2'), repeatedID('3'), repeatedID('4'), repeatedID('5')};
    auto id = [&](int n) { return ordered[n - 1]; };
    struct Click {
        int row;
        bool ctrl;
        bool shift;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<int> selected;
        std::optional<int> anchor;
    };
    const Case cases[] = {
        {"plain", {{2, false, false}, {4, false, false}}, {4}, 4},
        {"ctrl adds", {{2, false, false}, {4, true, false}}, {2, 4}, 4},
        {"ctrl removes and anchors", {{2, false, false}, {4, true, false}, {2, true, false}}, {4}, 2},
        {"shift range", {{2, false, false}, {4, false, true}}, {2, 3, 4}, 2},
        {"shift backwards", {{4, false, false}, {1, false, true}}, {1, 2, 3, 4}, 4},
        {"shift replaces", {{1, false, false}, {5, true, false}, {2, false, true}}, {2, 3, 4, 5}, 5},
        {"ctrl shift adds", {{1, false, false}, {5, true, false}, {3, true, true}}, {1, 3, 4, 5}, 5},
        {"shift without anchor", {{3, false, true}}, {3}, 3},
        {"ctrl shift without anchor", {{3, true, true}}, {3}, 3},
        {"shift after deselecting", {{2, false, false}, {2, true, false}, {4, false, true}}, {2, 3, 4}, 2},
    };
    for (const auto& c : cases) {
        HistorySelection selection;
        for (const auto& click : c.clicks) selection.select(id(click.row), ordered, click.ctrl, click.shift);
        std::set<Uuid> expected;
        for (int row : c.selected) expected.insert(id(row));
        EXPECT_EQ(selection.ids, expected) << c.name;
        EXPECT_EQ(selection.anchor, c.anchor ? std::optional<Uuid>(id(*c.anchor)) : std::nullopt) << c.name;
    }
}

TEST(HistorySelection, IgnoresVisitsNotListedAndPrunes) {
    std::vector<Uuid> ordered = {repeatedID('1'), repeatedID('2'), repeatedID('3')};
    HistorySelection selection;
    selection.select(ordered[1], ordered, false, false);
    selection.select(repeatedID('9'), ordered, false, false);
    EXPECT_EQ(selection.ids, std::set<Uuid>{ordered[1]});
    // An anchor no longer listed makes a shift click a plain one.
    selection.select(ordered[0], ordered, true, false);
    std::vector<Uuid> shorter = {ordered[1], ordered[2]};
    selection.keepListed(shorter);
    EXPECT_EQ(selection.ids, std::set<Uuid>{ordered[1]});
    EXPECT_FALSE(selection.anchor);
    selection.select(ordered[2], shorter, false, true);
    EXPECT_EQ(selection.ids, std::set<Uuid>{ordered[2]});
    EXPECT_EQ(selection.anchor, ordered[2]);
    selection.selectAll(ordered);
    EXPECT_EQ(selection.ids.size(), 3u);
    EXPECT_EQ(selection.anchor, ordered[0]);
    selection.selectAll({});
    EXPECT_TRUE(selection.empty());
    EXPECT_FALSE(selection.anchor);
}

TEST(LibraryDeleteKey, DeletesOnlyWhenTheListHasTheKeyboard) {
    DeleteKeyPress ready;
    ready.enabled = true;
    ready.deleteKey = true;
    ready.inListWindow = true;
    ready.listVisible = true;
    EXPECT_TRUE(libraryDeleteKeyHandles(ready));
    struct Case {
        const char* name;
        void (*change)(DeleteKeyPress&);
    };
    const Case refusals[] = {
        {"disabled", [](DeleteKeyPress& p) { p.enabled = false; }},
        {"key up", [](DeleteKeyPress& p) { p.keyDown = false; }},
        {"another key", [](DeleteKeyPress& p) { p.deleteKey = false; }},
        {"ctrl, alt or super", [](DeleteKeyPress& p) { p.commandModifier = true; }},
        {"another window", [](DeleteKeyPress& p) { p.inListWindow = false; }},
        {"a sheet", [](DeleteKeyPress& p) { p.sheetShown = true; }},
        {"hidden list", [](DeleteKeyPress& p) { p.listVisible = false; }},
        {"text editing", [](DeleteKeyPress& p) { p.editingText = true; }},
    };
    for (const auto& c : refusals) {
        DeleteKeyPress press = ready;
        c.change(press);
        EXPECT_FALSE(libraryDeleteKeyHandles(press)) << c.name;
    }
}
