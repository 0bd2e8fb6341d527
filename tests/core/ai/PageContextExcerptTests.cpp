#include <gtest/gtest.h>

#include "core/ai/PageContextExcerpt.h"
#include "core/base/UnicodeText.h"

using namespace mirl;

namespace {

const std::string omission(pageOmissionMarker);

std::string repeated(char c, std::size_t count) { return std::string(count, c); }
// The run and a line break, built in place (a concatenation trips a false bounds warning of GCC 12).
std::string lineOf(char c, std::size_t count) {
    std::string out(count, c);
    out.push_back('\n');
    return out;
}

}  // namespace

TEST(PageContextExcerpt, ReturnsShortTextsWholeAndNothingForNoRoom) {
    EXPECT_EQ(pageContextExcerpt("# title\nshort text", std::nullopt, 4000),
              (PageExcerpt{"# title\nshort text", false}));
    EXPECT_EQ(pageContextExcerpt("some text", std::nullopt, 0), (PageExcerpt{"", true}));
    EXPECT_EQ(pageContextExcerpt("", std::nullopt, 0), (PageExcerpt{"", false}));
    EXPECT_EQ(pageContextExcerpt("héllo", std::nullopt, 5), (PageExcerpt{"héllo", false}));
}

TEST(PageContextExcerpt, KeepsTheStartAndASpreadOfALongLine) {
    std::string text = repeated('a', 20000);
    auto excerpt = pageContextExcerpt(text, std::nullopt, 4000);
    EXPECT_TRUE(excerpt.truncated);
    const std::string piece = repeated('a', 1200);
    EXPECT_EQ(excerpt.text, piece + "\n\n" + omission + "\n\n" + piece + "\n\n" + omission + "\n\n" + piece +
                                "\n\n" + omission);
    EXPECT_EQ(characterCount(excerpt.text), 3676u);
}

TEST(PageContextExcerpt, PrefersBlocksThatMatchTheQuestionAndWritesEachHeadingOnce) {
    // Blocks: 0 intro, 1..6 filler under "# other", 7 and 9 about kestrels under "# birds", 8 filler.
    std::string text = "intro " + repeated('i', 100) + "\n# other\n";
    for (int i = 0; i < 6; ++i) text += lineOf('f', 1000);
    text += "# birds\nthe kestrel hovers " + repeated('k', 900) + "\n" + repeated('g', 1000) +
            "\nkestrel again " + repeated('k', 900) + "\n";
    auto excerpt = pageContextExcerpt(text, std::string("Why does the KESTREL hover?"), 3000);
    ASSERT_TRUE(excerpt.truncated);
    auto kestrel = excerpt.text.find("the kestrel hovers");
    auto again = excerpt.text.find("kestrel again");
    ASSERT_NE(kestrel, std::string::npos) << excerpt.text;
    ASSERT_NE(again, std::string::npos);
    EXPECT_EQ(excerpt.text.rfind("intro", 0), 0u);
    // "# birds" once, before the first of its blocks; a omission between the two (block 8 is left out).
    auto heading = excerpt.text.find("# birds");
    EXPECT_LT(heading, kestrel);
    EXPECT_EQ(excerpt.text.find("# birds", heading + 1), std::string::npos);
    EXPECT_NE(excerpt.text.substr(kestrel, again - kestrel).find(omission), std::string::npos);
}

TEST(PageContextExcerpt, AHeadingMatchScoresEveryBlockUnderIt) {
    std::string text = repeated('x', 1100) + "\n";
    for (int i = 0; i < 8; ++i) text += lineOf('y', 1100);
    text += "# Falcons\n" + repeated('z', 500) + "\n" + repeated('w', 500) + "\n";
    auto excerpt = pageContextExcerpt(text, std::string("falcons"), 3000);
    // The first block, then both blocks under the matching heading; the spread finds no room.
    EXPECT_EQ(excerpt.text, repeated('x', 1100) + "\n\n" + omission + "\n\n# Falcons\n\n" +
                                repeated('z', 500) + "\n\n" + repeated('w', 500));
}

TEST(PageContextExcerpt, StopWordsAloneSkipTheRelevancePassAndIndentedHashesAreText) {
    std::string text = "   # not a heading\n";
    for (int i = 0; i < 10; ++i) text += lineOf(static_cast<char>('a' + i), 1000);
    auto plain = pageContextExcerpt(text, std::nullopt, 2500);
    EXPECT_EQ(pageContextExcerpt(text, std::string("what is this page about? summarize it"), 2500), plain);
    EXPECT_EQ(plain.text.rfind("   # not a heading\n\n", 0), 0u) << plain.text;
}

TEST(PageContextExcerpt, ALimitWithoutRoomForABlockGivesTheMarker) {
    std::string text = repeated('a', 500);
    EXPECT_EQ(pageContextExcerpt(text, std::nullopt, 120).text, omission);
    EXPECT_EQ(pageContextExcerpt(text, std::nullopt, 10).text, characterPrefix(omission, 10));
    EXPECT_EQ(pageContextExcerpt("\n\n   \n" + text, std::nullopt, 120).text, omission);
    // No block at all: the text's beginning.
    EXPECT_EQ(pageContextExcerpt("# only\n# headings\n" + repeated('#', 300), std::nullopt, 50),
              (PageExcerpt{"# only\n# headings\n" + repeated('#', 32), true}));
}
