/*
 * Pins down the functions behind the card that offers saved user names at a password field:
 * filtering names, placing the card, naming the site, answering keys and fading. They are called
 * with plain values, and no state passes from one test to another. The area that
 * suggestionVisibleArea returns is the one PasswordSuggestionPlacement::make takes, and one test
 * joins the two. Where a test loops over a table, the failure message tells which row broke.
 */
#include <gtest/gtest.h>

#include "core/passwords/PasswordSuggestionCard.h"

using namespace mirl;

TEST(PasswordSuggestionCard, TypedTextPicksTheUsernamesContainingIt) {
    // The query is trimmed, then looked for anywhere in a name without regard to case or accents:
    // "  ann \n" becomes "ann" and finds Anne, joanna and Ånnika, in saved order. A blank query
    // picks every name.
    const std::vector<std::string> saved{"Anne", "joanna", "bob", "Ånnika"};
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"  ann \n", {"Anne", "joanna", "Ånnika"}},
        {"   ", saved},
        {"", saved},
        {"BOB", {"bob"}},
        {"zed", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(matchingUsernames(saved, c.query), c.expected) << c.query;
}

// Two rows want 148 points. With 120 below and 140 above, the card goes above and shrinks to 140;
// with 120 on both sides it stays below. With 100 below and 90 above, neither side holds the 106
// of a single row, so there is no card.
TEST(PasswordSuggestionCard, PlacementFollowsTheRoomAroundTheField) {
    const SuggestionRect wide{0, 0, 1000, 1000};
    struct Case {
        const char* name;
        int rows;
        SuggestionRect field, area;
        std::optional<PasswordSuggestionPlacement> expected;
    };
    // Heights are 64 plus 42 a row, up to four rows: 106 for one, 232 for four or six. The card
    // starts 6 points under the field, at 100 + 30 + 6 = 136. Its width is the field's, held
    // between 280 and 360, then cut to the area less 8 points on each side: 250 - 16 = 234. Near
    // the right edge it shifts left to 1000 - 8 - 280 = 712.
    const Case cases[] = {
        {"one row", 1, {100, 100, 200, 30}, wide, PasswordSuggestionPlacement{{100, 136, 280, 106}, false}},
        {"four rows", 4, {100, 100, 200, 30}, wide, PasswordSuggestionPlacement{{100, 136, 280, 232}, false}},
        {"six rows scroll",
         6,
         {100, 100, 200, 30},
         wide,
         PasswordSuggestionPlacement{{100, 136, 280, 232}, false}},
        {"a wide field",
         1,
         {100, 100, 500, 30},
         wide,
         PasswordSuggestionPlacement{{100, 136, 360, 106}, false}},
        {"a narrow area",
         1,
         {0, 100, 500, 30},
         {0, 0, 250, 1000},
         PasswordSuggestionPlacement{{8, 136, 234, 106}, false}},
        {"too narrow", 1, {0, 100, 100, 30}, {0, 0, 159, 1000}, std::nullopt},
        // Room inside the inset area, after the 6-point gap: 120 below, 140 above.
        {"more room above",
         2,
         {100, 154, 200, 30},
         {0, 0, 1000, 318},
         PasswordSuggestionPlacement{{100, 8, 280, 140}, true}},
        {"equal room stays below",
         2,
         {100, 134, 200, 30},
         {0, 0, 1000, 298},
         PasswordSuggestionPlacement{{100, 170, 280, 120}, false}},
        {"no room for a row", 2, {100, 104, 200, 30}, {0, 0, 1000, 248}, std::nullopt},
        {"left of the inset",
         1,
         {-40, 100, 200, 30},
         wide,
         PasswordSuggestionPlacement{{8, 136, 280, 106}, false}},
        {"near the right edge",
         1,
         {900, 100, 200, 30},
         wide,
         PasswordSuggestionPlacement{{712, 136, 280, 106}, false}},
        {"no rows", 0, {100, 100, 200, 30}, wide, std::nullopt},
        {"outside the area", 1, {100, 1100, 200, 30}, wide, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordSuggestionPlacement::make(c.rows, c.field, c.area), c.expected) << c.name;
}

TEST(PasswordSuggestionCard, AFieldUnderTheTopChromeMeetsNoVisibleArea) {
    const SuggestionRect overlay{0, 0, 800, 600}, view{0, 0, 800, 600};
    const SuggestionRect area = suggestionVisibleArea(overlay, view, 52);
    EXPECT_EQ(area, (SuggestionRect{0, 52, 800, 548}));
    // This field spans y 10 to 40, wholly above the visible area's top at 52, so it gets no card.
    EXPECT_FALSE(PasswordSuggestionPlacement::make(1, {100, 10, 200, 30}, area));
    EXPECT_TRUE(PasswordSuggestionPlacement::make(1, {100, 60, 200, 30}, area));
}

TEST(PasswordSuggestionCard, TheFieldScalesWithThePageInTheView) {
    PasswordFieldAnchor anchor{10, 20, 200, 30, 400, 300};
    // The anchor was measured in a 400 by 300 viewport, so this view doubles it before adding its
    // own origin: x is 5 + 10 * 2 = 25, y is 50 + 20 * 2 = 90.
    EXPECT_EQ(suggestionFieldRect(anchor, {5, 50, 800, 600}), (SuggestionRect{25, 90, 400, 60}));
    EXPECT_EQ(suggestionFieldRect(anchor, {0, 0, 400, 300}), (SuggestionRect{10, 20, 200, 30}));
}

TEST(PasswordSuggestionCard, TheHeaderNamesTheHost) {
    EXPECT_EQ(suggestionSiteName("https://accounts.example.com"), "accounts.example.com");
    EXPECT_EQ(suggestionSiteName("https://example.com:8443"), "example.com");
    EXPECT_EQ(suggestionSiteName("not an origin"), "not an origin");
}

TEST(PasswordSuggestionCard, PageKeysMoveTheSelection) {
    using Action = SuggestionKeyAnswer::Action;
    const std::vector<std::string> three{"a", "b", "c"};
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> users;
        bool systemRow;
        int selection;
        SuggestionKeyAnswer expected;
    };
    // User names come first and the picker row last: it is row 3 after three names and row 0 after
    // none, while -1 means no selection. Index 5 with three names must not be used to look up a
    // name, so Enter then does nothing and hands the selection back unchanged.
    const Case cases[] = {
        {"up from none to the picker row", "ArrowUp", three, true, -1, {3, Action::none, {}}},
        {"down from the picker row wraps", "ArrowDown", three, true, 3, {0, Action::none, {}}},
        {"enter on the picker row", "Enter", three, true, 3, {3, Action::openPicker, {}}},
        {"down from none", "ArrowDown", three, false, -1, {0, Action::none, {}}},
        {"down from the last wraps", "ArrowDown", three, false, 2, {0, Action::none, {}}},
        {"up from the first to the last", "ArrowUp", three, false, 0, {2, Action::none, {}}},
        {"up", "ArrowUp", three, false, 2, {1, Action::none, {}}},
        {"only the picker row", "ArrowDown", {}, true, -1, {0, Action::none, {}}},
        {"enter on the only picker row", "Enter", {}, true, 0, {0, Action::openPicker, {}}},
        {"no rows down", "ArrowDown", {}, false, -1, {-1, Action::none, {}}},
        {"no rows up", "ArrowUp", {}, false, -1, {-1, Action::none, {}}},
        {"escape", "Escape", three, false, 1, {1, Action::dismiss, {}}},
        {"enter fills the row", "Enter", three, false, 1, {1, Action::fill, "b"}},
        {"enter without a selection", "Enter", three, false, -1, {-1, Action::none, {}}},
        {"enter past the shrunk list", "Enter", three, false, 5, {5, Action::none, {}}},
        {"another key", "Tab", three, false, 1, {1, Action::none, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestionKey(c.key, c.users, c.systemRow, c.selection), c.expected) << c.name;
}

TEST(PasswordSuggestionCard, TheCardFadesInSlidingOutOfItsFieldAndFadesOut) {
    struct Case {
        const char* name;
        SuggestionCardLook look;
        double opacity, offsetY;
    };
    // Fading in is linear over 0.16 seconds. The slide lasts 0.18 and slows down as 4 * (1 - t /
    // 0.18)^2, which at 0.08 is 4 * (5/9)^2. Fading out is the starting opacity times (1 - t /
    // 0.12)^2, so 0.06 seconds from 0.5 gives 0.125. The last row ties suggestionRemovalDelay to
    // that curve: a shorter delay would take the card away while it still shows.
    const Case cases[] = {
        {"below, at the start: clear and 4 points up", suggestionAppearance(0, false), 0, -4},
        {"above, at the start: 4 points down", suggestionAppearance(0, true), 0, 4},
        {"halfway through the fade", suggestionAppearance(0.08, false), 0.5, -4 * (5.0 / 9) * (5.0 / 9)},
        {"faded in, still sliding", suggestionAppearance(0.16, true), 1, 4 * (1 - 8.0 / 9) * (1 - 8.0 / 9)},
        {"in place", suggestionAppearance(0.18, false), 1, 0},
        {"long after", suggestionAppearance(5, true), 1, 0},
        {"before it starts", suggestionAppearance(-1, false), 0, -4},
        {"going: full", suggestionDisappearance(0, 1), 1, 0},
        {"going: halfway in time, three quarters of the way", suggestionDisappearance(0.06, 1), 0.25, 0},
        {"going from half faded in", suggestionDisappearance(0.06, 0.5), 0.125, 0},
        {"gone", suggestionDisappearance(0.12, 1), 0, 0},
        {"gone when taken away", suggestionDisappearance(suggestionRemovalDelay, 1), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.look.opacity, c.opacity, 1e-9) << c.name;
        EXPECT_NEAR(c.look.offsetY, c.offsetY, 1e-9) << c.name;
    }
}
