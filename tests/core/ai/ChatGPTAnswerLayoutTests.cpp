/*
 * Checks the sizes, colors, code text and favicon lists that the layout functions derive from an
 * answer's blocks and citations. Each test passes plain values in and compares what comes back, so
 * the tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTAnswerLayout.h"

namespace mirl {
namespace {

namespace Layout = ChatGPTAnswerLayout;
using Style = ChatGPTAnswerContent::Block::Style;
using Kind = ChatGPTAnswerContent::Block::Kind;

TEST(ChatGPTAnswerLayoutTest, TypeSizesByStyle) {
    struct Case {
        Style style;
        bool compact;
        Layout::TextStyle expected;
    };
    const Case cases[] = {
        {{Kind::heading, 1, {}}, false, {20, true}}, {{Kind::heading, 2, {}}, true, {17, true}},
        {{Kind::heading, 3, {}}, false, {17, true}}, {{Kind::heading, 6, {}}, true, {15, true}},
        {{Kind::list, 0, "•"}, false, {16, false}},  {{Kind::paragraph, 0, {}}, true, {14, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(Layout::textStyle(c.style, c.compact), c.expected);
    EXPECT_EQ(Layout::codeSize(Layout::textStyle({Kind::paragraph, 0, {}}, false)), 14);
}

TEST(ChatGPTAnswerLayoutTest, ChipsGrowWithTheirLabelUpTo180) {
    // The expected widths fit the label rounded up plus 34: 40.2 gives 41 + 34 = 75, and 146 + 34
    // lands exactly on the cap of 180.
    EXPECT_EQ(Layout::chipWidth(40.2), 75);
    EXPECT_EQ(Layout::chipWidth(146), 180);
    EXPECT_EQ(Layout::chipWidth(400), 180);
    EXPECT_GT(Layout::chipColors(true).globe, Layout::chipColors(false).globe);
}

TEST(ChatGPTAnswerLayoutTest, CodeShowsWithoutOneTrailingLineBreak) {
    struct Case {
        const char* code;
        const char* shown;
    };
    // A "\r\n" counts as one break and goes whole, while "x\n\n" loses just its last one.
    const Case cases[] = {{"x = 1\n", "x = 1"}, {"x\r\n", "x"}, {"x\n\n", "x\n"}, {"x", "x"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Layout::displayedCode(c.code), c.shown) << c.code;
    EXPECT_EQ(Layout::codeLanguageLabel(""), "code");
    EXPECT_EQ(Layout::codeLanguageLabel("swift"), "swift");
}

TEST(ChatGPTAnswerLayoutTest, OneFaviconPerSiteAndAtMost32) {
    const Uuid page = Uuid::make();
    std::vector<ChatGPTCitation> citations;
    for (int i = 0; i < 4; ++i)
        citations.push_back({"https://one.example/" + std::to_string(i), "", i, i + 1, {}});
    for (int i = 0; i < 2; ++i)
        citations.push_back({"mirl://chat-context/" + page.toString(), "", 0, 1, page});
    // Four pages of one site leave the first page's URL; the chat-context citations give no source
    // at all.
    EXPECT_EQ(Layout::faviconSources(citations), std::vector<std::string>{"https://one.example/0"});
    // The key keeps one origin per citation, repeats included, joined with "|" after the prefix.
    EXPECT_EQ(Layout::faviconTaskKey("normal", {citations[0], citations[1]}),
              "normalhttps://one.example|https://one.example");
    std::vector<ChatGPTCitation> many;
    for (int i = 0; i < 35; ++i)
        many.push_back({"https://s" + std::to_string(i) + ".example/", "", 0, 1, {}});
    auto sources = Layout::faviconSources(many);
    // The first 32 sites are kept in citation order, so the last is number 31 counted from 0.
    ASSERT_EQ(sources.size(), 32u);
    EXPECT_EQ(sources.back(), "https://s31.example/");
}

}  // namespace
}  // namespace mirl
