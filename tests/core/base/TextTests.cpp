#include <gtest/gtest.h>

#include "core/base/Text.h"

namespace mirl {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceAndLineBreaks) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"  example.com \n", "example.com"},
        {"\t\r\n", ""},
        {"", ""},
        {"\u00A0\u2003a b\u3000\u2028", "a b"},
        {"\u200Ba\u200B", "\u200Ba\u200B"},  // a zero-width space is not white space
        {"\xFF a \xFF", "\xFF a \xFF"},      // invalid bytes are characters, not white space
        {" \xE2\x80", "\xE2\x80"},           // a truncated sequence at the end
        {"a\u0085", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmedWhitespaceAndNewlines(c.text), c.expected) << c.text;
}

TEST(Text, FindsWhiteSpaceAndSplitsWords) {
    EXPECT_TRUE(containsWhitespaceOrNewline("a\u00A0b"));
    EXPECT_TRUE(containsWhitespaceOrNewline("a\nb"));
    EXPECT_FALSE(containsWhitespaceOrNewline("a\u200Bb"));
    EXPECT_FALSE(containsWhitespaceOrNewline(""));

    EXPECT_EQ(whitespaceSeparatedWords("  com\tnet\n\norg \u00A0de  "),
              (std::vector<std::string>{"com", "net", "org", "de"}));
    EXPECT_TRUE(whitespaceSeparatedWords(" \t\n ").empty());
    EXPECT_TRUE(whitespaceSeparatedWords("").empty());
}

TEST(Text, ValidatesUtf8) {
    EXPECT_TRUE(isValidUtf8("plain é 😀"));
    for (std::string bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xFE"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace mirl
