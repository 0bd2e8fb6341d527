#include <gtest/gtest.h>

#include "core/base/UnicodeText.h"
#include "core/sites/IconVocabulary.h"

namespace mirl {
namespace {

using IconVocabulary::Entry;

TEST(IconVocabulary, ScoresQueriesAsGiven) {
    Entry blackStar("x", "black star");
    Entry star("x", "bright star");
    Entry tarot("x", "tarot cards");
    Entry glyph("\u2605", "favourite");
    struct Case {
        const Entry* entry;
        const char* query;
        std::optional<int> score;
    };
    const Case cases[] = {
        {&glyph, "\u2605", 1000},
        {&glyph, "\u2605\uFE0F", 1000},
        {&glyph, "  \u2605 ", 1000},
        {&blackStar, "", 0},
        {&blackStar, "   ", 0},
        {&blackStar, "the icon", std::nullopt},  // stop words only
        {&blackStar, "star", 180},               // exact, and the name holds it
        {&blackStar, "my star icon", 180},
        {&blackStar, "black star", 500},  // both exact, and the whole name
        {&blackStar, "bla", 210},         // a prefix, and the name begins with it
        {&blackStar, "Black STAR", 500},
        {&star, "stars", 90},         // a singular form; the name holds no "stars"
        {&star, "ar", std::nullopt},  // too short to be found inside a word
        {&star, "tar", 20 + 80},      // inside "star", and inside the name
        {&tarot, "tar", 60 + 150},
        {&star, "star moon", std::nullopt},  // every word must match
    };
    for (const auto& c : cases) EXPECT_EQ(c.entry->score(c.query), c.score) << c.query;
}

// Found inside a word only among the icon's own words: the related words a theme adds are found
// whole or by their beginning.
TEST(IconVocabulary, AWordInsideAnotherIsLookedForAmongTheIconsOwnWords) {
    Entry key("\U0001F511", "key");
    Entry book("\U0001F4D6", "open book");
    Entry scattered("x", "scattered stars");
    struct Case {
        const Entry* entry;
        const char* query;
        std::optional<int> score;
    };
    const Case cases[] = {
        {&key, "cat", std::nullopt},   // only inside the theme's "authentication"
        {&book, "cat", std::nullopt},  // only inside the theme's "education"
        {&key, "authentication", 100},
        {&key, "authen", 60},
        {&key, "securit", 60},
        {&scattered, "cat", 20 + 80},  // inside the name's own "scattered"
    };
    for (const auto& c : cases) EXPECT_EQ(c.entry->score(c.query), c.score) << c.query;
}

TEST(IconVocabulary, GathersWordsFromRulesAndTheKeywordTable) {
    auto has = [](const Entry& entry, const char* word) { return entry.exactTokens.count(word) > 0; };
    Entry grinning("x", "grinning face");
    EXPECT_TRUE(has(grinning, "emoticon"));  // theme rule 1, trigger "face"
    EXPECT_TRUE(has(grinning, "cheerful"));  // theme rule 2, a word begins with "grin"
    Entry joy("x", "face with tears of joy");
    EXPECT_TRUE(has(joy, "mood"));
    EXPECT_TRUE(has(joy, "lol"));  // rule 5, "tears of joy" in a row
    Entry starfish("x", "starfish");
    EXPECT_FALSE(has(starfish, "shine"));  // "star" is not a word of the name
    Entry circled("\u2460", "circled digit one");
    EXPECT_TRUE(has(circled, "1"));
    EXPECT_TRUE(has(circled, "badge"));
    Entry twenty("\u2473", "circled number twenty");
    EXPECT_TRUE(has(twenty, "20"));
    Entry white("x", "white circle");
    EXPECT_TRUE(has(white, "hollow"));
    EXPECT_TRUE(has(white, "geometric"));
    // Keywords of the glyph, from every row that names it.
    Entry globe("\U0001F310", "globe");
    EXPECT_TRUE(has(globe, "internet"));
    EXPECT_TRUE(has(globe, "earth"));
    Entry sun("\u2600", "sun");
    EXPECT_TRUE(has(sun, "morning"));
    EXPECT_TRUE(has(sun, "sunrise"));
    Entry ghost("\U0001F47B\uFE0F", "ghost");
    EXPECT_EQ(ghost.glyph, "\U0001F47B");
    EXPECT_TRUE(has(ghost, "incognito"));
    // Each word once, in order of first appearance.
    EXPECT_TRUE(Entry("x", "star star").searchTerms.starts_with("star favorite"));
}

TEST(IconVocabulary, SplitsAndFoldsWords) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(splitIntoWords("wi-fi, 5G!"), (Words{"wi", "fi", "5G"}));
    EXPECT_EQ(splitIntoWords(""), Words{});
    EXPECT_EQ(splitIntoWords("…!? -"), Words{});
    EXPECT_EQ(splitIntoWords("日本語 text"), (Words{"日本語", "text"}));
    EXPECT_EQ(IconVocabulary::tokens("Café Crème"), (Words{"cafe", "creme"}));
    using Variants = std::vector<std::string>;
    EXPECT_EQ(IconVocabulary::singularVariants("stars"), Variants{"star"});
    EXPECT_EQ(IconVocabulary::singularVariants("berries"), (Variants{"berrie", "berry", "berri"}));
    EXPECT_EQ(IconVocabulary::singularVariants("boxes"), (Variants{"boxe", "box"}));
    EXPECT_EQ(IconVocabulary::singularVariants("glass"), Variants{});
    EXPECT_EQ(IconVocabulary::singularVariants("bus"), Variants{});
}

}  // namespace
}  // namespace mirl
