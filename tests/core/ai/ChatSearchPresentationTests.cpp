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

TEST(ChatSearchPresentation, SourceCardsAreNumberedByTheirPlaceInTheCitations) {
    // Addresses A, B, A, C: three cards, numbered 1, 2 and 4.
    std::vector<ChatGPTCitation> citations = {{"https://a.example/", "A", 0, 1, std::nullopt},
                                              {"https://b.example/", "B", 2, 3, std::nullopt},
                                              {"https://a.example/", "A again", 4, 5, std::nullopt},
                                              {"https://c.example/", "C", 6, 7, std::nullopt}};
    auto cards = chatSourceCards(citations, false);
    ASSERT_EQ(cards.positions, (std::vector<std::size_t>{0, 1, 3}));
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < cards.visible.size(); ++i)
        labels.push_back(chatSourceCardLabel(cards.positions[i], cards.visible[i].title));
    EXPECT_EQ(labels, (std::vector<std::string>{"source 1: A", "source 2: B", "source 4: C"}));
}

TEST(ChatSearchPresentation, TheRowSaysWhoAnsweredAndWhoFetchedTheSources) {
    EXPECT_EQ(chatAnswerProviderName(AIProvider::chatgpt, std::nullopt), "ChatGPT");
    EXPECT_EQ(chatAnswerProviderName(AIProvider::claude, std::nullopt), "Claude");
    EXPECT_EQ(chatAnswerProviderName(AIProvider::onDevice, std::nullopt), "on-device model");
    EXPECT_EQ(chatAnswerProviderName(AIProvider::privateCloud, std::nullopt), "private cloud model");
    EXPECT_EQ(chatAnswerProviderName(AIProvider::chatgpt, std::string("GPT Test")), "GPT Test");

    struct Case {
        AIProvider provider;
        bool externalSources, complete, hasCitations, hasSources;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {AIProvider::chatgpt, false, true, true, true, std::nullopt},
        {AIProvider::chatgpt, true, false, false, false, "web sources retrieved by mirl"},
        {AIProvider::chatgpt, true, true, true, false, "web sources retrieved by mirl"},
        {AIProvider::chatgpt, true, true, false, false, "web sources · no source citations returned"},
        {AIProvider::onDevice, false, true, false, true, "generated on this computer · web sources"},
        {AIProvider::claude, false, true, false, true, "web sources retrieved by mirl"},
        {AIProvider::privateCloud, true, true, false, true, "web sources retrieved by mirl"},
        {AIProvider::claude, true, true, false, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatWebSourceNote(c.provider, c.externalSources, c.complete, c.hasCitations, c.hasSources),
                  c.note)
            << toString(c.provider) << c.externalSources << c.complete << c.hasCitations << c.hasSources;
}

TEST(ChatSearchPresentation, AnEditedQuestionIsTakenWithinTheLimitAsTyped) {
    struct Case {
        std::string text;
        bool canEdit;
        bool takes;
    };
    const Case cases[] = {
        {"again", true, true},
        {"again", false, false},
        {" \n\t ", true, false},
        {std::string(8000, 'a'), true, true},
        {std::string(8001, 'a'), true, false},
        // Counted before trimming, multi-byte characters by their bytes.
        {std::string(7999, 'a') + "  ", true, false},
        {std::string(7998, 'a') + "é", true, true},
        {std::string(7999, 'a') + "é", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canSubmitEditedQuestion(c.text, c.canEdit), c.takes) << c.text.size() << " " << c.canEdit;
}

TEST(ChatSearchPresentation, ATranscriptBuildsOnlyTheRowsNearWhatIsVisible) {
    // Ten rows of 400, 32 apart: row i stands from 432 i to 432 i + 400.
    std::vector<ChatRowExtent> rows(10, ChatRowExtent{400, false});
    struct Case {
        double viewTop;
        double viewHeight;
        std::vector<std::size_t> build;
    };
    const Case cases[] = {
        // The top of the transcript, 800 high: rows down to 1200 (half a view further).
        {0, 800, {0, 1, 2}},
        {2000, 800, {3, 4, 5, 6, 7}},
        {3600, 800, {7, 8, 9}},
        // A short view builds a short stretch.
        {0, 100, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatRowsToBuild(rows, c.viewTop, c.viewHeight), c.build) << c.viewTop;

    // Rows already built are never asked for again; what they measure moves the rest.
    rows[1].built = true;
    rows[1].height = 1200;
    EXPECT_EQ(chatRowsToBuild(rows, 0, 800), (std::vector<std::size_t>{0}));
    EXPECT_EQ(chatRowsToBuild(rows, 1600, 800), (std::vector<std::size_t>{2, 3, 4}));
}

TEST(ChatSearchPresentation, TheFirstBuiltRowInViewHoldsItWhileRowsAboveAreMade) {
    // Six rows of 400, 32 apart (row i stands from 432 i); rows 2 and 4 are already built.
    std::vector<ChatRowExtent> rows(6, ChatRowExtent{400, false});
    rows[2].built = rows[4].built = true;
    struct Case {
        std::vector<std::size_t> build;
        double viewTop;
        std::optional<std::size_t> index;
        double offset;
    };
    const Case cases[] = {
        // Rows 0 and 1 are made above the top at 500: row 2 holds the view, 364 below it.
        {{0, 1}, 500, 2, 364},
        // A built row above the top holds nothing; the next one in view does.
        {{0}, 900, 4, 828},
        // Rows made only below the top move nothing in view.
        {{3, 5}, 500, std::nullopt, 0},
        // No built row at or below the top: nothing to hold.
        {{0, 1, 3}, 1800, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto hold = chatRowToHold(rows, c.build, c.viewTop);
        ASSERT_EQ(hold.has_value(), c.index.has_value()) << c.viewTop;
        if (!hold) continue;
        EXPECT_EQ(hold->index, *c.index) << c.viewTop;
        EXPECT_DOUBLE_EQ(hold->offset, c.offset) << c.viewTop;
    }
    // Without spacing, as the side chat lays its rows out.
    auto hold = chatRowToHold(rows, {0, 1}, 500, 0);
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->index, 2u);
    EXPECT_DOUBLE_EQ(hold->offset, 300);
}

TEST(ChatSearchPresentation, ARowsEstimateGrowsWithWhatItHoldsAndShrinksWithWidth) {
    const double bare = chatRowHeightEstimate(20, 0, 0, false, 700);
    const double answered = chatRowHeightEstimate(20, 2048, 0, false, 700);
    EXPECT_GT(answered, bare + 300);
    EXPECT_GT(chatRowHeightEstimate(20, 2048, 0, false, 350), answered * 1.5);
    EXPECT_GT(chatRowHeightEstimate(20, 2048, 5, false, 700), answered + 80);
    EXPECT_GT(chatRowHeightEstimate(20, 0, 0, true, 700), bare);
    // A silly width never divides by nothing.
    EXPECT_GT(chatRowHeightEstimate(20, 2048, 0, false, 0), 0);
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

TEST(ChatSearchPresentation, AnswerButtonsDimAndShrinkWhenPressedButKeepTheirSizeWithoutMotion) {
    struct Case {
        double hovered, pressed;
        bool reduceMotion;
        AnswerControlLook look;
    };
    const Case cases[] = {
        {0, 0, false, {0, 1, 1}},
        {1, 0, false, {0.04, 1, 1}},
        {0, 1, false, {0, 0.72, 0.98}},
        {1, 1, false, {0.04, 0.72, 0.98}},
        {0.5, 0.5, false, {0.02, 0.86, 0.99}},
        {0, 1, true, {0, 0.72, 1}},
        {1, 1, true, {0.04, 0.72, 1}},
    };
    for (const auto& c : cases) {
        const AnswerControlLook look = answerControlLook(c.hovered, c.pressed, c.reduceMotion);
        EXPECT_NEAR(look.fillOpacity, c.look.fillOpacity, 1e-9) << c.hovered << " " << c.pressed;
        EXPECT_NEAR(look.opacity, c.look.opacity, 1e-9) << c.hovered << " " << c.pressed;
        EXPECT_NEAR(look.scale, c.look.scale, 1e-9) << c.hovered << " " << c.pressed << " " << c.reduceMotion;
    }
}

TEST(ChatSearchPresentation, RowChangesTakeTheirTimeUnlessMotionIsReduced) {
    struct Case {
        AnimationCurve curve;
        double at;
        double progress;
        bool finished;
    };
    const Case cases[] = {
        {chatRowCurve(false), 0.09, 0.5, false},
        {chatRowCurve(false), 0.18, 1, true},
        {answerControlCurve(false), 0.06, 0.75, false},
        {answerControlCurve(false), 0.12, 1, true},
        {chatRowCurve(true), 0, 1, true},
        {answerControlCurve(true), 0, 1, true},
        {chatSourcesCurve(true), 0, 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.curve.progress(c.at), c.progress, 1e-9) << c.at;
        EXPECT_EQ(c.curve.finished(c.at), c.finished) << c.at;
    }
    // The sources' spring settles without passing its end, in about a second at most.
    const AnimationCurve spring = chatSourcesCurve(false);
    double before = 0;
    for (double t = 0.01; t < 1; t += 0.01) {
        EXPECT_GE(spring.progress(t), before);
        EXPECT_LE(spring.progress(t), 1);
        before = spring.progress(t);
    }
    EXPECT_FALSE(spring.finished(0.1));
    EXPECT_TRUE(spring.finished(1));
}

TEST(ChatSearchPresentation, TheAnswerRisesSixPointsAsItFadesInButOnlyFadesWithoutMotion) {
    struct Case {
        double shown;
        bool reduceMotion;
        double opacity, offset;
    };
    const Case cases[] = {
        {0, false, 0, 6},   {0.5, false, 0.5, 3}, {1, false, 1, 0},
        {1.2, false, 1, 0}, {0, true, 0, 0},      {1, true, 1, 0},
    };
    for (const auto& c : cases) {
        const ChatRowEntrance entrance = chatAnswerEntrance(c.shown, c.reduceMotion);
        EXPECT_NEAR(entrance.opacity, c.opacity, 1e-9) << c.shown;
        EXPECT_NEAR(entrance.offset, c.offset, 1e-9) << c.shown << " " << c.reduceMotion;
    }
}
