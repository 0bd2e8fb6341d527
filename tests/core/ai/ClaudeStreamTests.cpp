/*
 * Checks how a streamed Claude answer is read, from the HTTP status to the finished text.
 * ClaudeEventReader cuts the bytes into lines and hands the data payloads to a ClaudeStreamState,
 * which the test owns and inspects afterwards. The state collects blocks by index, and
 * validateStop then judges whether the response ended properly. Failures come as exceptions, which
 * thrownText turns into strings so that tables can compare them. Time comes from a ManualClock, so
 * publishing is tested without waiting.
 */
#include <gtest/gtest.h>

#include "core/ai/ClaudeStream.h"
#include "support/ManualClock.h"

namespace mirl {
namespace {

const std::string streamInterrupted = "the answer was interrupted. retry this answer.";

// The user's text of what `f` throws; empty when it throws nothing, "json" for a parser error.
template <class F>
std::string thrownText(F f) {
    // Other exception types pass through and fail the test, so an unexpected error can't be taken
    // for one of the expected texts.
    try {
        f();
    } catch (const ChatGPTFailure& failure) {
        return failure.what();
    } catch (const JsonError&) {
        return "json";
    }
    return "";
}

// The block is pasted in as raw JSON, which lets a case pass a malformed one. The default is a
// text block that starts empty.
std::string blockStart(int index, const std::string& block = R"({"type":"text","text":""})") {
    return R"({"type":"content_block_start","index":)" + std::to_string(index) + R"(,"content_block":)" +
           block + "}";
}
// The text goes in unescaped, so it must hold no quotes, backslashes or control characters.
std::string textDeltaEvent(int index, const std::string& text) {
    return R"({"type":"content_block_delta","index":)" + std::to_string(index) +
           R"(,"delta":{"type":"text_delta","text":")" + text + "\"}}";
}
// The fragment is itself a JSON string value, so writeJson has to escape its quotes. It may be any
// part of the tool's input and needn't parse alone.
std::string inputDeltaEvent(int index, const std::string& json) {
    return R"({"type":"content_block_delta","index":)" + std::to_string(index) +
           R"(,"delta":{"type":"input_json_delta","partial_json":)" + writeJson(JsonValue(json)) + "}}";
}

TEST(ClaudeStreamTest, EachPayloadChangesTheStateAsItSays) {
    struct Case {
        const char* name;
        std::vector<std::string> payloads;
        std::string failure;
    };
    // Indexes 0 to 63 are accepted. Tool input is parsed only when its block stops, so the bad
    // inputs below need a stop event before they fail. Input that parses to something other than
    // an object gives the interrupted text, while input that doesn't parse gives a parser error.
    const Case cases[] = {
        {"index 63 starts", {blockStart(63)}, ""},
        {"index 64 fails", {blockStart(64)}, streamInterrupted},
        {"a negative index fails", {blockStart(-1)}, streamInterrupted},
        {"a block that is no object fails",
         {R"({"type":"content_block_start","index":0,"content_block":3})"},
         streamInterrupted},
        {"a delta for a block never started fails", {textDeltaEvent(2, "x")}, streamInterrupted},
        {"a ping changes nothing", {R"({"type":"ping"})"}, ""},
        {"a message start changes nothing", {R"({"type":"message_start","message":{}})"}, ""},
        {"an error event",
         {R"({"type":"error","error":{"type":"overloaded_error"}})"},
         "Claude couldn’t finish this answer. try again."},
        {"no type", {R"({"index":0})"}, streamInterrupted},
        {"not an object", {R"([1,2])"}, streamInterrupted},
        {"not JSON", {"{nope"}, "json"},
        {"tool input that is no object",
         {blockStart(0, R"({"type":"tool_use","id":"a","name":"search_web"})"), inputDeltaEvent(0, "[1]"),
          R"({"type":"content_block_stop","index":0})"},
         streamInterrupted},
        {"an empty tool input doesn't parse",
         {blockStart(0, R"({"type":"tool_use","id":"a","name":"search_web"})"), inputDeltaEvent(0, ""),
          R"({"type":"content_block_stop","index":0})"},
         "json"},
        {"a stop for an unknown block changes nothing", {R"({"type":"content_block_stop","index":9})"}, ""},
        {"a second start for a block that streamed fails",
         {blockStart(0), textDeltaEvent(0, "kept"), blockStart(0)},
         streamInterrupted},
    };
    for (const auto& c : cases) {
        ClaudeStreamState state;
        // The first payload that throws ends the sequence, so in a case with several payloads the
        // earlier ones must be valid for the last to be reached.
        std::string failure = thrownText([&] {
            for (const auto& payload : c.payloads) state.handle(payload);
        });
        EXPECT_EQ(failure, c.failure) << c.name;
    }
}

TEST(ClaudeStreamTest, ASecondStartForABlockKeepsWhatStreamed) {
    ClaudeStreamState state;
    state.handle(blockStart(0));
    state.handle(textDeltaEvent(0, "the answer so far"));
    // The repeated start is refused rather than replacing the block, which would have wiped the
    // text the user already sees.
    EXPECT_EQ(thrownText([&] { state.handle(blockStart(0)); }), streamInterrupted);
    EXPECT_EQ(state.text(), "the answer so far");
}

TEST(ClaudeStreamTest, TextAndToolInputStayWithinTheirLimits) {
    {
        ClaudeStreamState state;
        state.handle(blockStart(0));
        std::string piece(100'000, 'a');
        state.handle(textDeltaEvent(0, piece));
        state.handle(textDeltaEvent(0, piece));  // exactly 200,000 bytes
        EXPECT_EQ(state.text().size(), 200'000u);
        // One byte past the limit is refused; the limit itself is still allowed.
        EXPECT_EQ(thrownText([&] { state.handle(textDeltaEvent(0, "b")); }), streamInterrupted);
    }
    {
        ClaudeStreamState state;
        state.handle(blockStart(0, R"({"type":"tool_use","id":"a","name":"search_web","input":{}})"));
        // The wrapper around the query takes 12 bytes, 10 before it and 2 after, so the whole
        // input is exactly 8,000 bytes.
        std::string query(8'000 - 12, 'q');
        std::string input = R"({"query":")" + query + "\"}";
        ASSERT_EQ(input.size(), 8'000u);
        // The first fragment is just the 10 bytes before the query, which is not valid JSON. It
        // passes because fragments are joined first and parsed at the stop.
        state.handle(inputDeltaEvent(0, input.substr(0, 10)));
        state.handle(inputDeltaEvent(0, input.substr(10)));
        state.handle(R"({"type":"content_block_stop","index":0})");
        // The parsed fragments take the place of the empty input object that came with the start.
        EXPECT_EQ(state.blocks[0]["input"]["query"].asString(), query);
        // A further byte would make 8,001, and it fails even though the block has already stopped.
        EXPECT_EQ(thrownText([&] { state.handle(inputDeltaEvent(0, "x")); }), streamInterrupted);
    }
}

TEST(ClaudeStreamTest, TextBlocksJoinWithNothingBetweenAndToolBlocksKeepTheirStartInput) {
    ClaudeStreamState state;
    // Block 1 starts before block 0, so the joined text shows that the index sets the order and
    // not the arrival.
    state.handle(blockStart(1, R"({"type":"text","text":"world"})"));
    state.handle(blockStart(0, R"({"type":"text","text":"hello "})"));
    state.handle(blockStart(
        2, R"({"type":"tool_use","id":"t","name":"fetch_page","input":{"url":"https://a.example"}})"));
    // A start whose text is no string is accepted and adds nothing to the joined text, but it
    // still counts as the fourth block below.
    state.handle(blockStart(3, R"({"type":"text","text":7})"));
    EXPECT_EQ(state.text(), "hello world");
    auto blocks = state.orderedBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // No input delta arrived for this block, so the input from its start is what remains.
    EXPECT_EQ(blocks[2]["input"]["url"].asString(), "https://a.example");
}

TEST(ClaudeStreamTest, TheStopReasonDecidesWhetherTheResponseIsComplete) {
    struct Case {
        bool finished;
        std::optional<std::string> reason;
        std::string failure;
    };
    const std::string limit = "Claude reached the response limit. try a shorter question.";
    const std::string cut = "the Claude answer was interrupted. try again.";
    // max_tokens gives the limit message whether or not the stream finished, so it is judged
    // before the finished flag. The three good reasons need the flag as well: end_turn without it
    // counts as cut off.
    const Case cases[] = {
        {true, "end_turn", ""},      {true, "tool_use", ""},       {true, "stop_sequence", ""},
        {true, "max_tokens", limit}, {false, "max_tokens", limit}, {false, "end_turn", cut},
        {true, std::nullopt, cut},   {true, "refusal", cut},       {false, std::nullopt, cut},
    };
    for (const auto& c : cases) {
        ClaudeStreamState state;
        state.finished = c.finished;
        state.stopReason = c.reason;
        EXPECT_EQ(thrownText([&] { state.validateStop(); }), c.failure)
            << c.finished << c.reason.value_or("-");
    }
    ClaudeStreamState state;
    state.handle(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})");
    EXPECT_EQ(state.stopReason, "end_turn");
    // A message_delta without a stop reason clears the earlier one, so the last such event
    // decides.
    state.handle(R"({"type":"message_delta"})");
    EXPECT_EQ(state.stopReason, std::nullopt);
}

TEST(ClaudeStreamTest, RefusedResponsesSayWhy) {
    struct Case {
        long status;
        const char* contentType;
        std::string failure;
    };
    const std::string accept =
        "Claude couldn’t accept this request. refresh models in intelligence settings.";
    const std::string authorize =
        "Claude couldn’t authorize this API key. check the connection in intelligence settings.";
    const std::string unavailable = "Claude is temporarily unavailable. try again.";
    // The status is judged before the content type: 400 with an event stream still gives the
    // request error. With 200, the type is matched without regard to case and may carry
    // parameters, but an empty one fails. Statuses without a text of their own, such as 402 and
    // 307, count as unavailable.
    const Case cases[] = {
        {200, "text/event-stream", ""},
        {200, "Text/Event-Stream; charset=utf-8", ""},
        {200, "application/json", streamInterrupted},
        {200, "", streamInterrupted},
        {400, "text/event-stream", accept},
        {404, "text/event-stream", accept},
        {401, "application/json", authorize},
        {403, "application/json", authorize},
        {429, "application/json",
         "Claude’s API limit was reached. check your Anthropic usage or try again later."},
        {529, "application/json", unavailable},
        {500, "application/json", unavailable},
        {402, "application/json", unavailable},
        {307, "text/html", unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownText([&] { acceptClaudeResponse(c.status, c.contentType); }), c.failure) << c.status;
}

struct PublishedTexts {
    std::vector<std::string> texts;
    // The callback keeps a pointer to this object, so the object must stay in place and outlive
    // the reader. The tests declare it before the reader for that reason.
    std::function<void(const std::string&)> callback() {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

TEST(ClaudeStreamTest, LinesSplitAtEveryLineEndAndDataNeedsNoSpace) {
    ClaudeStreamState state;
    test::ManualClock clock;
    PublishedTexts published;
    ClaudeEventReader reader(state, "", clock, published.callback());
    // The body mixes CR LF, LF and lone CR endings, and has data followed by nothing, a space and
    // a tab. The event and comment lines must be skipped.
    std::string body = "event: content_block_start\r\ndata:" + blockStart(0) +
                       "\r\n\r\n: a comment\rdata: " + textDeltaEvent(0, "one") + "\n\ndata:\t" +
                       textDeltaEvent(0, " two") + "\r";
    // Fed a byte at a time, so that a CR LF pair can fall on two runs.
    for (char c : body) reader.feed(std::string_view(&c, 1));
    // Completes the CR LF pair whose CR ended the last data line. That line must not be applied a
    // second time.
    reader.feed("\n");
    EXPECT_EQ(state.text(), "one two");
    EXPECT_FALSE(reader.stopped());
}

TEST(ClaudeStreamTest, NothingAfterTheStopIsRead) {
    ClaudeStreamState state;
    test::ManualClock clock;
    ClaudeEventReader reader(state, "", clock, nullptr);
    // The third line is broken JSON, so reading it would throw a parser error and fail the test.
    std::string body = "data: " + blockStart(0) + "\ndata: {\"type\":\"message_stop\"}\ndata: {broken\n";
    EXPECT_TRUE(reader.feed(body));
    EXPECT_TRUE(state.finished);
}

TEST(ClaudeStreamTest, TheTextIsPublishedAtMostEveryFiftyMilliseconds) {
    ClaudeStreamState state;
    test::ManualClock clock;
    PublishedTexts published;
    ClaudeEventReader reader(state, "earlier", clock, published.callback());
    reader.feed("data: " + blockStart(0) + "\n");
    EXPECT_TRUE(published.texts.empty());  // no text yet, nothing published
    reader.feed("data: " + textDeltaEvent(0, "a") + "\n");
    // The text from before this response comes first, parted from the new text by a blank line.
    EXPECT_EQ(published.texts, std::vector<std::string>{"earlier\n\na"});  // the first at once
    clock.advance(std::chrono::milliseconds(49));
    reader.feed("data: " + textDeltaEvent(0, "b") + "\n");
    EXPECT_EQ(published.texts.size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    reader.feed("data: " + textDeltaEvent(0, "c") + "\n");
    // The "b" held back at 49 ms isn't lost: each publication carries the whole text so far, so
    // the one at 50 ms brings "b" and "c" together.
    EXPECT_EQ(published.texts.back(), "earlier\n\nabc");
    EXPECT_EQ(published.texts.size(), 2u);
}

TEST(ClaudeStreamTest, EveryLineCountsTowardsTheByteLimit) {
    ClaudeStreamState state;
    test::ManualClock clock;
    ClaudeEventReader reader(state, "", clock, nullptr);
    std::string filler = "event: " + std::string(999'993, 'x');  // 1,000,000 bytes of an ignored line
    reader.feed(filler + "\n");
    // Line ends are not counted, or these two lines would already be 2,000,002 bytes.
    reader.feed(filler + "\n");                             // 2,000,000: still allowed
    EXPECT_EQ(thrownText([&] { reader.feed("\n"); }), "");  // an empty line adds nothing
    // This single letter is byte 2,000,001.
    EXPECT_EQ(thrownText([&] { reader.feed("e\n"); }), streamInterrupted);

    // An unterminated line can't grow past the limit either.
    ClaudeStreamState other;
    ClaudeEventReader endless(other, "", clock, nullptr);
    EXPECT_EQ(thrownText([&] {
                  // No line end ever comes, so the limit has to be checked while bytes are still
                  // being buffered. Two pieces reach exactly 2,000,000 and the third goes over.
                  for (int i = 0; i < 3; ++i) endless.feed(std::string(1'000'000, 'y'));
              }),
              streamInterrupted);
}

TEST(ClaudeStreamTest, APayloadOverAMillionBytesFails) {
    ClaudeStreamState state;
    // The payload is a valid ping of 1,000,024 bytes, which would otherwise change nothing, so
    // only its size can make it fail.
    std::string payload = R"({"type":"ping","pad":")" + std::string(1'000'000, 'p') + "\"}";
    EXPECT_EQ(thrownText([&] { state.handle(payload); }), streamInterrupted);
}

}  // namespace
}  // namespace mirl
