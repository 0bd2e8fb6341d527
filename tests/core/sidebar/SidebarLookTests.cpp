/*
 * Checks the functions that decide how the sidebar looks: its width, header positions, the
 * geometry of the pins, the marks on tab rows and the styled runs of the address label. Tests
 * mostly walk a table of cases, call one function with plain values and compare the answer, so a
 * changed layout constant needs its rows changed here too. They share no state and need no window,
 * so their order does not matter. The address tests hand a domain function to addressLabelRuns and
 * flatten the runs into one string, which lets a row show text, style and run borders together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SidebarIDs.h"
#include "core/sidebar/AddressLabelText.h"
#include "core/sidebar/PinnedTabLayout.h"
#include "core/sidebar/SidebarHeaderLayout.h"
#include "core/sidebar/SidebarWidth.h"
#include "core/sidebar/TabRowLook.h"
#include "core/tabs/MediaSources.h"

namespace mirl {
namespace {

using test::uuid;

// A width is held to 192 to 360, and while snapping, a request at most 8 points from 220 becomes
// 220. So 212 and 228 snap while 211 and 229 stay as asked. Without the flag 222 stays 222, but
// the limits still hold: 366 gives 360.
TEST(SidebarWidth, DraggingSnapsKeysNever) {
    struct Case {
        double requested;
        bool snap;
        double expected;
    };
    const Case cases[] = {{215, true, 220},  {211, true, 211}, {229, true, 229}, {212, true, 220},
                          {228, true, 220},  {100, true, 192}, {900, true, 360}, {222, false, 222},
                          {214, false, 214}, {366, false, 360}};
    for (auto c : cases) EXPECT_EQ(constrainedSidebarWidth(c.requested, c.snap), c.expected) << c.requested;
    // A drag back from past the limit follows the pointer from the drag's start.
    EXPECT_EQ(draggedSidebarWidth(300, 100, 400), 360);
    // The width comes from the drag's start, 300 + (150 - 100) = 350. Adding the pointer's last
    // step to the already limited 360 would give 360 - 250 = 110 instead, and the sidebar would
    // jump to its minimum.
    EXPECT_EQ(draggedSidebarWidth(300, 100, 150), 350);
    // Widths that are not numbers never reach the preference.
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(constrainedSidebarWidth(bad, true));
    EXPECT_FALSE(draggedSidebarWidth(220, 0, std::nan("")));
    EXPECT_EQ(sidebarWidthDescription(220), "220 points");
    // The fraction is cut off, not rounded: 233.9 reads as 233.
    EXPECT_EQ(sidebarWidthDescription(233.9), "233 points");
}

// The shift is the controls' centre minus 20, with 3 more taken off when floating. For a centre of
// 16 that is -4, or -7 floating; a centre of 0 is not treated as missing and gives -23.
TEST(SidebarHeaderLayout, TheNavigationButtonsMeetTheWindowControlsAndRiseWhenFloating) {
    struct Case {
        double controlsCenterY;
        bool floating;
        double shift;
    };
    const Case cases[] = {
        {16, false, -4}, {16, true, -7}, {20, false, 0}, {20, true, -3}, {26, false, 6}, {0, true, -23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headerNavigationShift(c.controlsCenterY, c.floating), c.shift) << c.controlsCenterY << c.floating;
}

// The centre's x is half the width plus 38, at most 97: 117 gives 58.5 + 38 = 96.5, 118 reaches 97
// exactly, and 600 stays there. A width of 0 still gives 38. The y is that of the window controls,
// raised by 3 when floating, the same lift the navigation buttons get.
TEST(SidebarHeaderLayout, ThePerformanceIndicatorStandsHalfwayAcrossTheDragAreaButNeverPast97) {
    struct Case {
        double width, controlsCenterY;
        bool floating;
        HeaderPoint center;
    };
    const Case cases[] = {
        {100, 20, false, {88, 20}}, {100, 20, true, {88, 17}},  {118, 16, false, {97, 16}},
        {117, 16, false, {96.5, 16}}, {600, 20, true, {97, 17}}, {0, 0, false, {38, 0}},
    };
    for (const auto& c : cases) {
        auto at = performanceIndicatorCenter(c.width, c.controlsCenterY, c.floating);
        EXPECT_EQ(at, c.center) << c.width << " " << c.floating << ": " << at.x << ", " << at.y;
    }
}

// Grid rows are 32 high with gaps of 6, so r rows take 38r - 6. Up to three pins share one row,
// four make two rows of two, and from five on there are three columns: 7 pins need 3 rows, 108.
// The grid height stops at five rows, 184, which is why 16 pins add nothing to 13. The list has
// gaps of 4, so n pins take 36n - 4, and stops at six rows, 212. A negative count is treated as
// none.
TEST(PinnedTabLayout, HeightsAndColumns) {
    struct Case {
        long count;
        double grid, list;
    };
    const Case cases[] = {{0, 0, 0},      {1, 32, 32},    {2, 32, 68},   {3, 32, 104},  {4, 70, 140},
                          {5, 70, 176},   {6, 70, 212},   {7, 108, 212}, {9, 108, 212}, {10, 146, 212},
                          {13, 184, 212}, {16, 184, 212}, {-1, 0, 0}};
    for (auto c : cases) {
        EXPECT_EQ(pinnedTabGridHeight(c.count, false), c.grid) << c.count;
        EXPECT_EQ(pinnedTabGridHeight(c.count, true), c.list) << c.count;
    }
}

// The point picks a cell by column and row, and the half of the cell it falls in picks before or
// after that pin. At x = 110, y = 40 with four pins, the column is 1 (110 is 7 past 103) and the
// row is 1 (rows repeat every 38), so the fourth pin is hit in its left half: before it.
TEST(PinnedTabLayout, DropPositionOverTheZones) {
    std::vector<Uuid> five{uuid(1), uuid(2), uuid(3), uuid(4), uuid(5)};
    std::vector<Uuid> four(five.begin(), five.begin() + 4);
    // Four pins: two columns of (200 + 6) / 2 = 103.
    EXPECT_EQ(pinDropPosition(four, false, false, 200, 110, 40, {}), (TabDropPosition{uuid(4), false}));
    // 160 is 57 points into the second column, past the middle of the tile, so the drop goes after
    // the pin.
    EXPECT_EQ(pinDropPosition(four, false, false, 200, 160, 40, {}), (TabDropPosition{uuid(4), true}));
    // Five pins: three columns of 206 / 3.
    EXPECT_EQ(pinDropPosition(five, false, false, 200, 190, 0, {}), (TabDropPosition{uuid(3), true}));
    // The third column starts at 2 × 206 / 3, about 137.3. So 150 is some 13 points in and lands
    // before the third pin, while 190 above is nearly 53 in and lands after it.
    EXPECT_EQ(pinDropPosition(five, false, false, 200, 150, 0, {}), (TabDropPosition{uuid(3), false}));
    EXPECT_EQ(pinDropPosition(five, false, false, 200, 150, 90, {}), (TabDropPosition{uuid(5), true}))
        << "below the last row: after the last pin";
    EXPECT_FALSE(pinDropPosition(five, false, false, 200, 10, 5, uuid(1)))
        << "over the dragged tab's own pin";
    // The list layout: y = 56 is 20 points into the second row, y = 50 only 14.
    EXPECT_EQ(pinDropPosition(five, false, true, 200, 10, 56, {}), (TabDropPosition{uuid(2), true}));
    // List rows repeat every 36 points (32 and a gap of 4), and a row splits at its vertical
    // middle; x plays no part in choosing the side.
    EXPECT_EQ(pinDropPosition(five, false, true, 200, 10, 50, {}), (TabDropPosition{uuid(2), false}));
    // With the second argument true the answer is the end of the pins, although the point 0, 0
    // lies over the first one.
    EXPECT_EQ(pinDropPosition(five, true, false, 200, 0, 0, {}), (TabDropPosition{uuid(5), true}));
    // With no pins there is no neighbour to name, so the answer is empty rather than a made-up
    // position.
    EXPECT_FALSE(pinDropPosition({}, false, false, 200, 0, 0, {}));
}

TEST(PinnedTabLayout, GridItemsPlaceholderAndReplacement) {
    std::vector<PinnedTabRef> pins;
    std::vector<Uuid> ids;
    // Each pin gets two different ids, n and n + 100, so the expected lists show which one is
    // used: drop positions name a pin by the first, grid items carry the second, and the
    // placeholder carries the dragged tab's id.
    for (int i = 1; i <= 5; ++i) {
        pins.push_back({uuid(i), uuid(i + 100)});
        ids.push_back(uuid(i));
    }
    auto itemIDs = [](const std::vector<PinGridItem>& items) {
        std::vector<Uuid> out;
        for (const auto& item : items) out.push_back(item.id);
        return out;
    };
    // Moving the third pin after the first: it leaves its cell; the placeholder is second.
    PinDropPreview afterFirst{false, TabDropPosition{uuid(1), true}};
    EXPECT_EQ(itemIDs(pinGridItems(pins, afterFirst, uuid(3), false)),
              (std::vector<Uuid>{uuid(101), uuid(3), uuid(102), uuid(104), uuid(105)}));
    // A preview that names a pin not in the grid still shows its placeholder, at the end. The
    // placeholder's second field is empty, since no pin stands behind it.
    PinDropPreview unknown{false, TabDropPosition{uuid(77), false}};
    EXPECT_EQ(pinGridItems(pins, unknown, uuid(9), false).back(), (PinGridItem{uuid(9), std::nullopt}));
    PinDropPreview row{true, TabDropPosition{uuid(1), true}};
    EXPECT_EQ(pinGridItems(pins, row, uuid(3), false).size(), 5u) << "a row preview leaves the grid alone";
    // The first pin can be dropped on an empty grid: a preview without a position still yields one
    // cell.
    EXPECT_EQ(pinGridItems({}, PinDropPreview{false, {}}, uuid(9), false).size(), 1u);

    // Replacing needs three things: enough pins (15 do, the 5 in ids do not), a dragged tab that
    // is not yet among them, and a position that names a pin. The checks below take these away one
    // at a time, and the target is then empty.
    std::vector<Uuid> full;
    for (int i = 1; i <= 15; ++i) full.push_back(uuid(i));
    PinDropPreview onThird{false, TabDropPosition{uuid(3), false}};
    EXPECT_EQ(pinReplacementTarget(full, onThird, uuid(99)), uuid(3));
    EXPECT_FALSE(pinReplacementTarget(full, onThird, uuid(5))) << "moving within the grid replaces nothing";
    EXPECT_FALSE(pinReplacementTarget(ids, onThird, uuid(99)));
    EXPECT_FALSE(pinReplacementTarget(full, PinDropPreview{false, {}}, uuid(99)));
}

// A preview is as wide as the place it would take. A row is 220 - 16 = 204. In the grid the 6
// point gaps come off too: two columns give (220 - 16 - 6) / 2 = 99, three give (220 - 16 - 12) /
// 3 = 64. The count is 4 in both grid checks; with the fourth argument false the width is that of
// five pins, hence three columns. The second flag brings back the full row width, even with nine
// pins.
TEST(PinnedTabLayout, DragPreviewSizes) {
    EXPECT_EQ(tabDragPreviewSize(false, false, 4, true, 220), (PreviewSize{204, 32}));
    EXPECT_EQ(tabDragPreviewSize(true, false, 4, true, 220), (PreviewSize{(220 - 22) / 2.0, 32}));
    EXPECT_EQ(tabDragPreviewSize(true, false, 4, false, 220), (PreviewSize{(220 - 28) / 3.0, 32}));
    EXPECT_EQ(tabDragPreviewSize(true, true, 9, true, 220), (PreviewSize{204, 32}));
}

// A tab keeps room for a mark while it loads or any of its media plays, paused media or none
// leaves the title its room.
TEST(TabRowLook, ATabIsBusyWhileItLoadsOrAnyOfItsMediaPlays) {
    // The first source is left as constructed, so these cases rely on a new MediaSource being
    // paused. Muting does not matter for being busy: a muted source that plays still needs its
    // mark.
    MediaSource paused, playing, mutedPlaying;
    playing.paused = false;
    mutedPlaying.paused = false;
    mutedPlaying.muted = true;
    struct Case {
        bool loading;
        std::vector<MediaSource> media;
        bool busy;
    };
    const Case cases[] = {
        {false, {}, false},
        {true, {}, true},
        {false, {paused}, false},
        {false, {paused, playing}, true},
        {false, {mutedPlaying}, true},
        {true, {paused}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(tabRowBusy(c.loading, c.media), c.busy) << c.loading << " " << c.media.size();
}

// Reserve is the room kept free of the title. The third flag alone keeps 20; adding the second
// widens both numbers by 26, to 46 and 54, unless the first flag is set too, which cancels that
// widening. The fourth flag keeps 12 alone and 40 together with the third, and leaves the inset at
// 28.
TEST(TabRowLook, TrailingRoomTitlesAndFills) {
    struct Case {
        TabRowState state;
        double reserve, inset;
    };
    const Case cases[] = {
        {{false, false, false, false}, 0, 28}, {{false, false, true, false}, 20, 28},
        {{true, false, true, false}, 20, 28},  {{false, true, true, false}, 46, 54},
        {{false, false, false, true}, 12, 28}, {{false, false, true, true}, 40, 28},
        {{true, true, true, false}, 20, 28},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tabRowTrailingReserve(c.state), c.reserve);
        EXPECT_EQ(tabRowDragInset(c.state), c.inset);
    }
    // A web scheme is dropped in any letter case, but only at the very start, so a title that
    // merely mentions an address stays whole.
    EXPECT_EQ(tabRowShownTitle("HTTPS://example.com/a"), "example.com/a");
    EXPECT_EQ(tabRowShownTitle("http://example.com"), "example.com");
    EXPECT_EQ(tabRowShownTitle("see https://example.com"), "see https://example.com");
    EXPECT_EQ(sidebarRowFillOpacity(false, true), 0.025);
    EXPECT_EQ(sidebarRowFillOpacity(true, true), 0.06);
    EXPECT_EQ(sidebarRowFillOpacity(false, false), 0);
    // Unlike a plain row, whose fill is 0 at rest, a pinned tile has a visible fill even with both
    // flags false.
    EXPECT_EQ(pinnedTileFillOpacity(false, false), 0.045);
    EXPECT_EQ(pinnedTileFillOpacity(true, true), 0.12);
}

// Progress is held to 0 to 1 and blends both values in a straight line: opacity is 1 - 0.35p and
// scale 1 - 0.04p, so 0.5 gives 0.825 and 0.98. Reduced motion keeps the scale at 1 but still
// dims, so a press stays visible.
TEST(TabRowLook, APressDimsAndShrinksTheRowOverATenthOfASecondOrAtOnce) {
    struct Case {
        double progress;
        bool reduceMotion;
        TabRowPressPose pose;
    };
    const Case cases[] = {
        {0, false, {1, 1}},        {1, false, {0.65, 0.96}}, {0.5, false, {0.825, 0.98}},
        {1, true, {0.65, 1}},      {0.5, true, {0.825, 1}},  {-1, false, {1, 1}},
        {2, false, {0.65, 0.96}},
    };
    for (const auto& c : cases) {
        const auto pose = tabRowPressPose(c.progress, c.reduceMotion);
        // The blended values carry rounding errors, so they are compared within a tolerance,
        // unlike the fixed numbers in the other tables.
        EXPECT_NEAR(pose.opacity, c.pose.opacity, 1e-9) << c.progress << " " << c.reduceMotion;
        EXPECT_NEAR(pose.scale, c.pose.scale, 1e-9) << c.progress << " " << c.reduceMotion;
    }
    struct Timing {
        bool reduceMotion, animations;
        double duration;
    };
    // All four combinations are listed: only animations on and reduced motion off give a duration,
    // and 0 applies the pose at once.
    for (const auto& t : {Timing{false, true, 0.12}, Timing{true, true, 0}, Timing{false, false, 0},
                          Timing{true, false, 0}})
        EXPECT_EQ(tabRowPressMotionDuration(t.reduceMotion, t.animations), t.duration);
}

// A title counts as cut when it is more than half a point wider than its room, so 200.5 in 200
// does not fade and 200.6 does. The fade takes the last 12 points, or a third of a narrow row: 200
// starts at 188, 30 at 20, and at 36 both rules give 24. A row with no width has nothing to fade.
TEST(TabRowLook, ATitleFadesAtItsEndOnlyWhenItIsCut) {
    struct Case {
        double width, natural;
        std::optional<double> start;
    };
    const Case cases[] = {
        {200, 150, std::nullopt}, {200, 200, std::nullopt}, {200, 200.5, std::nullopt},
        {200, 200.6, 188},        {200, 900, 188},          {30, 100, 20},
        {36, 100, 24},            {0, 100, std::nullopt},   {-5, 100, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fadingTitleFadeStart(c.width, c.natural), c.start) << c.width << " " << c.natural;
}

// Only the left tab answers with a partner, so a pair gets one shared row and not two. The right
// tab must also be in the live list; once it is gone, the left tab goes back to a row of its own.
// A split naming the same tab twice never pairs.
TEST(TabRowLook, ASplitsLeftTabStandsForThePairWhileItsRightTabLives) {
    const Uuid left = uuid(1), right = uuid(2), other = uuid(3);
    struct Case {
        const char* name;
        Uuid tab;
        std::optional<BrowserSplit> split;
        std::vector<Uuid> live;
        std::optional<Uuid> partner;
    };
    const Case cases[] = {
        {"the left tab", left, BrowserSplit{left, right, 0.5}, {left, right, other}, right},
        {"no split", left, std::nullopt, {left, right}, std::nullopt},
        {"the right tab", right, BrowserSplit{left, right, 0.5}, {left, right}, std::nullopt},
        {"another tab", other, BrowserSplit{left, right, 0.5}, {left, right, other}, std::nullopt},
        {"the right tab is gone", left, BrowserSplit{left, right, 0.5}, {left, other}, std::nullopt},
        {"a split of a tab with itself", left, BrowserSplit{left, left, 0.5}, {left}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(splitRowPartner(c.tab, c.split, c.live), c.partner) << c.name;
}

TEST(TabRowLook, ASplitRowMarksTheCurrentHalfAndOffersCloseOnTheHoveredOne) {
    using Half = SplitRowHalf;
    struct Case {
        const char* name;
        SplitRowHalfState left, right;
        std::optional<Half> hovered;
        // The row's leading flag is set as soon as either half is selected, even if neither is
        // current; then both halves take the 0.045 fill.
        SplitTabRowLook look;
    };
    const Case cases[] = {
        {"left current, nothing hovered", {true, true, false}, {false, false, false}, std::nullopt,
         {true, {0, false}, {0.045, false}}},
        {"left current, right hovered", {true, true, false}, {false, false, false}, Half::right,
         {true, {0, false}, {0.07, true}}},
        {"right current and hovered", {false, false, false}, {true, true, false}, Half::right,
         {true, {0.045, false}, {0, true}}},
        {"neither selected, left hovered", {}, {}, Half::left, {false, {0.05, true}, {0, false}}},
        {"only in the multi-selection", {true, false, false}, {}, std::nullopt,
         {true, {0.045, false}, {0.045, false}}},
        {"a pinned half keeps no close button", {false, false, true}, {}, Half::left,
         {false, {0.05, false}, {0, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitTabRowLook(c.left, c.right, c.hovered), c.look) << c.name;
}

// A button appears only when something plays and the tab is not loading. It offers to unmute only
// if every source is muted, paused ones included: in "one of two muted" the playing source is
// muted but the paused one is not, so the button still mutes.
TEST(TabRowLook, TheSpeakerButtonMutesASoundingTabAndUnmutesASilencedOne) {
    auto source = [](bool paused, bool muted) {
        MediaSource m;
        m.paused = paused;
        m.muted = muted;
        return m;
    };
    struct Case {
        const char* what;
        bool loading;
        std::vector<MediaSource> media;
        std::optional<TabRowMediaButton> button;
    };
    const TabRowMediaButton mute{MirlIcon::volume, "mute tab"}, unmute{MirlIcon::muted, "unmute tab"};
    const Case cases[] = {
        {"no media", false, {}, std::nullopt},
        {"all paused", false, {source(true, false)}, std::nullopt},
        {"playing", false, {source(false, false)}, mute},
        {"playing muted", false, {source(false, true)}, unmute},
        {"one of two muted", false, {source(false, true), source(true, false)}, mute},
        {"loading", true, {source(false, false)}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tabRowMediaButton(c.loading, c.media), c.button) << c.what;
}

// Index 6 is the accent colour and is matched before any wrapping; other indexes wrap around the
// six colours 0 to 5, so 12 gives 0 and 13 gives 1. Negative indexes wrap too: C++ has -1 % 6 as
// -1, which must be brought up to 5 before it can pick a colour.
TEST(TabRowLook, GroupPalette) {
    EXPECT_TRUE(tabGroupColor(6).accent);
    EXPECT_EQ(tabGroupColor(13), tabGroupColor(1));
    EXPECT_EQ(tabGroupColor(7), tabGroupColor(1));
    EXPECT_EQ(tabGroupColor(12), tabGroupColor(0));
    EXPECT_EQ(tabGroupColor(-1), tabGroupColor(5));
    EXPECT_EQ(tabGroupColor(-6), tabGroupColor(0));
    EXPECT_NE(tabGroupColor(0), tabGroupColor(6));
    EXPECT_DOUBLE_EQ(tabGroupColor(0).red, 241.0 / 255);
}

// Takes the last two labels in lower case, so "docs.example.com" gives "example.com", and a host
// with fewer than two dots comes back whole. It knows nothing of suffixes such as co.uk, which
// keeps the run tests independent of registrableDomainOfHost.
std::string domainOf(std::string_view host) {
    std::string h(host);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast.
    for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto last = h.rfind('.');
    if (last == std::string::npos) return h;
    auto before = h.rfind('.', last - 1);
    return before == std::string::npos ? h : h.substr(before + 1);
}

// Writes strong runs as [text], query runs as ?(text) and others bare. The isolate marks are taken
// out because they are invisible and would make expected strings unreadable; a separate test
// checks where they stand.
std::string described(const std::vector<AddressRun>& runs) {
    std::string out;
    for (const auto& run : runs) {
        std::string text = run.text;
        for (auto mark : {hostIsolateStart, hostIsolateEnd})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.erase(at, mark.size());
        out += run.style == AddressRunStyle::strong  ? "[" + text + "]"
               : run.style == AddressRunStyle::query ? "?(" + text + ")"
                                                     : text;
        // The bar also follows an empty run, so an address without a shown subdomain begins with
        // "|" and a run that vanished would be noticed.
        out += "|";
    }
    return out;
}

TEST(AddressLabel, RunsOfAnAddress) {
    struct Case {
        const char* url;
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {"https://docs.example.com/a/b?q=1#top", nullptr, "docs.|[example.com]|/a/b?q=1#top|"},
        {"http://example.com/", nullptr, "|[example.com]|"},
        {"https://example.com", nullptr, "|[example.com]|"},
        {"ftp://files.example.com:2121/pub", nullptr, "ftp://files.|[example.com]|:2121/pub|"},
        {"https://docs.example.com/a/b?q=1#top", "  Page  ", "docs.|[example.com]|/a|[ \u2014 Page]|"},
        {"https://docs.example.com/a/b/", "Folder", "docs.|[example.com]|/a/b|[ \u2014 Folder]|"},
        {"https://docs.example.com/a/b?q=1", " \n ", "docs.|[example.com]|/a|"},
        {"https://WWW.Example.COM/x", nullptr, "|[example.com]|/x|"},
        {"https://example.com/caf%C3%A9", nullptr, "|[example.com]|/caf\u00e9|"},
        {"https://www.google.com/search?q=bank.example", nullptr, "?(bank.example)|"},
        {"https://www.google.com/search?q=bank.example", "Results", "?(bank.example)|"},
        {"about:blank", nullptr, "fallback|"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> title;
        // No title and a blank one differ: without one the whole path is shown, while " \n " still
        // shortens it to "/a" but adds no title run. Keeping null as an empty optional also avoids
        // building a string from a null pointer.
        if (c.title) title = c.title;
        EXPECT_EQ(described(addressLabelRuns(Url::parse(c.url), "fallback", title, domainOf)), c.expected)
            << c.url;
    }
    EXPECT_EQ(described(addressLabelRuns(std::nullopt, "search or surf...", std::nullopt, domainOf)),
              "search or surf...|");
}

// Escapes are decoded only where the result is visible text; characters that would hide, break or
// reorder it keep their percent form. Bad input does not stop the decoding: in "/%zz%41" the
// broken escape stays as typed and the next one still becomes "A".
TEST(AddressLabel, DecodingNeverRevealsHiddenOrReorderingCharacters) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/caf%C3%A9", "/caf\u00e9"},
        {"/a%20b", "/a b"},
        {"/%E2%80%AEgpj.exe", "/%E2%80%AEgpj.exe"},  // right-to-left override
        {"/x%E2%81%A6y", "/x%E2%81%A6y"},            // left-to-right isolate
        {"/x%E2%80%8By", "/x%E2%80%8By"},            // zero width space
        {"/x%0Ay%00", "/x%0Ay%00"},                  // controls
        {"/x%C2%A0y", "/x%C2%A0y"},                  // no-break space
        {"/x%E2%80%A8y", "/x%E2%80%A8y"},            // line separator
        {"/x%EF%BB%BFy", "/x%EF%BB%BFy"},            // byte order mark
        {"/%C3", "/%C3"},                            // cut short
        {"/%zz%41", "/%zzA"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayDecodedPath(c.path), c.shown) << c.path;
    // The host stands in an isolate, whatever follows it.
    auto runs = addressLabelRuns(Url::parse("https://bank.example/%D7%90"), "", std::nullopt, domainOf);
    // The next checks index the first two runs, so the test must stop here if there are fewer.
    ASSERT_GE(runs.size(), 2u);
    // The isolate opens in the subdomain's run, even when that is empty, and closes at the end of
    // the strong run. It thus spans the whole host, and right-to-left text in the path cannot
    // change the order in which the host is shown.
    EXPECT_TRUE(runs[0].text.starts_with(hostIsolateStart));
    EXPECT_TRUE(runs[1].text.ends_with(hostIsolateEnd));
    EXPECT_EQ(registrableDomainOfHost("shop.example.co.uk"), "example.co.uk");
    // A host with no registrable domain shows whole in the strong part.
    EXPECT_EQ(registrableDomainOfHost("x.attacker..com"), "");
    // Here the real domain function is passed. Its empty answer for this host must not leave the
    // strong run empty, or the address would show no host at all.
    EXPECT_EQ(described(addressLabelRuns(Url::parse("https://x.attacker..com/a"), "", std::nullopt,
                                         &registrableDomainOfHost)),
              "|[x.attacker..com]|/a|");
    // The root's dot leaves the domain and the subdomain with it.
    EXPECT_EQ(described(addressLabelRuns(Url::parse("https://www.example.com./a"), "", std::nullopt,
                                         &registrableDomainOfHost)),
              "|[example.com]|/a|");
    EXPECT_EQ(addressRunGrey(AddressRunStyle::strong, true), 0.94);
    // A search's words are drawn strong.
    EXPECT_EQ(addressRunGrey(AddressRunStyle::query, false), 0.08);
    EXPECT_EQ(addressRunGrey(AddressRunStyle::dim, false), 0.32);
}

// A "+" becomes a space before the escapes are decoded. In "100%25+a%2Bb" the bare plus turns into
// a space while %2B ends as a real plus; the other order would lose that difference. Hidden
// characters, line breaks and tabs stay escaped, as in a path.
TEST(AddressLabel, ASearchsWordsAreReadLikeThePath) {
    struct Case {
        const char* query;
        const char* shown;
    };
    const Case cases[] = {
        {"caf%C3%A9+au+lait", "caf\u00e9 au lait"},
        {"100%25+a%2Bb", "100% a+b"},
        {"%E2%80%AEgpj.exe", "%E2%80%AEgpj.exe"},    // right-to-left override
        {"a%E2%81%A6b", "a%E2%81%A6b"},              // left-to-right isolate
        {"a%E2%80%8Bb", "a%E2%80%8Bb"},              // zero width space
        {"bank%0Aexample", "bank%0Aexample"},        // line feed
        {"a%0D%09b", "a%0D%09b"},                    // carriage return, tab
        {"a%E2%80%A8b", "a%E2%80%A8b"},              // line separator
        {"a%C2%A0b", "a%C2%A0b"},                    // no-break space
        {"a%EF%BB%BFb", "a%EF%BB%BFb"},              // byte order mark
        {"a%C2%ADb", "a%C2%ADb"},                    // soft hyphen
    };
    for (const auto& c : cases) {
        auto url = Url::parse(std::string("https://www.google.com/search?q=") + c.query);
        // An address that failed to parse would show the fallback text, so this names the query at
        // fault before the comparison can mislead.
        ASSERT_TRUE(url) << c.query;
        EXPECT_EQ(described(addressLabelRuns(url, "fallback", std::nullopt, domainOf)),
                  std::string("?(") + c.shown + ")|")
            << c.query;
    }
}

}  // namespace
}  // namespace mirl
