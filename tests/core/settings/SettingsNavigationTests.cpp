/*
 * Pins down how the settings window is navigated, through free functions and a plain
 * SettingsRootState value. Some tests look up facts by section key: order, neighbours, icons,
 * tooltips and the shortcut a key press stands for. Others open a state, pass it to functions that
 * select a section, step to the next or open a search result, and compare the fields left behind.
 * The section order is the common base, since digit shortcuts, tooltips and arrow steps follow it.
 * The last tests cover the scrolling arithmetic.
 */
#include <gtest/gtest.h>

#include "core/settings/SettingsNavigation.h"
#include "core/settings/SettingsRoot.h"

namespace mirl {
namespace {

using Mods = SettingsKeyModifiers;
// The flags stand in the order Ctrl, Shift, Alt, Super, as the commented rows of the shortcut
// table show.
constexpr Mods ctrl{true, false, false, false};

TEST(SettingsNavigation, TwelveSectionsWithSyncLast) {
    // Position matters: the first nine entries are what Ctrl+1 to Ctrl+9 open, so moving a key
    // here changes its shortcut and tooltip as well.
    const std::vector<std::string> expected = {"general",      "appearance", "sidebar",  "search",
                                               "intelligence", "profiles",   "websites", "privacy",
                                               "passwords",    "extensions", "advanced", "sync"};
    EXPECT_EQ(settingsSectionOrder(), expected);
}

TEST(SettingsNavigation, OnlyCtrlWithFOrADigitIsAShortcut) {
    struct Case {
        std::optional<std::string> characters;
        Mods modifiers;
        std::optional<SettingsShortcut> expected;
    };
    // The digit counts from one, so "5" gives the fifth section, "intelligence", and "0" gives
    // nothing. The text has to be exactly one character: "10" is refused, not read as "1". A
    // further modifier beside Ctrl also refuses the key.
    const Case cases[] = {
        {"f", ctrl, SettingsShortcut::search()},
        {"F", ctrl, SettingsShortcut::search()},
        {"1", ctrl, SettingsShortcut::toSection("general")},
        {"9", ctrl, SettingsShortcut::toSection("passwords")},
        {"5", ctrl, SettingsShortcut::toSection("intelligence")},
        {"0", ctrl, std::nullopt},
        {"a", ctrl, std::nullopt},
        {"10", ctrl, std::nullopt},
        {"", ctrl, std::nullopt},
        {std::nullopt, ctrl, std::nullopt},
        {"1", {true, true, false, false}, std::nullopt},  // Ctrl+Shift+1
        {"1", {true, false, false, true}, std::nullopt},  // Ctrl+Super+1
        {"f", {true, false, true, false}, std::nullopt},  // Ctrl+Alt+F
        {"f", {false, false, false, false}, std::nullopt},
        {"1", {false, false, true, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = settingsShortcut(c.characters, c.modifiers);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.characters.value_or("(none)");
        // Both sides are checked before they are dereferenced, so a wrong row is reported by the
        // line above and the loop goes on. Rows that expect a shortcut have characters, which
        // makes *c.characters valid here.
        if (got && c.expected) {
            EXPECT_TRUE(*got == *c.expected) << *c.characters;
        }
    }
}

TEST(SettingsNavigation, AdjacentSectionsStopAtBothEnds) {
    struct Case {
        const char* key;
        int offset;
        std::optional<std::string> expected;
    };
    // An offset of 2 from "general" gives nothing although "sidebar" stands there: this steps to a
    // direct neighbour and is no general index lookup. An offset of 0 and an unknown key give
    // nothing either.
    const Case cases[] = {
        {"general", -1, std::nullopt}, {"general", 1, "appearance"},   {"sync", 1, std::nullopt},
        {"sync", -1, "advanced"},      {"passwords", 1, "extensions"}, {"general", 2, std::nullopt},
        {"general", 0, std::nullopt},  {"nowhere", 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsSectionAdjacentTo(c.key, c.offset), c.expected) << c.key << " " << c.offset;
}

TEST(SettingsNavigation, SectionFactsTreatAnUnknownKeyAsAdvanced) {
    EXPECT_EQ(settingsSectionIcon("sync"), MirlIcon::globe);
    EXPECT_EQ(settingsSectionIcon("websites"), MirlIcon::globe);
    EXPECT_EQ(settingsSectionIcon("nowhere"), MirlIcon::advanced);
    EXPECT_STREQ(settingsSectionSubtitle("nowhere"), "power, browsing time and developer tools");
    EXPECT_STREQ(settingsSectionSubtitle("passwords"), "credentials stored locally in the login keyring");
    for (const auto& key : settingsSectionOrder()) {
        // The loop goes through the whole section order, so a new section fails here until it is
        // decided whether its settings apply to all profiles.
        const bool badge = key == "general" || key == "search" || key == "intelligence" ||
                           key == "advanced" || key == "sync";
        EXPECT_EQ(settingsSectionAppliesToAllProfiles(key), badge) << key;
    }
}

TEST(SettingsNavigation, TooltipsNameTheShortcutOfTheFirstNine) {
    EXPECT_EQ(settingsSectionTooltip("general"), "general (Ctrl+1)");
    EXPECT_EQ(settingsSectionTooltip("passwords"), "passwords (Ctrl+9)");
    // The tenth section has no digit left, so its tooltip is the bare name.
    EXPECT_EQ(settingsSectionTooltip("extensions"), "extensions");
    EXPECT_EQ(settingsSectionTooltip("sync"), "sync");
}

TEST(SettingsRootState, OpeningAtAnUnknownKeyShowsGeneralWithTheSearchFocused) {
    EXPECT_EQ(openSettingsRoot("sync").section, "sync");
    // An unknown key falls back to "general" here, unlike the icon and subtitle lookups, which
    // fall back to "advanced".
    const auto state = openSettingsRoot("nowhere");
    EXPECT_EQ(state.section, "general");
    EXPECT_TRUE(state.searchFocused);
    EXPECT_FALSE(state.sidebarFocused);
}

TEST(SettingsRootState, SelectingASectionEndsTheSearchAndFocusesTheList) {
    auto state = openSettingsRoot("general");
    state.query = "tabs";
    // A setting chosen from an earlier search has to go as well, or the new section would still
    // point at a row of the old one.
    state.selectedSetting = "restore";
    selectSettingsSection(state, "privacy");
    EXPECT_EQ(state.section, "privacy");
    EXPECT_EQ(state.query, "");
    EXPECT_EQ(state.selectedSetting, std::nullopt);
    EXPECT_FALSE(state.searchFocused);
    EXPECT_TRUE(state.sidebarFocused);
}

TEST(SettingsRootState, CtrlFFocusesTheWebsiteFilterOnlyOnWebsitesWithoutAQuery) {
    struct Case {
        const char* section;
        const char* query;
        bool website;
    };
    const Case cases[] = {{"websites", "", true},
                          {"websites", "camera", false},
                          {"general", "", false},
                          {"websites", " ", false}};
    for (const auto& c : cases) {
        auto state = openSettingsRoot(c.section);
        state.query = c.query;
        // The focus flags start out opposite to what the shortcut should leave, so the checks see
        // its effect and not the state after opening.
        state.searchFocused = false;
        state.sidebarFocused = true;
        handleSettingsShortcut(state, SettingsShortcut::search());
        EXPECT_FALSE(state.sidebarFocused) << c.section << c.query;
        EXPECT_EQ(state.websiteSearchFocused, c.website) << c.section << "/" << c.query;
        EXPECT_EQ(state.searchFocused, !c.website) << c.section << "/" << c.query;
    }
}

TEST(SettingsRootState, ArrowsStepWithoutWrapping) {
    auto state = openSettingsRoot("general");
    // A refused step returns false and leaves the section as it was, so the caller can tell
    // whether the key did anything.
    EXPECT_FALSE(moveSettingsSection(state, -1));
    EXPECT_EQ(state.section, "general");
    EXPECT_TRUE(moveSettingsSection(state, 1));
    EXPECT_EQ(state.section, "appearance");
    state = openSettingsRoot("sync");
    EXPECT_FALSE(moveSettingsSection(state, 1));
    EXPECT_EQ(state.section, "sync");
}

TEST(SettingsRootState, AWebsiteResultShowsItsRowUnfilteredAndExpanded) {
    auto state = openSettingsRoot("general");
    state.query = "example";
    // This filter does not match example.com and would hide the row being opened, so opening the
    // result has to empty it.
    state.websiteSearch = "other";
    openSettingsResult(state, savedWebsiteResult("https://example.com"));
    EXPECT_EQ(state.section, "websites");
    EXPECT_EQ(state.selectedSetting, "https://example.com");
    EXPECT_EQ(state.websiteSearch, "");
    EXPECT_EQ(state.expandedWebsites, std::set<std::string>{"https://example.com"});
    EXPECT_EQ(state.query, "");
    EXPECT_TRUE(state.sidebarFocused);
    EXPECT_FALSE(state.searchFocused);
}

TEST(SettingsRootState, TheHeadingNamesTheSearchOrTheSection) {
    auto state = openSettingsRoot("general");
    EXPECT_EQ(settingsHeadingTitle(state), "general");
    EXPECT_TRUE(settingsHeadingShowsAllProfiles(state));
    // Blanks and line breaks are no search, so the heading keeps naming the section.
    state.query = "  \n";
    EXPECT_FALSE(isSettingsSearchActive(state));
    EXPECT_EQ(settingsHeadingTitle(state), "general");
    state.query = "cookies";
    EXPECT_EQ(settingsHeadingTitle(state), "search results");
    EXPECT_EQ(settingsHeadingSubtitle(state), "find a setting by name or what it does");
    // The section is still "general", which has the all-profiles mark, but results come from
    // several sections and the mark is left out while searching.
    EXPECT_FALSE(settingsHeadingShowsAllProfiles(state));
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(SettingsRootState, AHeadingExactlyAtTheTopIsStillInView) {
    EXPECT_FALSE(settingsHeadingPassed(60, 0));
    // The comparison is strict: 60 against 60 is still in view, and half a unit more is past it.
    EXPECT_FALSE(settingsHeadingPassed(60, 60));
    EXPECT_TRUE(settingsHeadingPassed(60, 60.5));
}

TEST(SettingsRootState, AChosenRowIsCentredOrShownFromItsTop) {
    struct Case {
        double top, height, page, lower, upper, expected;
    };
    // A row is centred by top + height / 2 - page / 2, as in 1000 + 20 - 300 = 720, then held
    // between lower and upper - page: 2900 + 20 - 300 = 2620 becomes 3000 - 600 = 2400. In the
    // last row upper - page is 300 - 600 = -300, below lower, and lower has to win.
    const Case cases[] = {
        {1000, 40, 600, 0, 3000, 720},    // middle in the middle
        {100, 40, 600, 0, 3000, 0},       // near the top: the range's start
        {2900, 40, 600, 0, 3000, 2400},   // near the end: the range's end
        {1000, 600, 600, 0, 3000, 1000},  // exactly as tall: centred, which is its top
        {1000, 900, 600, 0, 3000, 1000},  // taller: its top at the top
        {2800, 900, 600, 0, 3000, 2400},  // taller, near the end: clamped
        {10, 40, 600, 0, 300, 0},         // a page shorter than the view
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(settingsScrollOffset(c.top, c.height, c.page, c.lower, c.upper), c.expected)
            << c.top << " " << c.height;
}

}  // namespace
}  // namespace mirl
