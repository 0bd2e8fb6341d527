#include <gtest/gtest.h>

#include "core/ai/ChatSearchPresentation.h"

using namespace mirl;

TEST(ChatSearchPresentation, TheFooterFollowsTheDraftAndTheProvider) {
    struct Case {
        std::size_t draftBytes;
        AIProvider provider;
        bool connected;
        const char* footer;
    };
    const Case cases[] = {
        {8001, AIProvider::chatgpt, true, "shorten your question to continue"},
        {8000, AIProvider::chatgpt, true, "using ChatGPT plan"},
        {10, AIProvider::chatgpt, false, "connect ChatGPT to search"},
        {10, AIProvider::claude, false, "using Anthropic API"},
        {10, AIProvider::onDevice, false, "generated on this computer"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(chatComposerFooter(std::string(c.draftBytes, 'a'), c.provider, c.connected), c.footer)
            << c.draftBytes;
}

TEST(ChatSearchPresentation, ADraftSendsWithinTheLimitWhenNothingElseRuns) {
    struct Case {
        std::string draft;
        bool ready, searching, editing, sends;
    };
    const Case cases[] = {
        {std::string(8000, 'a'), true, false, false, true},
        {std::string(8001, 'a'), true, false, false, false},
        {std::string(3999, 'a') + "é", true, false, false, true},
        {std::string(7999, 'a') + "é", true, false, false, false},  // a character counts all its bytes
        {"  \n ", true, false, false, false},
        {"q", false, false, false, false},
        {"q", true, true, false, false},
        {"q", true, false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canSendDraft(c.draft, c.ready, c.searching, c.editing), c.sends) << c.draft.size();
}

TEST(ChatSearchPresentation, OnlyPublicWebLinksOpenInATab) {
    struct Case {
        const char* address;
        ChatLinkAction action;
    };
    const Case cases[] = {
        {"https://example.com/a", ChatLinkAction::openTab},
        {"http://example.com/a", ChatLinkAction::openTab},
        {"mailto:someone@example.com", ChatLinkAction::ignore},
        {"http://user@example.com/", ChatLinkAction::ignore},
        {"https://user:secret@example.com/", ChatLinkAction::ignore},
        {"file:///etc/passwd", ChatLinkAction::ignore},
        {chatGPTUsageURL, ChatLinkAction::openExternally},
    };
    for (const auto& c : cases) EXPECT_EQ(chatLinkAction(c.address, chatGPTUsageURL), c.action) << c.address;
}

TEST(ChatSearchPresentation, TextsOfTheEmptyPageAndTheComposer) {
    EXPECT_STREQ(chatProviderLine(AIProvider::chatgpt), "web answers, with the sources attached.");
    EXPECT_STREQ(chatProviderLine(AIProvider::claude), "answers from Claude, with the sources attached.");
    EXPECT_STREQ(chatDraftPlaceholder(false), "search the web…");
    EXPECT_STREQ(chatDraftPlaceholder(true), "ask a follow-up…");
    EXPECT_EQ(chatVersionLabel({1, 3}), "2 / 3");
}

TEST(ChatSearchPresentation, FourSourcesShowAndAFifthAsksToShowAll) {
    std::vector<ChatGPTCitation> citations;
    for (int i = 0; i < 5; ++i)
        citations.push_back(
            {"https://s" + std::to_string(i) + ".example/", "s", i * 10, i * 10 + 3, std::nullopt});
    citations.insert(citations.begin() + 1, {"https://s0.example/", "again", 50, 53, std::nullopt});

    std::vector<ChatGPTCitation> four(citations.begin(), citations.begin() + 5);
    auto shown = chatSourceCards(four, false);
    EXPECT_EQ(shown.count, 4u);
    EXPECT_EQ(shown.visible.size(), 4u);
    EXPECT_FALSE(shown.toggleTitle);
    EXPECT_EQ(shown.visible[0].title, "s");  // the first citation of an address stands for it

    auto collapsed = chatSourceCards(citations, false);
    EXPECT_EQ(collapsed.visible.size(), 4u);
    EXPECT_EQ(collapsed.toggleTitle, "show all 5");
    auto expanded = chatSourceCards(citations, true);
    EXPECT_EQ(expanded.visible.size(), 5u);
    EXPECT_EQ(expanded.toggleTitle, "show fewer");
}

TEST(ChatSearchPresentation, AnAnswersLinksBecomeLinksAndTheRestStaysText) {
    struct Case {
        const char* text;
        const char* markup;
    };
    const Case cases[] = {
        {"plain <b> & 'quotes' é", "plain &lt;b&gt; &amp; &apos;quotes&apos; é"},
        {"see [the docs](https://example.com/a?b=1&c=2).",
         "see <a href=\"https://example.com/a?b=1&amp;c=2\">the docs</a>."},
        {"at https://example.com/x, then",
         "at <a href=\"https://example.com/x\">https://example.com/x</a>, then"},
        {"(http://a.test/p)", "(<a href=\"http://a.test/p\">http://a.test/p</a>)"},
        {"write mailto:me@example.com", "write <a href=\"mailto:me@example.com\">mailto:me@example.com</a>"},
        // Not links: a label with a space in its address, an address inside a word, a bare scheme.
        {"[a](b c)", "[a](b c)"},
        {"xhttps://example.com", "xhttps://example.com"},
        {"https:// alone", "https:// alone"},
        {"[](https://e.test)", "[](<a href=\"https://e.test\">https://e.test</a>)"},
        {"[a \"b\"](https://e.test/\"x)", "<a href=\"https://e.test/&quot;x\">a &quot;b&quot;</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(chatAnswerMarkup(c.text), c.markup) << c.text;
}
