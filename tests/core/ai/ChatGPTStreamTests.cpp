/*
 * Drives a ChatGPTStream with hand-built server-sent events and checks what it shows after them:
 * text, phase, search query, sources, citations, the finished answer or the failure it throws.
 * Small helpers turn JSON into events, and feed pushes them in byte by byte, so an event counts
 * only once its empty line arrives. A stream keeps its state between calls, which lets a test
 * build up an answer in steps and makes the tables start a new stream for each row. The
 * ChatGPTFailures tests need no stream: they check how statuses, error codes, response bodies and
 * exceptions become the texts shown to the user.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ChatGPTFailureText.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/ai/ChatGPTStream.h"
#include "core/base/JsonValue.h"
#include "core/network/AssetTransfer.h"

using namespace mirl;

namespace {

// Feeds every byte, one at a time as the transfer does; true when any byte changed the state.
bool feed(ChatGPTStream& stream, std::string_view bytes) {
    bool changed = false;
    // The call stands left of ||, so a byte is still fed after an earlier one has changed the
    // state; the other way round, short-circuiting would drop the rest of the input.
    for (char c : bytes) changed = stream.feed(static_cast<std::uint8_t>(c)) || changed;
    return changed;
}

// One event; the JSON's line breaks (the tests' layout) are spaces on the wire.
std::string event(std::string json) {
    // A line feed left in would end the data line early and cut the JSON in two. An escaped line
    // break in a JSON string is a backslash and a letter, so it stays.
    std::replace(json.begin(), json.end(), '\n', ' ');
    // The first line feed ends the data line; the second makes the empty line that sends the event
    // out.
    return "data: " + json + "\n\n";
}

std::string delta(const std::string& text) {
    // The text goes through the JSON writer, so a test can pass it unescaped; "héllo" goes in as
    // it is.
    return event(writeJson(JsonValue::object({{"type", "response.output_text.delta"}, {"delta", text}})));
}

// The output is pasted in as raw JSON, not as a string, so a caller passes a whole value such as
// "[]" and can also pass a list the stream must refuse, such as "[1]".
std::string completed(const std::string& output) {
    return event(R"({"type":"response.completed","response":{"status":"completed","output":)" + output +
                 "}}");
}

// Takes the content parts as a raw JSON array and gives one output item, fit both for the list in
// completed and for the "item" of a response.output_item.done event.
std::string message(const std::string& parts) {
    return R"({"type":"message","role":"assistant","content":)" + parts + "}";
}

TEST(ChatGPTStream, LinesEndingInCRLFOrLFGiveTheSameEvents) {
    for (const char* ending : {"\n", "\r\n"}) {
        ChatGPTStream stream(false);
        // There is no space after "data:" here, so this also shows that the space is optional. The
        // \r inside the raw string is a JSON escape, two plain characters on the wire, and becomes
        // a real CR only when the JSON is parsed.
        std::string body = std::string("event: response.output_text.delta") + ending +
                           R"(data:{"type":"response.output_text.delta","delta":"a\rb"})" + ending + ending;
        EXPECT_TRUE(feed(stream, body)) << ending;
        EXPECT_EQ(stream.text(), "a\rb");
        EXPECT_EQ(stream.phase(), AnswerPhase::writing);
    }
    // Only the CR right before the LF goes: this value is "[DONE]" and a CR, which isn't the end
    // marker and isn't JSON.
    ChatGPTStream stream(false);
    // The parser's own error leaves feed unwrapped, unlike the ChatGPTFailure that other bad input
    // gives; chatGPTFailureText later turns both into a text for the user.
    EXPECT_THROW(feed(stream, "data: [DONE]\r\r\n\n"), JsonError);
}

TEST(ChatGPTStream, DataLinesJoinAndWhatCarriesNothingChangesNothing) {
    struct Case {
        std::string body;
        // What feed must return over the whole body: true if even one of its bytes changed the
        // state.
        bool changed;
        std::string text;
    };
    const Case cases[] = {
        {"data:   {\"type\":\"response.output_text.delta\",\"delta\":\"x\"}  \t\n\n", true, "x"},
        // Two data lines are one value, joined by a line feed.
        {"data: {\"type\":\"response.output_text.delta\",\ndata: \"delta\":\"y\"}\n\n", true, "y"},
        {"data: [DONE]\n\n", false, ""},
        {"event: response.output_text.delta\n\n", false, ""},
        {": a comment\nid: 4\nretry: 10\n\n", false, ""},
        // Without the empty line the event never goes out.
        {"data: {\"type\":\"response.output_text.delta\",\"delta\":\"z\"}\n", false, ""},
        {event(R"({"type":"response.created"})"), false, ""},
        {event(R"({"type":"response.output_item.added","item":{"type":"message"}})"), false, ""},
    };
    for (const auto& c : cases) {
        // The body without its empty line leaves data waiting in the stream, which would join the
        // next body's data if the rows shared one stream.
        ChatGPTStream stream(false);
        EXPECT_EQ(feed(stream, c.body), c.changed) << c.body;
        EXPECT_EQ(stream.text(), c.text) << c.body;
    }
}

// The phase isn't a one-way path: it goes from searching to reading, back to searching when
// another search event comes, and to reading again when the item is done.
TEST(ChatGPTStream, WebSearchEventsSetThePhaseAndFinishedSearchesTheirQueryAndSources) {
    ChatGPTStream stream(false);
    EXPECT_TRUE(
        feed(stream, event(R"({"type":"response.output_item.added","item":{"type":"web_search_call"}})")));
    EXPECT_EQ(stream.phase(), AnswerPhase::searching);
    EXPECT_TRUE(feed(stream, event(R"({"type":"response.web_search_call.completed"})")));
    EXPECT_EQ(stream.phase(), AnswerPhase::reading);
    EXPECT_TRUE(feed(stream, event(R"({"type":"response.web_search_call.searching"})")));
    EXPECT_EQ(stream.phase(), AnswerPhase::searching);
    // Four URLs are listed and two stay. The one with a user name before its host is refused, and
    // the repeated one is dropped without replacing the first title, so "A" stays and "again" is
    // lost.
    EXPECT_TRUE(feed(stream, event(R"({"type":"response.output_item.done","output_index":0,"item":{
        "type":"web_search_call","action":{"queries":["first","second"],"sources":[
        {"url":"https://a.example/1","title":"A"},{"url":"https://user@b.example/"},
        {"url":"https://a.example/1","title":"again"},{"url":"https://c.example/"}]}}})")));
    EXPECT_EQ(stream.phase(), AnswerPhase::reading);
    // Of several queries the first is the one shown.
    EXPECT_EQ(stream.searchQuery(), "first");
    ASSERT_EQ(stream.liveSources().size(), 2u);
    EXPECT_EQ(stream.liveSources()[0], (LiveSearchSource{"https://a.example/1", "A"}));
    // Without a title the host names the source.
    EXPECT_EQ(stream.liveSources()[1], (LiveSearchSource{"https://c.example/", "c.example"}));
    // An opened page is a source too; a search naming no query clears the last one.
    EXPECT_TRUE(feed(stream, event(R"({"type":"response.output_item.done","output_index":1,"item":{
        "type":"web_search_call","action":{"type":"open_page","url":"https://d.example/p"}}})")));
    EXPECT_FALSE(stream.searchQuery());
    // A new source goes to the end of the list, so the opened page is found there and not at the
    // front.
    EXPECT_EQ(stream.liveSources().back().url, "https://d.example/p");
    // A finished item that isn't a search changes nothing visible.
    EXPECT_FALSE(
        feed(stream,
             event(R"({"type":"response.output_item.done","output_index":2,"item":{"type":"reasoning"}})")));
}

TEST(ChatGPTStream, SourcesStopAtTwentyFourAndLongTitlesAreCut) {
    ChatGPTStream stream(false);
    JsonValue::Array sources;
    // The hosts differ, s0 to s24, so none of the 25 is dropped as a repeat and only the limit can
    // shorten the list. The first 24 stay, which makes s23 the last and leaves s24 out.
    for (int i = 0; i < 25; ++i)
        sources.push_back(JsonValue::object(
            {{"url", "https://s" + std::to_string(i) + ".example/"}, {"title", std::string(250, 'T')}}));
    JsonValue item =
        JsonValue::object({{"type", "web_search_call"},
                           {"action", JsonValue::object({{"sources", JsonValue::array(sources)}})}});
    feed(stream, event(writeJson(JsonValue::object(
                     {{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item}}))));
    ASSERT_EQ(stream.liveSources().size(), 24u);
    EXPECT_EQ(stream.liveSources().back().url, "https://s23.example/");
    // The title is cut from 250 characters to 200. They are one byte each, so this row doesn't
    // tell whether the limit counts bytes or characters.
    EXPECT_EQ(stream.liveSources().front().title, std::string(200, 'T'));
}

// Citation ranges count scalars, with the end exclusive. In "héllo" the range 0 to 5 is the whole
// text, while 0 to 6 is refused although the text has six bytes.
TEST(ChatGPTStream, StreamedCitationsFitTheTextSoFar) {
    ChatGPTStream stream(false);
    feed(stream, delta("héllo"));  // five scalars, six bytes
    // The 300-character title is longer than a source's title may be, so one event shows both
    // rules: whole in the citation, cut in the source.
    auto annotation = [](const std::string& url, int start, int end) {
        return event(
            R"({"type":"response.output_text.annotation.added","annotation":{"type":"url_citation","url":")" +
            url + R"(","title":")" + std::string(300, 'L') + R"(","start_index":)" + std::to_string(start) +
            R"(,"end_index":)" + std::to_string(end) + "}}");
    };
    // Of these five only the first becomes a citation. The second repeats it, the third covers
    // nothing (2 to 2), the fourth ends past the text, and the fifth has a user name in its URL.
    // feed still reports a change for all five, so a true result doesn't prove that something was
    // added.
    EXPECT_TRUE(feed(stream, annotation("https://a.example/", 0, 5)));
    EXPECT_TRUE(feed(stream, annotation("https://a.example/", 0, 5)));
    EXPECT_TRUE(feed(stream, annotation("https://b.example/", 2, 2)));
    EXPECT_TRUE(feed(stream, annotation("https://c.example/", 0, 6)));
    EXPECT_TRUE(feed(stream, annotation("http://user@d.example/", 0, 1)));
    EXPECT_FALSE(feed(
        stream,
        event(R"({"type":"response.output_text.annotation.added","annotation":{"type":"file_citation"}})")));
    // While text streams in, a repeated citation is kept once; the completed answer below treats
    // repeats differently.
    ASSERT_EQ(stream.citations().size(), 1u);
    // A citation's title is never cut.
    EXPECT_EQ(stream.citations()[0],
              (ChatGPTCitation{"https://a.example/", std::string(300, 'L'), 0, 5, std::nullopt}));
    // The sources of citations that don't fit are still sources; the one with a user isn't.
    ASSERT_EQ(stream.liveSources().size(), 3u);
    EXPECT_EQ(stream.liveSources()[2].url, "https://c.example/");
    EXPECT_EQ(stream.liveSources()[0].title, std::string(200, 'L'));
}

// The completed response replaces what was streamed: "streamed" is gone from the text afterwards.
// Its output_text parts are joined by two line feeds, and the refusal part adds neither text nor a
// gap.
TEST(ChatGPTStream, TheCompletedResponseGivesTheAnswerWithShiftedCitations) {
    ChatGPTStream stream(false);
    feed(stream, delta("streamed"));
    // The last citation ends at 9, but "Bé cited" has eight scalars, so it is left out. Counted in
    // bytes, nine with the two of é, it would have fitted.
    ASSERT_TRUE(feed(stream, completed("[" + message(R"([
        {"type":"output_text","text":"A","annotations":[]},
        {"type":"refusal","text":"ignored"},
        {"type":"output_text","text":"Bé cited","annotations":[
            {"type":"url_citation","url":"https://b.example/","start_index":0,"end_index":2},
            {"type":"url_citation","url":"https://b.example/","start_index":0,"end_index":2},
            {"type":"url_citation","url":"https://x.example/","start_index":3,"end_index":9}]}])") +
                                       "," + R"({"type":"web_search_call"}])")));
    ASSERT_TRUE(stream.answer());
    EXPECT_EQ(stream.text(), "A\n\nBé cited");
    EXPECT_EQ(stream.phase(), AnswerPhase::complete);
    // The completed list keeps repeats; B's citations move by A and the two line feeds.
    std::vector<ChatGPTCitation> expected{{"https://b.example/", "b.example", 3, 5, std::nullopt},
                                          {"https://b.example/", "b.example", 3, 5, std::nullopt}};
    // "A" is one scalar and the gap two, so ranges in the second part move by 3: 0 to 2 becomes 3
    // to 5. No title was sent, so the host stands in for it.
    EXPECT_EQ(stream.answer()->citations, expected);
    ChatGPTStreamUpdate update = stream.update();
    EXPECT_TRUE(update.complete);
    EXPECT_EQ(update.citations, expected);
    ASSERT_TRUE(update.outputJSON);
    // The update carries the whole output list, with the search call beside the message, and not
    // just the items that gave text.
    EXPECT_EQ(parseJson(*update.outputJSON).size(), 2u);
    // Nothing may follow the completion.
    EXPECT_EQ(test::chatGPTFailureText([&] { feed(stream, delta("more")); }),
              ChatGPTStream::interruptedMessage);
}

// When the completed response brings an empty list, the items finished earlier are used in the
// order of their output_index and not of their arrival: 1023 comes in first here but is read last.
// Gaps between the indexes do no harm.
TEST(ChatGPTStream, AnEmptyOutputListTakesTheFinishedItemsInOrder) {
    ChatGPTStream stream(false);
    feed(stream, event(R"({"type":"response.output_item.done","output_index":1023,"item":)" +
                       message(R"([{"type":"output_text","text":"second"}])") + "}"));
    feed(stream, event(R"({"type":"response.output_item.done","output_index":0,"item":)" +
                       message(R"([{"type":"output_text","text":"first"}])") + "}"));
    ASSERT_TRUE(feed(stream, completed("[]")));
    EXPECT_EQ(stream.text(), "first\n\nsecond");
    // An index must be a number from 0 to 1023. One past the end, a negative one and a number
    // written as text all fail.
    for (const char* index : {"1024", "-1", "\"2\""}) {
        ChatGPTStream bad(false);
        EXPECT_EQ(test::chatGPTFailureText([&] {
                      feed(bad, event(std::string(R"({"type":"response.output_item.done","output_index":)") +
                                      index + R"(,"item":{}})"));
                  }),
                  ChatGPTStream::interruptedMessage)
            << index;
    }
}

// The stream's constructor argument says whether the request offered tools. With true, a response
// holding just a function call is accepted; with false, the same call makes the response fail.
TEST(ChatGPTStream, FunctionCallsCompleteOnlyWhenTheRequestOfferedTools) {
    const std::string call =
        R"({"type":"function_call","name":"search_web","call_id":"c1","arguments":"{}"})";
    {
        ChatGPTStream stream(true);
        ASSERT_TRUE(feed(stream, completed("[" + call + "]")));
        ChatGPTStreamUpdate update = stream.update();
        // The response was taken in, but it is a call and not an answer, so complete stays false.
        // A caller must look at outputJSON for the call and can't treat every accepted response as
        // the end.
        EXPECT_FALSE(update.complete);
        ASSERT_TRUE(update.outputJSON);
        EXPECT_TRUE(containsFunctionCall(parseJson(*update.outputJSON).asArray()));
    }
    struct Case {
        bool tools;
        std::string output;
        std::string failure;
    };
    // Without tools a call spoils the response even when there is text beside it. A search alone
    // or an empty list gives no answer, while a list entry that isn't an object counts as a broken
    // response, which has another text.
    const Case cases[] = {
        {false, "[" + message(R"([{"type":"output_text","text":"text"}])") + "," + call + "]",
         ChatGPTStream::noWebAnswerMessage},
        {false, R"([{"type":"web_search_call"}])", ChatGPTStream::noWebAnswerMessage},
        {true, "[]", ChatGPTStream::noWebAnswerMessage},
        {true, "[1]", ChatGPTStream::interruptedMessage},
    };
    for (const auto& c : cases) {
        ChatGPTStream stream(c.tools);
        EXPECT_EQ(test::chatGPTFailureText([&] { feed(stream, completed(c.output)); }), c.failure)
            << c.output;
    }
    // A type that isn't text is passed over and the search goes on to the real call behind it.
    EXPECT_TRUE(containsFunctionCall({JsonValue::object({{"type", 3}}), parseJson(call)}));
    // Only "type" decides: the same word under "name" doesn't make a call, and a bare number in
    // the list does no harm.
    EXPECT_FALSE(containsFunctionCall({JsonValue::object({{"name", "function_call"}}), JsonValue(1)}));
}

TEST(ChatGPTStream, MalformedAndOversizedStreamsFailWithTheirTexts) {
    struct Case {
        std::string body;
        std::string failure;
    };
    const std::string interrupted = ChatGPTStream::interruptedMessage;
    // Not all of these reach the end of an event. The bytes that aren't UTF-8 fail with their
    // line, the endless line fails before a line feed comes, and the two long data lines fail
    // without the empty line that would send them out. A response.completed event must also have
    // the status "completed" and an output list.
    const Case cases[] = {
        {"data: \xff\xfe\n", interrupted},
        {event("[1,2]"), interrupted},
        {event(R"({"type":7})"), interrupted},
        {event(R"({"type":"response.incomplete"})"), interrupted},
        {event(R"({"type":"response.completed","response":{"status":"in_progress","output":[]}})"),
         interrupted},
        {event(R"({"type":"response.completed","response":{"status":"completed"}})"), interrupted},
        {std::string(ChatGPTStream::maxLineBytes, 'a'), interrupted},
        {"data: " + std::string(1'000'000, 'a') + "\ndata: " + std::string(1'000'000, 'a') + "\n",
         interrupted},
    };
    for (const auto& c : cases) {
        ChatGPTStream stream(false);
        // Only the first 80 bytes go into the test's message, as some bodies are huge.
        EXPECT_EQ(test::chatGPTFailureText([&] { feed(stream, c.body); }), c.failure) << c.body.substr(0, 80);
    }
    // One line short of the line limit goes through; the whole response has its own limit.
    ChatGPTStream stream(false);
    // With its line feed this line is exactly maxLineBytes long, yet it passes, because the limit
    // is on the bytes before the line feed. Two such lines are still within the limit for the
    // response, and the three bytes of "ab\n" go over it.
    std::string line(ChatGPTStream::maxLineBytes - 1, 'a');
    line += '\n';
    EXPECT_FALSE(feed(stream, line));
    EXPECT_FALSE(feed(stream, line));
    EXPECT_EQ(test::chatGPTFailureText([&] { feed(stream, "ab\n"); }), ChatGPTStream::tooLargeMessage);

    ChatGPTStream json(false);
    // Broken JSON comes out as a JsonError, while JSON of the wrong shape, such as "[1,2]" above,
    // gives a ChatGPTFailure.
    EXPECT_THROW(feed(json, "data: {not json\n\n"), JsonError);
}

TEST(ChatGPTStream, TheTextStopsShortOfTwoHundredThousandBytes) {
    ChatGPTStream accepted(false);
    // The limit is on the text gathered over all deltas, and the text must stay below it. From
    // maxTextBytes - 2, "b" brings it to maxTextBytes - 1, the most allowed; "c" would reach the
    // limit itself and fails.
    feed(accepted, delta(std::string(ChatGPTStream::maxTextBytes - 2, 'a')));
    EXPECT_NO_THROW(feed(accepted, delta("b")));
    EXPECT_EQ(accepted.text().size(), ChatGPTStream::maxTextBytes - 1);
    EXPECT_EQ(test::chatGPTFailureText([&] { feed(accepted, delta("c")); }),
              ChatGPTStream::interruptedMessage);
}

TEST(ChatGPTStream, ErrorEventsAreTheServicesFailures) {
    struct Case {
        std::string json;
        std::optional<std::string> code;
        std::optional<std::string> param;
        std::string text;
    };
    // The code is looked for in the "error" object first, so "ignored" beside it loses in the
    // second row. A response.failed event has that object inside "response". Values of the wrong
    // kind, like the 7 in the last row, count as no code and lead to the general text.
    const Case cases[] = {
        {R"({"type":"error","code":"server_error"})", "server_error", std::nullopt,
         "ChatGPT had a server error. retry this response."},
        {R"({"type":"error","code":"ignored","error":{"code":"subscription_sharing_usage_limit_exceeded","param":"tools"}})",
         "subscription_sharing_usage_limit_exceeded", "tools",
         "your ChatGPT plan or credits have reached a usage limit. review your usage in ChatGPT."},
        {R"({"type":"response.failed","response":{"error":{"code":"invalid_token"}}})", "invalid_token",
         std::nullopt, "your ChatGPT connection expired. connect again in intelligence settings."},
        {R"({"type":"response.failed","error":"text","code":7})", std::nullopt, std::nullopt,
         "ChatGPT couldn’t complete the request. please try again."},
    };
    for (const auto& c : cases) {
        ChatGPTStream stream(false);
        try {
            feed(stream, event(c.json));
            // Reached only when feed returned without throwing, which would otherwise let the row
            // pass unnoticed.
            ADD_FAILURE() << c.json;
        } catch (const ChatGPTFailure& failure) {
            ASSERT_TRUE(failure.remoteError()) << c.json;
            // The error came inside the stream and not as an HTTP status, so the status is 0.
            EXPECT_EQ(failure.remoteError()->status, 0);
            EXPECT_EQ(failure.remoteError()->code, c.code) << c.json;
            EXPECT_EQ(failure.remoteError()->param, c.param) << c.json;
            EXPECT_EQ(failure.what(), c.text) << c.json;
            // The request's id is put on after the failure was made, and the code has to survive
            // that step.
            ChatGPTFailure tagged = withRequestID(failure, "req-1");
            EXPECT_EQ(tagged.remoteError()->requestID, "req-1");
            EXPECT_EQ(tagged.remoteError()->code, c.code);
        }
    }
}

TEST(ChatGPTFailures, CodesWinOverStatusesAndStatusesOverTheRest) {
    struct Case {
        int status;
        std::optional<std::string> code;
        const char* text;
    };
    // A known code decides alone: 429 with "server_error" gives the server text and not the one
    // about limits, and "invalid_token" counts even with 200. An unknown code falls back to the
    // status, and "Server_Error" is unknown because case matters. The statuses 500 to 599 share
    // one text; 600 gets the general one.
    const Case cases[] = {
        {429, "server_error", "ChatGPT had a server error. retry this response."},
        {403, "unknown_code",
         "this account hasn’t enabled ChatGPT plan usage for Mirl, or web search isn’t allowed. review "
         "access in "
         "manage usage."},
        {418, std::nullopt, "ChatGPT couldn’t complete the request. please try again."},
        {0, std::nullopt, "ChatGPT couldn’t complete the request. please try again."},
        {401, std::nullopt, "your ChatGPT connection expired. connect again in intelligence settings."},
        {200, "invalid_token", "your ChatGPT connection expired. connect again in intelligence settings."},
        {400, std::nullopt,
         "ChatGPT couldn’t accept this request. try another model or check your plan’s access."},
        {429, std::nullopt,
         "ChatGPT is limiting requests right now. review manage usage or try again shortly."},
        {500, std::nullopt, "ChatGPT is temporarily unavailable. retry this response shortly."},
        {599, "subscription_sharing_user_unavailable",
         "ChatGPT is temporarily unavailable. retry this response shortly."},
        {600, std::nullopt, "ChatGPT couldn’t complete the request. please try again."},
        {400, "chatpass_v2_scope_not_authorized",
         "this ChatGPT account or workspace hasn’t allowed Mirl to use its plan. review access in manage "
         "usage."},
        {400, "subscription_sharing_unsupported_capability",
         "this ChatGPT account doesn’t support the requested capability. try again with another provider."},
        {400, "Server_Error",
         "ChatGPT couldn’t accept this request. try another model or check your plan’s access."},
    };
    for (const auto& c : cases) EXPECT_EQ(remoteFailureMessage(c.status, c.code), c.text) << c.status;
}

TEST(ChatGPTFailures, TheResponseCheckReadsStatusTypeAndErrorBody) {
    struct Case {
        int status;
        std::optional<std::string> contentType;
        std::string body;
        bool fails;
        // Zero marks a failure without a remote error: the status was fine but the content type
        // was not.
        int failedStatus;
        std::optional<std::string> code;
        std::optional<std::string> param;
    };
    // The code stands ahead of the long text here. A body cut inside that text has lost its
    // closing quote and braces, so it is no longer whole JSON.
    const std::string bigBody =
        R"({"error":{"code":"server_error","message":")" + std::string(100'000, 'x') + "\"}}";
    // The statuses 200 to 299 pass, with a content type compared without regard to case or
    // parameters; a missing type passes too. From 300 on the status fails the response whatever
    // its type. A body that isn't JSON, or a code that isn't text, leaves the code empty but keeps
    // the status.
    const Case cases[] = {
        {200, "Text/Event-Stream; charset=utf-8", "", false, 0, std::nullopt, std::nullopt},
        {200, std::nullopt, "", false, 0, std::nullopt, std::nullopt},
        {299, "text/event-stream", "", false, 0, std::nullopt, std::nullopt},
        {200, "application/json", "", true, 0, std::nullopt, std::nullopt},
        {300, "text/event-stream", "", true, 300, std::nullopt, std::nullopt},
        {400, "application/json", R"({"error":{"code":"bad","param":"tools[0]"}})", true, 400, "bad",
         "tools[0]"},
        {429, "application/json", R"({"error":{"code":5,"param":null}})", true, 429, std::nullopt,
         std::nullopt},
        {500, "text/html", "<html>", true, 500, std::nullopt, std::nullopt},
        // The body is read only so far: a code past the cut is never seen.
        {503, "application/json", bigBody, true, 503, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto failure = answerResponseFailure(c.status, c.contentType, c.body, std::string("req-9"));
        ASSERT_EQ(failure.has_value(), c.fails) << c.status;
        // An accepted response gives no failure, so there is nothing more to compare.
        if (!failure) continue;
        if (!c.failedStatus) {
            EXPECT_FALSE(failure->remoteError());
            EXPECT_STREQ(failure->what(), ChatGPTStream::interruptedMessage);
            continue;
        }
        ASSERT_TRUE(failure->remoteError());
        EXPECT_EQ(failure->remoteError()->status, c.failedStatus);
        EXPECT_EQ(failure->remoteError()->code, c.code) << c.status;
        EXPECT_EQ(failure->remoteError()->param, c.param) << c.status;
        EXPECT_EQ(failure->remoteError()->requestID, "req-9");
    }
}

TEST(ChatGPTFailures, NetworkFaultsAndOtherErrorsHaveTheirTexts) {
    using Code = URLError::Code;
    struct Case {
        // An exception pointer keeps the type of what was thrown, so one table can hold unrelated
        // exceptions.
        std::exception_ptr error;
        std::string text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(NetworkOffline()),
         "you’re offline. reconnect to the internet, then try again."},
        {std::make_exception_ptr(URLError(Code::timedOut, "")),
         "ChatGPT took too long to respond. try again."},
        {std::make_exception_ptr(URLError(Code::networkConnectionLost, "")),
         "the connection to ChatGPT was interrupted. retry this answer."},
        {std::make_exception_ptr(URLError(Code::cannotConnectToHost, "")),
         "couldn’t reach ChatGPT. check your connection and try again."},
        {std::make_exception_ptr(JsonError("bad")), ChatGPTStream::interruptedMessage},
        {std::make_exception_ptr(ChatGPTFailure::message("a text")), "a text"},
        {std::make_exception_ptr(std::runtime_error("other")),
         "couldn’t reach ChatGPT. check your connection and try again."},
    };
    // A ChatGPTFailure keeps its own text, a JSON error reads as an interrupted answer, and an
    // exception of a kind not known here gets the same text as a failed connection.
    for (const auto& c : cases) EXPECT_EQ(chatGPTFailureText(c.error), c.text) << c.text;
    EXPECT_EQ(networkFailureMessage(std::make_exception_ptr(URLError(Code::timedOut, "")), "Claude"),
              "Claude took too long to respond. try again.");
    // An error that isn't from the network gives no message at all, so the caller must supply its
    // own text.
    EXPECT_FALSE(networkFailureMessage(std::make_exception_ptr(std::runtime_error("x")), "Claude"));
}

}  // namespace
