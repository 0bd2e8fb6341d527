/*
 * Checks page summaries made by an on-device model, the refusal when no model is there, and the
 * splitting of text into pieces. A page of up to 1,200 characters goes straight to one streamed
 * request. A longer one is cut into pieces that are summarised one after another, and the joined
 * summaries are cut again until they fit. FakeModel records what it is asked and normally answers
 * before the call returns, so the tests can look at the result at once.
 */
#include <gtest/gtest.h>

#include "core/ai/AIAvailability.h"
#include "core/ai/ClaudeMessages.h"
#include "core/ai/OnDeviceAnswers.h"

namespace mirl {
namespace {

// A model that answers each piece with what the test says and streams the final summary in
// the snapshots it is given.
struct FakeModel : LanguageModel {
    struct Asked {
        std::string instructions;
        std::string prompt;
        int tokens;
    };
    std::vector<Asked> pieces;
    std::vector<Asked> finals;
    std::function<std::string(const std::string& prompt)> pieceAnswer = [](const std::string&) {
        return std::string("short");
    };
    std::vector<std::string> snapshots = {"The page", "The page says hi [page]."};
    // Holds the piece answers back until the test lets them go.
    bool holdPieces = false;
    std::vector<std::function<void()>> held;

    ChatCancel respond(AIProvider, const std::string& instructions, const std::string& prompt, int tokens,
                       ChatCompletion<std::string> done) override {
        // Recorded before answering, because the answer can lead straight to the next piece and so
        // back into this method.
        pieces.push_back({instructions, prompt, tokens});
        // The prompt and the callback are copied, since a held answer runs after this call has
        // returned. pieceAnswer is looked up only when the answer runs.
        auto answer = [this, prompt, done] { done(ChatReply<std::string>::success(pieceAnswer(prompt))); };
        if (holdPieces)
            held.push_back(answer);
        else
            answer();
        // The returned cancel is empty, so cancelling a summary has to work without help from the
        // model.
        return {};
    }
    ChatCancel streamResponse(AIProvider, const std::string& instructions, const std::string& prompt,
                              int tokens, std::function<void(const std::string&)> snapshot,
                              ChatCompletion<ChatDone> done) override {
        finals.push_back({instructions, prompt, tokens});
        // Each snapshot is the whole text so far, not an addition. With no snapshots the request
        // still succeeds, which is how a test gets an empty summary.
        for (const auto& text : snapshots) snapshot(text);
        done(ChatReply<ChatDone>::success({}));
        return {};
    }
};

// Turns a reply into a comparable string: "no answer" when the callback never ran, empty for
// success, and otherwise the error's text.
std::string errorOf(const std::optional<ChatReply<ChatDone>>& reply) {
    if (!reply) return "no answer";
    if (reply->succeeded()) return "";
    try {
        std::rethrow_exception(reply->error());
    } catch (const ChatCancelled&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
}

class OnDeviceSummaryTest : public ::testing::Test {
protected:
    std::optional<ChatReply<ChatDone>> summarize(const std::string& text, bool truncated = false,
                                                 std::string title = "Tides") {
        TabChatContext context;
        context.title = std::move(title);
        context.text = text;
        context.truncated = truncated;
        // The callback writes to this local, so the helper fits only a model that answers before
        // summarize returns. A test that holds pieces back must call answers.summarize itself with
        // a variable that lives long enough.
        std::optional<ChatReply<ChatDone>> reply;
        cancel = answers.summarize(
            context, AIProvider::onDevice, [this](const std::string& t) { updates.push_back(t); },
            [&reply](ChatReply<ChatDone> r) { reply = std::move(r); });
        return reply;
    }

    // Must stay declared before answers, which keeps a pointer to it.
    FakeModel model;
    // The function returns no message for any provider, which lets the requests through to the
    // model.
    OnDeviceAnswers answers{&model, [](AIProvider) { return std::optional<std::string>(); }};
    std::vector<std::string> updates;
    ChatCancel cancel;
};

TEST_F(OnDeviceSummaryTest, AShortPageIsSummarisedInOneStreamedRequest) {
    // 1,200 characters is the longest text that needs no pieces. The title has 130 characters, of
    // which the prompt keeps 120.
    auto reply = summarize(std::string(1200, 'a'), true, std::string(130, 'T'));
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_TRUE(model.pieces.empty());
    ASSERT_EQ(model.finals.size(), 1u);
    EXPECT_EQ(model.finals[0].instructions, pageSummaryInstructions);
    EXPECT_EQ(model.finals[0].tokens, 512);
    EXPECT_EQ(model.finals[0].prompt, "Title: " + std::string(120, 'T') +
                                          "\nCoverage: partial loaded document\nPage [page]:\n" +
                                          std::string(1200, 'a'));
    EXPECT_EQ(updates, (std::vector<std::string>{"The page", "The page says hi [page]."}));

    model.finals.clear();
    // An empty page is no error: it still makes one final request, with nothing after the page
    // label.
    summarize("");
    ASSERT_EQ(model.finals.size(), 1u);
    EXPECT_EQ(model.finals[0].prompt, "Title: Tides\nCoverage: loaded document\nPage [page]:\n");
}

TEST_F(OnDeviceSummaryTest, ALongPageIsReducedPieceByPieceUntilOneIsLeft) {
    // 1201 characters: two pieces, then the final request over their joined summaries.
    summarize(std::string(1201, 'b'));
    ASSERT_EQ(model.pieces.size(), 2u);
    EXPECT_EQ(model.pieces[0].instructions, pieceSummaryInstructions);
    EXPECT_EQ(model.pieces[0].tokens, 160);
    EXPECT_EQ(model.pieces[1].prompt, "b");
    ASSERT_EQ(model.finals.size(), 1u);
    EXPECT_NE(model.finals[0].prompt.find("Page [page]:\nshort\n\nshort"), std::string::npos);

    // Summaries of 500 characters keep 400: four pieces join to 1606 characters, which need a
    // second pass of two pieces.
    model.pieces.clear();
    model.finals.clear();
    model.pieceAnswer = [](const std::string&) { return std::string(500, 's'); };
    // 4,800 characters make four pieces of 1,200. Their summaries join to 4 × 400 + 3 × 2 = 1,606
    // characters, which is over the limit and makes pieces of 1,200 and 406. Those two summaries
    // join to 802, which fits, so there are 4 + 2 piece requests and one final.
    summarize(std::string(4800, 'c'));
    ASSERT_EQ(model.pieces.size(), 6u);
    // The first piece of the second pass is 400 + 2 + 400 + 2 + 396 = 1,200 characters, so a cut
    // may fall inside a summary.
    EXPECT_EQ(model.pieces[4].prompt,
              std::string(400, 's') + "\n\n" + std::string(400, 's') + "\n\n" + std::string(396, 's'));
    ASSERT_EQ(model.finals.size(), 1u);
}

TEST_F(OnDeviceSummaryTest, ACancelledOrEmptySummaryShowsNothing) {
    model.holdPieces = true;
    std::optional<ChatReply<ChatDone>> ended;
    TabChatContext context;
    // 3,000 characters would need three pieces, so a single held answer shows that the next waits
    // for the one before.
    context.text = std::string(3000, 'd');
    cancel = answers.summarize(
        context, AIProvider::onDevice, [this](const std::string& t) { updates.push_back(t); },
        [&ended](ChatReply<ChatDone> r) { ended = std::move(r); });
    ASSERT_EQ(model.held.size(), 1u) << "pieces are asked for one after another";
    // The callback gets the cancellation during this call, while the model's answer is still held.
    cancel();
    EXPECT_EQ(errorOf(ended), "cancelled");
    // The model answers after the cancel. That late answer must not start another piece, publish
    // text or reach the final request.
    model.held.back()();
    EXPECT_EQ(model.pieces.size(), 1u) << "no piece is asked for after the cancel";
    EXPECT_TRUE(model.finals.empty());
    EXPECT_TRUE(updates.empty());

    model.holdPieces = false;
    // The model reports success without having sent any text, and the summary must turn that into
    // a failure.
    model.snapshots = {};
    EXPECT_EQ(errorOf(summarize("hello")), "the answer was interrupted. retry this answer.");
}

TEST(OnDeviceAnswersTest, ThisComputerRefusesEveryOnDeviceRequestWithItsText) {
    // Built without a model, so both providers have to be refused, and before the call returns.
    OnDeviceAnswers answers;
    for (AIProvider provider : {AIProvider::onDevice, AIProvider::privateCloud}) {
        std::optional<ChatReply<ChatDone>> reply;
        OnDeviceAnswerRequest request;
        request.provider = provider;
        request.question = "what is this page about?";
        answers.answer(request, [&](ChatReply<ChatDone> r) { reply = std::move(r); });
        EXPECT_EQ(errorOf(reply), *unavailableMessage(provider));
        // Cleared so that the check on summarize can't pass with the reply left over from answer.
        reply.reset();
        TabChatContext context;
        context.text = "text";
        answers.summarize(context, provider, {}, [&](ChatReply<ChatDone> r) { reply = std::move(r); });
        EXPECT_EQ(errorOf(reply), *unavailableMessage(provider));
        EXPECT_EQ(answers.errorMessage(reply->error()), *unavailableMessage(provider));
    }
}

TEST(SplitIntoChunks, CutsWholeCharactersIntoPiecesOfTheLengthThatJoinBackToTheText) {
    // "é" as e + combining acute, a family emoji of four people joined, a flag of two letters:
    // each one character of several code points.
    const std::string accented = "e\u0301";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string flag = "\U0001F1E9\U0001F1EA";
    struct Case {
        std::string text;
        std::size_t length;
        std::vector<std::string> pieces;
    };
    // Lengths count characters as a reader sees them. The family is seven code points and the flag
    // two, yet family, flag, family at length 2 gives one piece of two characters and one of one.
    const Case cases[] = {
        {std::string(2500, 'x'),
         1200,
         {std::string(1200, 'x'), std::string(1200, 'x'), std::string(100, 'x')}},
        {std::string(1200, 'x'), 1200, {std::string(1200, 'x')}},
        {std::string(1201, 'x'), 1200, {std::string(1200, 'x'), "x"}},
        {"", 1200, {}},
        {"text", 0, {}},
        {accented + accented + accented, 2, {accented + accented, accented}},
        {family + flag + family, 2, {family + flag, family}},
        {"a" + family + "b", 1, {"a", family, "b"}},
    };
    for (const auto& c : cases) {
        const auto pieces = splitIntoChunks(c.text, c.length);
        EXPECT_EQ(pieces, c.pieces) << c.text.size() << " bytes by " << c.length;
        std::string joined;
        for (const auto& piece : pieces) joined += piece;
        // Length 0 gives no pieces at all, so it is the one case where the text doesn't come back.
        EXPECT_EQ(joined, c.length == 0 ? "" : c.text);
    }
}

}  // namespace
}  // namespace mirl
