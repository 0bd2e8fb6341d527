/*
 * Checks the menus made from changing data: bookmarks, history, profiles and user agents. The
 * builders turn plain values into items, and those for pages and bookmarks take the text measure
 * as a parameter, so a fixed width per character stands in for fonts. History takes two steps:
 * HistoryMenuSections sorts visits into recent pages, sessions, days and weeks, then
 * historyGroupPages reduces one group to its distinct pages. RememberedTextMeasure wraps a measure
 * and keeps its widths from one making of a menu to the next.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "core/app/DynamicMenus.h"
#include "core/app/MenuCommands.h"
#include "core/library/HistoryMenuSections.h"

using namespace mirl;

namespace {

// Ten points per character: the limit holds 28 characters, or 27 and the ellipsis.
double tenPerCharacter(const std::string& text) { return 10.0 * g_utf8_strlen(text.c_str(), -1); }

Favorite favorite(int n) {
    Favorite f;
    f.title = "page " + std::to_string(n);
    f.address = "https://example.com/" + std::to_string(n);
    return f;
}

Visit visit(const std::string& address, Date date, std::optional<Uuid> session = std::nullopt) {
    Visit v;
    v.title = address;
    v.address = address;
    v.date = date;
    v.sessionID = session;
    return v;
}

}  // namespace

TEST(DynamicMenus, LongTitlesAreShortenedToTheWidth) {
    EXPECT_EQ(shortenedMenuTitle(std::string(28, 'a'), tenPerCharacter), std::string(28, 'a'));
    // 29 characters measure 290 and don't fit; 27 letters and the ellipsis make 28 × 10 = 280,
    // which does.
    EXPECT_EQ(shortenedMenuTitle(std::string(29, 'a'), tenPerCharacter), std::string(27, 'a') + "…");
    // An é takes two bytes in UTF-8, so a cut counted in bytes would leave too few letters or half
    // a character.
    EXPECT_EQ(shortenedMenuTitle("ééééééééééééééééééééééééééééééé", tenPerCharacter), "ééééééééééééééééééééééééééé…");
    // Where even the ellipsis is too wide it is still returned, so the cutting ends and the item
    // keeps a visible title.
    EXPECT_EQ(shortenedMenuTitle("abc", [](const std::string&) { return 1000.0; }), "…");

    // With an empty title the address stands in, without its scheme, query and fragment. The
    // tooltip adds the full address on a second line, so nothing cut from the title is lost.
    auto item = pageMenuItem("", "https://example.com/path?q=1#top", "https://example.com/path?q=1#top",
                             tenPerCharacter);
    EXPECT_EQ(item.title, "example.com/path");
    EXPECT_EQ(item.tooltip, "example.com/path\nhttps://example.com/path?q=1#top");
}

TEST(DynamicMenus, TheFirstTwelveBookmarksMadeForTheProfile) {
    std::vector<Favorite> favorites;
    for (int n = 0; n < 20; ++n) favorites.push_back(favorite(n));
    const Uuid profile = Uuid::make();
    auto items = bookmarkMenuItems(favorites, profile, tenPerCharacter);
    ASSERT_EQ(items.size(), 12u);
    // Numbering starts at 0, so the twelfth item is page 11.
    EXPECT_EQ(items.back().title, "page 11");
    // A target packs profile, bookmark and address together; decoding it shows that a chosen item
    // still leads back to the profile its menu was made for.
    auto target = BookmarkTarget::decode(items.front().target);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->profileID, profile);
    EXPECT_EQ(target->bookmarkID, favorites.front().id);
    EXPECT_EQ(target->address, "https://example.com/0");
}

TEST(DynamicMenus, HistoryListsTenRecentPagesAndGroupsOfThirtyDistinctPages) {
    // Noon on a Wednesday in UTC, so that nothing here reaches another day by accident.
    const Date now = Date::fromUnixSeconds(1718798400);
    const HistoryCalendar calendar{"UTC", "en_US"};
    const Uuid session = Uuid::make(), earlier = Uuid::make();
    std::vector<Visit> history;
    // Each page is a second older than the one before it, so the newest ten are pages 0 to 9 in
    // that order.
    for (int n = 0; n < 15; ++n) history.push_back(visit("https://r.example/" + std::to_string(n), now.addingSeconds(-n)));
    history.push_back(visit("https://r.example/0", now.addingSeconds(-100)));  // an older visit of a recent page
    const Date threeDaysAgo = now.addingSeconds(-3 * 86400);
    for (int n = 0; n < 50; ++n)
        history.push_back(visit("https://d.example/" + std::to_string(n), threeDaysAgo.addingSeconds(-n)));
    for (int n = 0; n < 5; ++n) history.push_back(visit("https://same.example/", threeDaysAgo.addingSeconds(-100 - n)));

    HistoryMenuSections sections(history, session, now, calendar);
    ASSERT_EQ(sections.recent.size(), 10u);
    EXPECT_EQ(sections.recent.front().address, "https://r.example/0");
    EXPECT_EQ(sections.recent.back().address, "https://r.example/9");
    // Pages 10 to 14 are left over from today but make no day group, so the one group here is that
    // of three days ago.
    ASSERT_EQ(sections.days.size(), 1u);
    auto pages = historyGroupPages(sections.days.front().visits);
    // That day was given 50 numbered pages and one repeated page, 51 distinct addresses, of which
    // the group lists 30.
    EXPECT_EQ(pages.size(), 30u);

    // Repeated visits collapse into one entry, so the limit of 30 is spent on pages and not on
    // visits.
    std::vector<Visit> same(5, visit("https://same.example/", threeDaysAgo));
    EXPECT_EQ(historyGroupPages(same).size(), 1u);
    EXPECT_TRUE(sections.weeks.empty());

    // Once the recent pages are taken out, today's earlier visits of this browsing session
    // group as "earlier this session", another session's as its time.
    std::vector<Visit> today;
    // These ten newer pages fill the recent list, which leaves the visits 60 and 61 seconds old to
    // the session groups. With fewer pages here they would be listed as recent.
    for (int n = 0; n < 10; ++n) today.push_back(visit("https://top.example/" + std::to_string(n), now.addingSeconds(-n)));
    today.push_back(visit("https://now.example/", now.addingSeconds(-60), session));
    today.push_back(visit("https://before.example/", now.addingSeconds(-61), earlier));
    HistoryMenuSections runs(today, session, now, calendar);
    ASSERT_EQ(runs.sessions.size(), 2u);
    EXPECT_EQ(runs.sessions[0].title, "earlier this session");
    EXPECT_EQ(runs.sessions[1].visits.front().address, "https://before.example/");
    // Both visits are thirty days old and one second apart, so they share a single week group.
    HistoryMenuSections old({visit("https://old.example/", now.addingSeconds(-30 * 86400)),
                             visit("https://old.example/", now.addingSeconds(-30 * 86400 - 1))},
                            session, now, calendar);
    EXPECT_EQ(old.weeks.size(), 1u);
}

TEST(DynamicMenus, ProfilesGetKeysOneToNineAndTheSelectedIsChecked) {
    // Ten profiles are one more than the digits 1 to 9, which shows that the tenth gets no
    // accelerator instead of a wrong one.
    std::vector<Profile> profiles(10);
    for (int n = 0; n < 10; ++n) profiles[n].name = "Profile " + std::to_string(n + 1);
    auto items = profileMenuItems(profiles, profiles[2].id);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].accel, "<Control><Alt>1");
    EXPECT_EQ(items[8].accel, "<Control><Alt>9");
    EXPECT_FALSE(items[9].accel);
    EXPECT_TRUE(items[2].checked);
    EXPECT_FALSE(items[0].checked);
    EXPECT_EQ(items[1].title, "Profile 2");
    EXPECT_EQ(items[1].windowTitle, "new window · Profile 2");
    // Without a selected profile no item is checked; there is no fallback to the first.
    for (const auto& item : profileMenuItems(profiles, std::nullopt)) EXPECT_FALSE(item.checked);
}

TEST(DynamicMenus, UserAgentsInOrderWithTheSiteModeChecked) {
    auto items = userAgentMenuItems(UserAgentMode::chromeMac);
    // The count of 15 and the index 7 below depend on the whole list, so adding or moving a user
    // agent means changing them too.
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items.front().title, "automatic");
    EXPECT_EQ(items.back().title, "custom…");
    for (const auto& item : items) EXPECT_EQ(item.checked, item.mode == UserAgentMode::chromeMac) << item.title;
    EXPECT_EQ(items[7].title, "Google Chrome · macOS");
    for (const auto& item : userAgentMenuItems(std::nullopt)) EXPECT_FALSE(item.checked);
}

// From one making of a menu to the next only new texts are measured; a text left out of a
// whole making is forgotten, and widths are those the measure gives.
TEST(DynamicMenus, RememberedWidthsMeasureOnlyNewTextsFromOneRoundToTheNext) {
    int calls = 0;
    RememberedTextMeasure widths([&](const std::string& text) {
        // Only texts that reach the wrapped measure are counted; a remembered width is answered
        // without coming here.
        ++calls;
        return tenPerCharacter(text);
    });
    struct Round {
        std::vector<std::string> texts;
        int measured;
    };
    const std::string longTitle(40, 'b');
    // In the third round "one" is remembered and "three" is new, so one text is measured. The
    // fourth round leaves "one" out, so it is forgotten, as "two" was before it, and the fifth
    // measures both again.
    for (const auto& round : {Round{{"one", "two", "one"}, 2}, Round{{"one", "two"}, 0}, Round{{"one", "three"}, 1},
                              Round{{"three"}, 0}, Round{{"two", "one"}, 2}}) {
        widths.newRound();
        calls = 0;
        for (const auto& text : round.texts) EXPECT_EQ(widths(text), tenPerCharacter(text));
        EXPECT_EQ(calls, round.measured);
    }
    // A title cut to fit measures its prefixes once; the next round measures nothing.
    widths.newRound();
    // The lambda makes the shortening use this very object; passing the object itself could make a
    // copy that remembers widths of its own.
    const auto first = shortenedMenuTitle(longTitle, [&](const std::string& t) { return widths(t); });
    widths.newRound();
    calls = 0;
    EXPECT_EQ(shortenedMenuTitle(longTitle, [&](const std::string& t) { return widths(t); }), first);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(first, std::string(27, 'b') + "…");
}
