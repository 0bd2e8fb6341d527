/*
 * Pins down how menu titles are recased by running tables of written titles through the styling
 * functions and comparing exact strings. Fixed titles, profile window items, context menu titles
 * and the history menu's computed titles go through separate functions, and the tables show where
 * those differ: in acronyms, quoted text and names. These are plain string checks that share no
 * state, so no test depends on another having run.
 */
#include <gtest/gtest.h>

#include "core/app/MenuTitles.h"

using namespace mirl;

// Words are recased from scratch here, so “URL” becomes “Url” in title case, and a quoted “Some
// Word” ends up in lower case in both styles. The product name stays “mirl” even as the first
// word.
TEST(MenuTitles, BarTitlesInBothStyles) {
    struct Case {
        const char* written;
        const char* titleCase;
        const char* lowerCase;
    };
    const Case cases[] = {
        {"Search or Enter URL", "Search Or Enter Url", "search or enter url"},
        {"New Private Window", "New Private Window", "new private window"},
        {"About mirl", "About mirl", "about mirl"},
        {"mirl Help", "mirl Help", "mirl help"},
        {"Copy Current URL", "Copy Current Url", "copy current url"},
        {"Save As…", "Save As…", "save as…"},
        {"Emoji & Symbols", "Emoji & Symbols", "emoji & symbols"},
        {"Look Up “Some Word”", "Look Up “some word”", "look up “some word”"},
        {"power saver (automatic)", "Power Saver (Automatic)", "power saver (automatic)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(styledMenuTitle(c.written, MenuTitleStyle::TitleCase), c.titleCase) << c.written;
        EXPECT_EQ(styledMenuTitle(c.written, MenuTitleStyle::LowerCase), c.lowerCase) << c.written;
    }
    EXPECT_EQ(menuTitleStyle(true), MenuTitleStyle::TitleCase);
    EXPECT_EQ(menuTitleStyle(false), MenuTitleStyle::LowerCase);
}

// Capitals already present survive in this function: “iPhone” is left alone, and text inside a
// closed pair of quotes keeps its case. An opening quote without a partner protects nothing, so
// both words after it are capitalized.
TEST(MenuTitles, TitleCaseKeepsQuotesCapitalsAndTheProductName) {
    struct Case {
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {"open “some page” now", "Open “some page” Now"},
        {"say \"hello there\" twice", "Say \"hello there\" Twice"},
        {"MIRL and iPhone", "mirl And iPhone"},
        {"don’t stop", "Don’t Stop"},
        {"élan vital", "Élan Vital"},
        {"2 tabs", "2 Tabs"},
        {"“unterminated quote", "“Unterminated Quote"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(titleCasedMenuTitle(c.title), c.expected) << c.title;
}

// What follows “ · ” stays as typed in either style. “Work” has no separator, so there is no
// prefix to restyle.
TEST(MenuTitles, ProfileWindowItemsRestyleOnlyTheirPrefix) {
    EXPECT_EQ(styledProfileWindowTitle("new window · Work", MenuTitleStyle::TitleCase), "New Window · Work");
    EXPECT_EQ(styledProfileWindowTitle("New Window · work", MenuTitleStyle::LowerCase), "new window · work");
    EXPECT_EQ(styledProfileWindowTitle("Work", MenuTitleStyle::TitleCase), "Work");
}

// Names match as whole words: “Google” keeps its capital, but “GoogleDrive” becomes “googledrive”.
// “URL” and “HTML” survive, unlike in the bar titles, and the title-case style hands each title
// back exactly as it was given.
TEST(MenuTitles, ContextMenusLowerCaseVerbTitlesAndKeepNamesAndQuotes) {
    struct Case {
        const char* title;
        const char* lowerCase;
    };
    const Case cases[] = {
        {"Search with Google", "search with Google"},
        {"Open Link in New Tab", "open link in new tab"},
        {"Look Up “Some Word”", "look up “Some Word”"},
        {"Copy Link URL as HTML", "copy link URL as HTML"},
        {"Inspect Element", "inspect element"},
        {"Download Linked File in GoogleDrive", "download linked file in googledrive"},
        {"Spelling and Grammar", "Spelling and Grammar"},
        {"Paste \"As Is\" Into PDF", "paste \"As Is\" into PDF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(styledContextMenuTitle(c.title, MenuTitleStyle::LowerCase), c.lowerCase) << c.title;
        EXPECT_EQ(styledContextMenuTitle(c.title, MenuTitleStyle::TitleCase), c.title) << c.title;
    }
    // Digits and punctuation separate words and are dropped, so “2x” leaves just “x”.
    EXPECT_EQ(letterWords("open-link 2x, ok"), (std::vector<std::string>{"open", "link", "x", "ok"}));
}

namespace mirl {
namespace {

TEST(MenuTitles, PlainMenuTitlesAreLowerCasedButForQuotesAndNames) {
    struct Case {
        const char* title;
        const char* lowered;
    };
    const Case cases[] = {
        {"Open Image in New Window", "open image in new window"},
        {"Copy to JavaScript Console", "copy to JavaScript console"},
        {"Search Google for \u201CMirl Browser\u201D", "search Google for \u201CMirl Browser\u201D"},
        {"Reload", "reload"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lowercasedMenuTitle(c.title), c.lowered) << c.title;
}

}  // namespace
}  // namespace mirl

// Digits and colons pass through, but “PM” is a word like the others: it stays in title case and
// falls to “pm” in lower case.
TEST(MenuTitles, TheHistoryMenusGroupTitlesFollowTheStyle) {
    struct Case {
        const char* made;
        const char* titleCase;
        const char* lowerCase;
    };
    const Case cases[] = {
        {"earlier this session", "Earlier This Session", "earlier this session"},
        {"yesterday", "Yesterday", "yesterday"},
        {"3:04 PM", "3:04 PM", "3:04 pm"},
        {"Monday, Dec 28", "Monday, Dec 28", "monday, dec 28"},
        {"week of Dec 7", "Week Of Dec 7", "week of dec 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(styledComputedMenuTitle(c.made, MenuTitleStyle::TitleCase), c.titleCase) << c.made;
        EXPECT_EQ(styledComputedMenuTitle(c.made, MenuTitleStyle::LowerCase), c.lowerCase) << c.made;
    }
}
