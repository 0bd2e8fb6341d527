/*
 * Covers the rules around start widgets: their names and sizes, and the edits that show, hide,
 * move, resize and reset them. The editing functions change a Personalization in place, so the
 * tests keep a copy or build an expected value and compare whole records, which also catches
 * changes to unrelated fields. Resizing instead runs through a session object that remembers its
 * last preview. The remaining tests cover drag payloads and the small functions that choose or
 * trim what a card shows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Json.h"
#include "core/start/StartWidgetDrag.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/start/StartWidgetResizeSession.h"

using namespace mirl;

namespace {

// The remaining fields keep their defaults, including the stored widget positions, so a test that
// depends on positions has to set them itself.
Personalization withWidgets(std::vector<std::string> widgets, std::vector<std::string> hidden = {}) {
    Personalization p;
    p.widgets = std::move(widgets);
    p.hiddenWidgets = std::move(hidden);
    return p;
}

}  // namespace

TEST(StartWidgetVocabulary, KindsCarryTheirTitlesSymbolsAndDetails) {
    EXPECT_STREQ(title(StartWidgetKind::search), "search or surf…");
    EXPECT_STREQ(title(StartWidgetKind::calendar), "today");
    EXPECT_STREQ(systemSymbolName(StartWidgetKind::recent), "clock.arrow.circlepath");
    EXPECT_STREQ(detail(StartWidgetKind::browsingTime), "opt-in site totals, kept on this computer");
    EXPECT_EQ(startWidgetTitle("worldClock"), "world clock");
    // Lookup is by exact id, so the capitalised form is unknown and comes back unchanged instead
    // of as "search or surf…".
    EXPECT_EQ(startWidgetTitle("Search"), "Search");
}

TEST(StartWidgetVocabulary, SizesGiveTheirRowsAndWidths) {
    struct Case {
        StartWidgetSize size;
        int columns;
        double columnWidth;
        double width;
        int rows;
    };
    const Case cases[] = {
        {StartWidgetSize::small, 2, 372, 372, 1}, {StartWidgetSize::square, 2, 372, 178, 1},
        {StartWidgetSize::wide, 2, 372, 760, 1},  {StartWidgetSize::tall, 2, 372, 372, 2},
        {StartWidgetSize::large, 2, 372, 760, 2}, {StartWidgetSize::banner, 1, 400, 400, 1},
        {StartWidgetSize::wide, 1, 400, 400, 1},  {StartWidgetSize::square, 1, 10, 10, 1},
        {StartWidgetSize::square, 1, -5, 0, 1},
    };
    // With two columns of 372 the numbers imply a 16-point gap: wide is 2 × 372 + 16 = 760 and
    // square is (372 − 16) / 2 = 178. On one column wide falls back to the column's 400, a square
    // in a column of 10 takes the whole 10, and a negative column gives 0 rather than a negative
    // width.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(width(c.size, c.columns, c.columnWidth), c.width) << toString(c.size);
        EXPECT_EQ(rowSpan(c.size), c.rows) << toString(c.size);
    }
}

TEST(StartWidgetVocabulary, VisibleWidgetsKeepKnownShownIdsOnceInOrder) {
    // "Clock" is no known id, the second "clock" is a repeat and "notes" is hidden, which leaves
    // one entry.
    EXPECT_EQ(visibleWidgets(withWidgets({"clock", "Clock", "clock", "notes"}, {"notes"})),
              (std::vector<std::string>{"clock"}));
    EXPECT_EQ(visibleWidgets(withWidgets({"sidebar", "pins", "search"})),
              (std::vector<std::string>{"pins", "search"}));
    EXPECT_TRUE(visibleWidgets(withWidgets({})).empty());
}

TEST(StartWidgetVocabulary, ShowingAppendsAndUnhidesEveryCopy) {
    auto p = withWidgets({"clock"}, {"calendar", "notes", "calendar"});
    // The hidden list holds "calendar" twice. Removing a single copy would leave the widget hidden
    // although it is now listed.
    showWidget(p, "calendar");
    EXPECT_EQ(p.widgets, (std::vector<std::string>{"clock", "calendar"}));
    EXPECT_EQ(p.hiddenWidgets, (std::vector<std::string>{"notes"}));
    auto before = p;
    showWidget(p, "sidebar");
    EXPECT_EQ(p, before);
    showWidget(p, "clock");
    EXPECT_EQ(p.widgets, before.widgets) << "a listed widget is not added twice";
}

TEST(StartWidgetVocabulary, HidingAddsTheIdOnceAndKeepsEverythingElse) {
    Personalization p;
    hideWidget(p, "clock");
    hideWidget(p, "clock");
    EXPECT_EQ(p.hiddenWidgets, (std::vector<std::string>{"clock"}));
    // Hiding leaves the widget in the list and keeps its position. That is why showing it again
    // can restore a record equal to the default one; dropping either here would lose its place.
    EXPECT_EQ(p.widgets, Personalization::defaultWidgets());
    EXPECT_EQ(p.widgetPositions->at("clock"), (StartWidgetPosition{0, 2, 0}));
    showWidget(p, "clock");
    EXPECT_EQ(p, Personalization{}) << "undo brings the widget back as it was";
}

TEST(StartWidgetVocabulary, MovingClampsTheCellAndOutranksEveryStoredPlacement) {
    struct Case {
        std::optional<std::map<std::string, StartWidgetPosition>> stored;
        StartWidgetPosition requested;
        StartWidgetPosition expected;
    };
    const Case cases[] = {
        {std::nullopt, {7, -3, 0}, {3, 0, 1}},
        {std::map<std::string, StartWidgetPosition>{}, {1, 200, 0}, {1, 128, 1}},
        {std::map<std::string, StartWidgetPosition>{
             {"clock", {0, 0, 0}}, {"x", {0, 1, 5}}, {"hidden", {0, 2, 2000000}}},
         {2, 3, 0},
         {2, 3, 1000001}},
        {std::map<std::string, StartWidgetPosition>{{"clock", {0, 0, 7}}}, {0, 0, 0}, {0, 0, 8}},
    };
    // The new priority is one above the highest stored one, the widget's own included: 7 gives 8.
    // Stored ids that are not shown count too, but the highest is capped at 1000000, so 2000000
    // gives 1000001. The 9 passed for "hidden" in the last argument is ignored, as the first case
    // gives 1, not 10.
    for (const auto& c : cases) {
        auto p = withWidgets({"clock", "notes"});
        p.widgetPositions = c.stored;
        moveWidget(p, "clock", c.requested, {{"notes", {1, 1, 0}}, {"hidden", {2, 2, 9}}});
        // The first case starts without a map, so the move has to create one; the assertion stops
        // the test before an empty optional is dereferenced.
        ASSERT_TRUE(p.widgetPositions);
        EXPECT_EQ(p.widgetPositions->at("clock"), c.expected);
        EXPECT_EQ(p.widgetPositions->at("notes"), (StartWidgetPosition{1, 1, 0}))
            << "others freeze where they show";
        EXPECT_FALSE(p.widgetPositions->count("hidden")) << "positions of ids not shown are dropped";
    }
}

TEST(StartWidgetVocabulary, MovingAHiddenOrUnknownWidgetChangesNothing) {
    auto p = withWidgets({"clock", "notes"}, {"notes"});
    auto before = p;
    // "notes" is listed but hidden, while "sidebar" is no known id; neither call may freeze the
    // other widgets' positions as a side effect.
    moveWidget(p, "notes", {1, 1, 0}, {{"notes", {0, 0, 0}}});
    moveWidget(p, "sidebar", {1, 1, 0}, {});
    EXPECT_EQ(p, before);
}

TEST(StartWidgetVocabulary, ResizingFollowsThePointerWithEightPointsOfHold) {
    // Two layout columns of 372 (cells of 178): the width boundary for two columns is at 566 ± 8,
    // the square/small boundary at 275 ± 8, the height boundary at 280 (264 once tall).
    struct Case {
        StartWidgetSize original;
        StartWidgetSize preview;
        double dx, dy;
        StartWidgetSize expected;
    };
    const Case cases[] = {
        {StartWidgetSize::small, StartWidgetSize::small, 0, 0, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::small, -90, 0, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::small, -106, 0, StartWidgetSize::square},
        {StartWidgetSize::square, StartWidgetSize::square, 96, 0, StartWidgetSize::square},
        {StartWidgetSize::square, StartWidgetSize::square, 106, 0, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::small, 200, 0, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::small, 202, 0, StartWidgetSize::wide},
        {StartWidgetSize::small, StartWidgetSize::wide, 187, 0, StartWidgetSize::wide},
        {StartWidgetSize::small, StartWidgetSize::wide, 185, 0, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::small, 0, 104, StartWidgetSize::tall},
        {StartWidgetSize::small, StartWidgetSize::small, 0, 103, StartWidgetSize::small},
        {StartWidgetSize::small, StartWidgetSize::tall, 0, 88, StartWidgetSize::tall},
        {StartWidgetSize::small, StartWidgetSize::small, 202, 104, StartWidgetSize::large},
        {StartWidgetSize::banner, StartWidgetSize::banner, 0, 0, StartWidgetSize::wide},
        {StartWidgetSize::large, StartWidgetSize::large, -500, -200, StartWidgetSize::square},
    };
    // Distances count from the original size, while the preview picks the side of the hold. From
    // small, 202 across reaches 372 + 202 = 574, which is 566 + 8, so it turns wide; 200 reaches
    // 572 and does not. Already wide, 187 gives 559 and stays, but 185 gives 557, below 558, and
    // returns to small. Downwards, 104 reaches the 280 boundary, and a tall preview holds at 88,
    // which is 264.
    for (const auto& c : cases) {
        StartWidgetResizeSession session(c.original, 372, 2);
        // Setting the preview by hand stands for an earlier update that already crossed a
        // boundary. Since update stores its result there, the same distance can give different
        // sizes depending on the path taken.
        session.preview = c.preview;
        EXPECT_EQ(session.update(c.dx, c.dy), c.expected)
            << toString(c.original) << " " << toString(c.preview) << " " << c.dx << "," << c.dy;
        EXPECT_EQ(session.preview, c.expected);
    }
}

TEST(StartWidgetVocabulary, ResizingOnOneColumnNeverGoesWide) {
    // There is no second column to span, so even 5000 points across may change the height alone.
    for (double dx : {0.0, 500.0, 5000.0})
        for (double dy : {0.0, 500.0}) {
            StartWidgetResizeSession session(StartWidgetSize::small, 400, 1);
            auto size = session.update(dx, dy);
            EXPECT_NE(size, StartWidgetSize::wide);
            EXPECT_NE(size, StartWidgetSize::large);
        }
}

TEST(StartWidgetVocabulary, EffectiveOptionsAndLimits) {
    Personalization p;
    p.widgetOptions = std::map<std::string, StartWidgetOptions>{};
    // This refers to the map inside p, so the edits in the loop below reach
    // effectiveWidgetOptions. Replacing p.widgetOptions as a whole would leave the reference
    // dangling.
    auto& options = *p.widgetOptions;
    options["clock"].clock24Hour = true;
    struct Case {
        std::optional<std::int64_t> stored;
        StartWidgetSize size;
        int list;
        std::optional<int> favorites;
    };
    const Case cases[] = {
        {std::nullopt, StartWidgetSize::small, 4, std::nullopt},
        {std::nullopt, StartWidgetSize::square, 4, std::nullopt},
        {std::nullopt, StartWidgetSize::wide, 4, std::nullopt},
        {std::nullopt, StartWidgetSize::banner, 4, std::nullopt},
        {std::nullopt, StartWidgetSize::tall, 8, 8},
        {std::nullopt, StartWidgetSize::large, 8, 8},
        {1, StartWidgetSize::small, 2, 2},
        {0, StartWidgetSize::tall, 2, 2},
        {-4, StartWidgetSize::small, 2, 2},
        {30, StartWidgetSize::small, 12, 12},
        {7, StartWidgetSize::large, 7, 7},
    };
    // A stored limit is held between 2 and 12: 0 and −4 become 2, and 30 becomes 12. With none
    // stored, tall and large get 8 in both limits; the other sizes list 4 but leave the favourites
    // limit unset, so callers must handle an empty value.
    for (const auto& c : cases) {
        options["recent"].itemLimit = c.stored;
        auto effective = effectiveWidgetOptions(p, "recent", c.size);
        EXPECT_EQ(listLimit(effective), c.list) << toString(c.size);
        EXPECT_EQ(favoritesLimit(effective), c.favorites) << toString(c.size);
    }
    // The size's default limit is filled in beside the stored clock setting instead of replacing
    // the record.
    auto clock = effectiveWidgetOptions(p, "clock", StartWidgetSize::large);
    EXPECT_EQ(clock.itemLimit, 8);
    EXPECT_EQ(clock.clock24Hour, true);
}

TEST(StartWidgetVocabulary, NotesKeepTenThousandCharactersAndPickTheirFontSize) {
    Personalization p;
    std::string text;
    for (int i = 0; i < 12000; ++i) text += (i % 2 ? "e\u0301" : "a");
    setNotes(p, text);
    // The limit counts characters as a reader sees them, so an "e" with its combining accent is
    // one character of two code points and three bytes. The first 10000 are 5000 of either form:
    // 5000 × 1 + 5000 × 3 = 20000 bytes. Counting bytes or code points would cut earlier and could
    // split a pair.
    std::size_t expected = 5000 * std::string("a").size() + 5000 * std::string("e\u0301").size();
    EXPECT_EQ(p.notes.size(), expected);
    EXPECT_EQ(notesFontSize({}, StartWidgetSize::large), 15);
    EXPECT_EQ(notesFontSize({}, StartWidgetSize::small), 13);
    StartWidgetOptions larger;
    larger.largerNotes = true;
    EXPECT_EQ(notesFontSize(larger, StartWidgetSize::small), 17);
    larger.largerNotes = false;
    EXPECT_EQ(notesFontSize(larger, StartWidgetSize::small), 13);
}

TEST(StartWidgetVocabulary, ContentIsChosenByTheExactId) {
    EXPECT_EQ(startWidgetContent("search"), StartWidgetContent::search);
    // An unknown id falls back to favorites, the same content "pins" gets, so this result does not
    // show that an id is known.
    EXPECT_EQ(startWidgetContent("Search"), StartWidgetContent::favorites);
    EXPECT_EQ(startWidgetContent("stopwatch"), StartWidgetContent::timing);
    EXPECT_EQ(startWidgetContent("pins"), StartWidgetContent::favorites);
    EXPECT_TRUE(startWidgetStretches("notes"));
    EXPECT_TRUE(startWidgetStretches("calendar"));
    EXPECT_TRUE(startWidgetStretches("browsingTime")) << "it fits itself into the card's room";
    EXPECT_FALSE(startWidgetStretches("nonsense"));
}

TEST(StartWidgetVocabulary, ResetKeepsTheUsersContent) {
    Personalization p;
    p.notes = "keep me";
    p.background = "plain";
    p.tintStrength = 0.1;
    p.checklistItems = std::vector<StartChecklistItem>{{Uuid::make(), "milk", false}};
    p.widgets = {"notes"};
    p.hiddenWidgets = {"clock"};
    p.pinStyle = "list";
    p.widgetOptions = std::map<std::string, StartWidgetOptions>{{"notes", {}}};
    // Item ids come from Uuid::make, so the expected record needs this copy; a newly built item
    // would get another id and compare unequal.
    auto items = p.checklistItems;
    resetWidgetLayout(p);
    Personalization expected;
    expected.notes = "keep me";
    expected.background = "plain";
    expected.tintStrength = 0.1;
    expected.checklistItems = items;
    EXPECT_EQ(p, expected);
}

TEST(StartWidgetVocabulary, DragPayloadsRoundTripAndRefuseTheRest) {
    StartWidgetDrag drag{Uuid::make(), Uuid::make(), "clock"};
    auto json = encodeDocument(drag);
    EXPECT_EQ(decodeStartWidgetDrag(json), drag);
    EXPECT_NE(json.find("\"window\":\"" + drag.window.toString() + "\""), std::string::npos);
    EXPECT_FALSE(decodeStartWidgetDrag(R"({"window":"x","profile":"y"})"));
    EXPECT_FALSE(decodeStartWidgetDrag(""));
    std::string padded = json;
    // The spaces go in before the closing brace, so the text stays valid JSON and its length alone
    // decides. At 2049 bytes it is refused; removing one space gives 2048, which is accepted.
    padded.insert(padded.size() - 1, std::string(2049 - json.size(), ' '));
    ASSERT_EQ(padded.size(), 2049u);
    EXPECT_FALSE(decodeStartWidgetDrag(padded));
    padded.erase(padded.size() - 2, 1);
    EXPECT_EQ(decodeStartWidgetDrag(padded), drag);
}

TEST(StartWidgetVocabulary, AddressesLoseOneLeadingScheme) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"https://example.com/A", "example.com/A"},
        {"HTTPS://Example.com", "Example.com"},
        {"Http://x", "x"},
        {"https://http://x", "http://x"},
        {"ftp://x", "ftp://x"},
        {"see https://x", "see https://x"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayAddress(c.text), c.shown) << c.text;
}

TEST(StartWidgetVocabulary, RecentTabsAreTheLatestWithAnAddress) {
    // Results are indexes into this list, latest first. Index 0 has the highest time, 50, but no
    // address, so it is skipped. The two tabs at 30 tie and keep their list order, 2 before 3. The
    // limit cuts after sorting.
    const std::vector<RecentTabFacts> tabs = {{false, 50}, {true, 10}, {true, 30}, {true, 30}, {true, 5}};
    EXPECT_EQ(recentTabOrder(tabs, 12), (std::vector<std::size_t>{2, 3, 1, 4}));
    EXPECT_EQ(recentTabOrder(tabs, 2), (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(recentTabOrder(tabs, 0).empty());
    EXPECT_TRUE(recentTabOrder({{false, 1}}, 4).empty());
}

TEST(StartWidgetVocabulary, ListRowsFitWholeOrNotAtAll) {
    struct Case {
        std::vector<double> heights;
        double spacing, room;
        std::size_t shown;
    };
    const Case cases[] = {
        {{34, 34, 34, 34}, 4, 146, 3},    // 148 points of rows in 146: the fourth would be cut
        {{34, 34, 34, 34}, 4, 148, 4},    // exactly the room
        {{34, 34, 34, 34}, 4, 147.5, 4},  // less than half a pixel short still fits
        {{34, 34, 34, 34}, 4, 147, 3},    // a whole pixel short
        {{34, 34, 34, 34}, 4, 20, 0},     // not even the first
        {{34, 20, 60}, 0, 60, 2},         // rows of their own heights
        {{}, 4, 100, 0},
    };
    // Spacing counts between rows, not after the last: 4 × 34 + 3 × 4 = 148. With heights 34, 20
    // and 60 in 60, the first two take 54 and the third would make 114, so two show.
    for (const auto& c : cases) EXPECT_EQ(startRowsThatFit(c.heights, c.spacing, c.room), c.shown) << c.room;
}
