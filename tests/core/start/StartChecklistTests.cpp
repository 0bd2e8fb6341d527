/*
 * Exercises the checklist from its stored form to the rows drawn. The editing functions change the
 * optional list inside a Personalization, and normalisation decides which stored entries count.
 * From those items the view puts open ones first, applies the collapsed limit and words the button
 * and the empty text. A separate calculation then shows how many measured rows fit the room, with
 * space kept for the button when some are left out.
 */
#include <gtest/gtest.h>

#include "core/base/UnicodeText.h"
#include "core/start/StartChecklist.h"

using namespace mirl;

namespace {

// Makes a fresh id on each call, so two items with the same text are still different items. A test
// that needs a repeat must copy one, as with twin below.
StartChecklistItem item(const std::string& text, bool complete = false) {
    return {Uuid::make(), text, complete};
}

std::vector<std::string> texts(const std::vector<StartChecklistItem>& items) {
    std::vector<std::string> out;
    for (const auto& entry : items) out.push_back(entry.text);
    return out;
}

}  // namespace

TEST(StartChecklist, NormalisationTrimsCutsAndDropsEmptyAndRepeatedItems) {
    Personalization p;
    EXPECT_TRUE(normalizedChecklistItems(p).empty());
    auto twin = item("first");
    std::string long_(250, 'x');
    // Five entries become three: the blank one and the second twin go, "milk" loses its
    // surrounding whitespace and 250 characters are cut to 200.
    p.checklistItems =
        std::vector<StartChecklistItem>{twin, item("  \n "), item("  milk \t"), twin, item(long_)};
    auto items = normalizedChecklistItems(p);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"first", "milk", std::string(200, 'x')}));

    std::vector<StartChecklistItem> many;
    // Entry 3 is blank and lies within the first 100. Since the cut comes before blanks are
    // dropped, 99 remain; the other order would give 100.
    for (int i = 0; i < 150; ++i) many.push_back(item(i == 3 ? " " : std::to_string(i)));
    p.checklistItems = many;
    EXPECT_EQ(normalizedChecklistItems(p).size(), 99u) << "only the first 100 are looked at";
    // Toggling writes the normalised list back, so one edit also shrinks the stored 150 entries to
    // 99.
    toggleChecklistItem(p, many[0].id);
    EXPECT_EQ(p.checklistItems->size(), 99u);
    EXPECT_TRUE(p.checklistItems->front().complete);
}

TEST(StartChecklist, AddingTogglingRemovingAndClearing) {
    Personalization p;
    // Blank text is refused before a list is created, which leaves the optional unset.
    addChecklistItem(p, "   ");
    EXPECT_FALSE(p.checklistItems);
    addChecklistItem(p, "  buy bread  ");
    addChecklistItem(p, "call mum");
    ASSERT_EQ(p.checklistItems->size(), 2u);
    EXPECT_EQ(p.checklistItems->front().text, "buy bread");
    EXPECT_FALSE(p.checklistItems->front().complete);
    auto bread = p.checklistItems->front().id;
    toggleChecklistItem(p, bread);
    EXPECT_TRUE(p.checklistItems->front().complete);
    // Setting states the wanted value, so repeating it on a completed item changes nothing,
    // whereas a second toggle would reopen it.
    setChecklistItem(p, bread, true);
    EXPECT_TRUE(p.checklistItems->front().complete);
    // An id that is not in the list removes nothing.
    removeChecklistItem(p, Uuid::make());
    EXPECT_EQ(p.checklistItems->size(), 2u);
    clearCompletedChecklistItems(p);
    EXPECT_EQ(texts(*p.checklistItems), (std::vector<std::string>{"call mum"}));
    removeChecklistItem(p, p.checklistItems->front().id);
    ASSERT_TRUE(p.checklistItems) << "an emptied list is stored as an empty array";
    EXPECT_TRUE(p.checklistItems->empty());

    std::vector<StartChecklistItem> full;
    for (int i = 0; i < 100; ++i) full.push_back(item(std::to_string(i)));
    p.checklistItems = full;
    // A full list of 100 ignores the new item rather than pushing an old one out.
    addChecklistItem(p, "one more");
    EXPECT_EQ(p.checklistItems->size(), 100u);
    EXPECT_FALSE(canAddChecklistItem("one more", 100));
    EXPECT_FALSE(canAddChecklistItem(" \n", 3));
    EXPECT_TRUE(canAddChecklistItem("x", 99));
}

TEST(StartChecklist, TheViewOrdersLimitsAndCounts) {
    std::vector<StartChecklistItem> items = {item("a"), item("b", true), item("c"), item("d", true),
                                             item("e")};
    // Open items come first and both groups keep their order, giving a, c, e, b, d. The default
    // limit of 4 leaves d behind the button.
    auto view = startChecklistView(items, std::nullopt, false, false);
    EXPECT_EQ(texts(view.rows), (std::vector<std::string>{"a", "c", "e", "b"}));
    EXPECT_EQ(view.openCount, 3u);
    EXPECT_TRUE(view.hasCompleted);
    EXPECT_EQ(view.moreButton, "1 more items");
    auto expanded = startChecklistView(items, std::nullopt, false, true);
    EXPECT_EQ(expanded.rows.size(), 5u);
    EXPECT_EQ(expanded.moreButton, "show less");
    auto hidden = startChecklistView(items, std::nullopt, true, false);
    EXPECT_EQ(texts(hidden.rows), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_FALSE(hidden.moreButton);

    std::vector<StartChecklistItem> done = {item("x", true), item("y", true)};
    // Hiding completed items empties the rows here, but hasCompleted stays true, and the text
    // tells a finished list from one that never had items.
    auto allDone = startChecklistView(done, std::nullopt, true, false);
    EXPECT_EQ(allDone.emptyText, "all done");
    EXPECT_EQ(allDone.openCount, 0u);
    EXPECT_TRUE(allDone.hasCompleted);
    auto none = startChecklistView({}, std::nullopt, false, false);
    EXPECT_EQ(none.emptyText, "keep a few things in view");
    EXPECT_FALSE(none.hasCompleted);

    std::vector<StartChecklistItem> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(item(std::to_string(i)));
    struct Case {
        std::optional<std::int64_t> limit;
        std::size_t rows;
    };
    // Limits are clamped to 2 through 12 before use, so 1 shows two rows, and 20 becomes 12, which
    // is still more than the seven items.
    for (auto c : {Case{std::nullopt, 4}, Case{1, 2}, Case{20, 7}, Case{7, 7}, Case{5, 5}})
        EXPECT_EQ(startChecklistView(seven, c.limit, false, false).rows.size(), c.rows)
            << c.limit.value_or(-1);
    EXPECT_EQ(startChecklistView(seven, std::nullopt, false, false).moreButton, "3 more items");
}

TEST(StartChecklist, ACollapsedListShowsTheRowsThatFitWholeWithItsMoreButton) {
    struct Case {
        const char* what;
        std::vector<double> rows;
        double room;
        // Counts the whole list, while rows holds just the measured heights. The button is needed
        // when fewer than total are shown.
        std::size_t total;
        std::size_t shown;
    };
    // Rows 20 high, 6 apart; the button with its gap 26; a limit of 4.
    const Case cases[] = {
        {"all fit, no button", {20, 20, 20}, 72, 3, 3},
        {"one point short leaves a row and the button", {20, 20, 20}, 71, 3, 1},
        {"the limit holds where more would fit", {20, 20, 20, 20}, 500, 6, 4},
        {"four rows and the button", {20, 20, 20, 20}, 124, 6, 4},
        {"three rows and the button", {20, 20, 20, 20}, 123, 6, 3},
        {"only the button", {20, 20}, 30, 2, 0},
        {"no room at all", {20}, 0, 1, 0},
        {"a taller row counts whole", {40, 20, 20}, 91, 3, 1},
        {"no rows", {}, 100, 0, 0},
        {"fewer heights than rows never reads past them", {20}, 500, 3, 1},
    };
    // Three rows take 3 * 20 + 2 * 6 = 72. With 71 the button is needed, and two rows with it take
    // 46 + 26 = 72, so one row is left.
    for (const auto& c : cases)
        EXPECT_EQ(checklistRowsShown(c.rows, 6, c.room, 26, 4, c.total), c.shown) << c.what;
    EXPECT_EQ(checklistCollapsedLimit(std::nullopt), 4u);
    EXPECT_EQ(checklistCollapsedLimit(1), 2u);
    EXPECT_EQ(checklistCollapsedLimit(20), 12u);
    EXPECT_EQ(checklistCollapsedLimit(7), 7u);
}

TEST(StartChecklist, TheDraftKeepsTwoHundredCharacters) {
    std::string pasted;
    // This letter takes two bytes in UTF-8, so a limit counted in bytes would keep 100 of them
    // instead of 200.
    for (int i = 0; i < 300; ++i) pasted += "ä";
    EXPECT_EQ(characterCount(limitedChecklistDraft(pasted)), 200u);
    // The draft keeps its spaces, because trimming while someone types would swallow the space
    // between two words. Adding the item trims it.
    EXPECT_EQ(limitedChecklistDraft("  short "), "  short ");
}
