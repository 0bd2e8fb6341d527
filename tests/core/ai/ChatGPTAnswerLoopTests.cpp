/*
 * Drives the answer loop from a question to its single final reply, in two ways. The fixture sends
 * real streamed transfers to a fake service and pumps a queue until the reply arrives, which
 * covers streaming, limits, errors and cancellation. The later tests put a scripted sender in
 * place of the transfer, so the loop runs to its end inside one call and tool calls can be checked
 * item by item. In both, the text updates arrive through the progress or update callback, and the
 * completion reports success or an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ai/ChatGPTAnswerLoop.h"
#include "core/ai/ChatGPTStream.h"
#include "core/base/Url.h"
#include "support/FakeResponsesService.h"
#include "support/ManualClock.h"
#include "support/WaitingMainQueue.h"

using namespace mirl;
using namespace mirl::test;

namespace {

using Reply = FakeResponsesService::Reply;

// One answer through the real transfer against the fake service.
class ChatGPTAnswerLoopTest : public ::testing::Test {
protected:
    // Builds a new context for each answer, but the queue, clock and token counter belong to the
    // fixture, so the callbacks in it must not outlive the test.
    ChatGPTAnswerContext context() {
        ChatGPTAnswerContext c;
        c.responsesURL = *Url::parse(service.responsesURL());
        c.send = chatGPTResponseSender(queue, clock);
        c.freshToken = [this](ChatCompletion<std::string> done) -> ChatCancel {
            // The request itself starts with "token-1", so the first refresh has to give
            // "token-2": the counter goes to 1 and one more is added. The number in a request's
            // authorization therefore tells which round sent it.
            done(ChatReply<std::string>::success("token-" + std::to_string(++tokens + 1)));
            return {};
        };
        c.today = "2026-12-19";
        return c;
    }
    ChatGPTAnswerRequest request(const std::string& question) {
        ChatGPTAnswerRequest r;
        r.token = "token-1";
        r.modelID = "gpt-test";
        r.input = {{"user", JsonValue(question)}};
        r.question = question;
        // Updates collect in the fixture and are not cleared between answers, so a test that runs
        // several sees them all in one list.
        r.progress = [this](const ChatGPTStreamUpdate& update) { updates.push_back(update); };
        return r;
    }
    // Runs the answer to its end; the error's text, or "" for an answer that completed.
    std::string answer(ChatGPTAnswerRequest r) {
        // Stays empty until the completion runs, which lets the wait below tell "not ended yet"
        // from an answer that completed with "".
        std::optional<std::string> outcome;
        // Kept in the fixture so that the answer's cancel handle lives on while the queue runs.
        cancel = streamChatGPTAnswer(context(), std::move(r), [&](ChatReply<ChatDone> reply) {
            if (reply.succeeded()) {
                outcome = "";
                return;
            }
            try {
                // An exception_ptr can't be read directly; throwing it again is how its text is
                // reached.
                std::rethrow_exception(reply.error());
            } catch (const std::exception& e) {
                outcome = e.what();
            }
            // The exception is kept as well as its text, for tests that need its type and fields.
            // It is set on failure alone, so a success leaves the previous value in place.
            error = reply.error();
        });
        // The transfer reports through the queue, so nothing more happens unless it is run here.
        // If the wait gives up, the expectation fails and the text becomes "no end", which matches
        // no expected outcome.
        EXPECT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or("no end");
    }

    FakeResponsesService service;
    WaitingMainQueue queue;
    ManualClock clock;
    int tokens = 0;
    std::vector<ChatGPTStreamUpdate> updates;
    std::exception_ptr error;
    ChatCancel cancel;
};

TEST_F(ChatGPTAnswerLoopTest, AnAnswerStreamsAndIsDeliveredAtMostEveryFiftyMilliseconds) {
    std::string body;
    for (const char* word : {"Pass", "keys ", "use ", "public ", "keys."})
        body += FakeResponsesService::textDelta(word);
    body += FakeResponsesService::completed("Passkeys use public keys.");
    service.script({200, "text/event-stream; charset=utf-8", {}, body});
    EXPECT_EQ(answer(request("how do passkeys work?")), "");
    // The clock stands still: the first change goes out at once, the rest wait for the end.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].text, "Pass");
    EXPECT_EQ(updates[0].phase, AnswerPhase::writing);
    EXPECT_FALSE(updates[0].complete);
    EXPECT_EQ(updates[1].text, "Passkeys use public keys.");
    EXPECT_TRUE(updates[1].complete);
    EXPECT_TRUE(updates[1].outputJSON);

    auto received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].authorization, "Bearer token-1");
    EXPECT_EQ(received[0].accept, "text/event-stream");
    EXPECT_EQ(received[0].body["model"].asString(), "gpt-test");
    EXPECT_EQ(received[0].body["stream"], JsonValue(true));
    EXPECT_EQ(received[0].body["input"][0]["content"].asString(), "how do passkeys work?");
    // The request has neither a tool nor a capture callback, so no tools are offered to the model.
    EXPECT_FALSE(received[0].body.contains("tools"));
}

TEST_F(ChatGPTAnswerLoopTest, AToolRoundAsksAgainWithTheOutputsAndAFreshToken) {
    JsonValue call =
        FakeResponsesService::functionCall("call-1", "search_web", JsonValue::object({{"query", " cats "}}));
    service.script({200, "text/event-stream", {}, FakeResponsesService::callsResponse({call})});
    service.script(
        {200,
         "text/event-stream",
         {},
         FakeResponsesService::textDelta("Cats [1].") + FakeResponsesService::completed("Cats [1].")});
    std::vector<std::pair<std::string, std::string>> toolCalls;
    ChatGPTAnswerRequest r = request("cats?");
    r.toolCallback = [&](const std::string& name, const std::string& argument,
                         ChatCompletion<std::string> done) -> ChatCancel {
        toolCalls.emplace_back(name, argument);
        // The tool completes before its callback returns, so there is nothing left to cancel and
        // an empty handle is enough.
        done(ChatReply<std::string>::success("[1] Cats — https://cats.example/"));
        return {};
    };
    EXPECT_EQ(answer(std::move(r)), "");
    // The query goes to the tool exactly as the model wrote it.
    EXPECT_EQ(toolCalls, (std::vector<std::pair<std::string, std::string>>{{"search_web", " cats "}}));
    auto received = service.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].body["tools"][0]["name"].asString(), "mirl");
    // The second round asks for a new token instead of using "token-1" again.
    EXPECT_EQ(received[1].authorization, "Bearer token-2");
    const JsonValue& input = received[1].body["input"];
    // The second request repeats the conversation so far: the question, the model's call, then the
    // tool's output. The output carries the same call_id as the call, which is how the two are
    // paired.
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(input[1]["type"].asString(), "function_call");
    EXPECT_EQ(input[2], JsonValue::object({{"type", "function_call_output"},
                                           {"call_id", "call-1"},
                                           {"output", "[1] Cats — https://cats.example/"}}));
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().text, "Cats [1].");
    EXPECT_TRUE(updates.back().complete);
}

TEST_F(ChatGPTAnswerLoopTest, TheFifthRequestOffersNoToolsAndMayNotCallThem) {
    ChatGPTAnswerRequest r = request("loop");
    int runs = 0;
    r.toolCallback = [&](const std::string&, const std::string&,
                         ChatCompletion<std::string> done) -> ChatCancel {
        ++runs;
        done(ChatReply<std::string>::success("nothing"));
        return {};
    };
    // Every scripted reply asks for a tool, the fifth too, so the loop can't end by the model
    // giving up on tools.
    for (int i = 0; i < 5; ++i)
        service.script({200,
                        "text/event-stream",
                        {},
                        FakeResponsesService::callsResponse({FakeResponsesService::functionCall(
                            "c" + std::to_string(i), "fetch_page",
                            JsonValue::object({{"url", "https://a.example/"}}))})});
    // A call in the fifth response is not run; the answer ends with the message for a missing web
    // answer.
    EXPECT_EQ(answer(std::move(r)), ChatGPTStream::noWebAnswerMessage);
    EXPECT_EQ(runs, 4);
    auto received = service.received();
    ASSERT_EQ(received.size(), 5u);
    // The fourth request is the last with tools. The fifth drops the tool settings along with the
    // list but keeps "include".
    EXPECT_TRUE(received[3].body.contains("tools"));
    EXPECT_FALSE(received[4].body.contains("tools"));
    EXPECT_FALSE(received[4].body.contains("tool_choice"));
    EXPECT_FALSE(received[4].body.contains("parallel_tool_calls"));
    EXPECT_TRUE(received[4].body.contains("include"));
    // Each response's items and outputs follow the question in order.
    EXPECT_EQ(received[4].body["input"].size(), 1u + 4 * 2);
    // One starting token and four refreshes, one before each further request, make "token-5".
    EXPECT_EQ(received[4].authorization, "Bearer token-5");
}

TEST_F(ChatGPTAnswerLoopTest, ACutStreamKeepsItsTextAndEndsAsInterrupted) {
    std::string body =
        FakeResponsesService::textDelta("Half an ") + FakeResponsesService::textDelta("answer");
    // The last number is 20 past the end of the two whole events, so it falls inside the third
    // one, which has no closing blank line and never becomes an event.
    service.script(
        {200, "text/event-stream", {}, body + "data: {\"type\":\"response.output_te", body.size() + 20});
    EXPECT_EQ(answer(request("q")), "the answer was interrupted. retry this answer.");
    ASSERT_FALSE(updates.empty());
    // The first delta goes out at once, so its text has already been delivered when the stream
    // breaks off.
    EXPECT_EQ(updates.front().text, "Half an ");
}

TEST_F(ChatGPTAnswerLoopTest, AFiveMegabyteStreamEndsAsTooLargeWhileTheRestIsStillOnItsWay) {
    std::string body = FakeResponsesService::textDelta("So far");
    // Padding events carry no answer text. They add about 8000 bytes each, so the size of the
    // stream grows while the text stays "So far".
    const std::string filler = FakeResponsesService::event(
        JsonValue::object({{"type", "response.in_progress"}, {"padding", std::string(8000, 'x')}}));
    while (body.size() < 5'000'000) body += filler;
    Reply reply{200, "text/event-stream", {}, body};
    // The service holds the last half megabyte back: the answer must end on what came before.
    reply.holdAfter = 4'500'000;
    service.script(std::move(reply));
    // The size has to be counted as the bytes arrive: a check made after the whole body would wait
    // for the part held back and never end the answer.
    EXPECT_EQ(answer(request("q")), ChatGPTStream::tooLargeMessage);
    ASSERT_FALSE(updates.empty());
    // The text that came before the limit is still delivered.
    EXPECT_EQ(updates.back().text, "So far");
}

TEST_F(ChatGPTAnswerLoopTest, FailedResponsesGiveTheServicesTexts) {
    struct Case {
        Reply reply;
        std::string text;
        // The status expected in the remote error. 0 stands for an error event inside a stream
        // that itself answered 200, and -1 for cases where no remote error is looked at.
        int status;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {{429,
          "application/json",
          {{"Retry-After", "30"}, {"x-request-id", "req-429"}},
          R"({"error":{"code":"rate_limit_exceeded","message":"slow down"}})"},
         "ChatGPT is limiting requests right now. review manage usage or try again shortly.",
         429,
         "rate_limit_exceeded"},
        {{401, "application/json", {}, ""},
         "your ChatGPT connection expired. connect again in intelligence settings.",
         401,
         std::nullopt},
        {{200, "application/json", {}, "{}"},
         "the answer was interrupted. retry this answer.",
         -1,
         std::nullopt},
        {{200,
          "text/event-stream",
          {{"x-request-id", "req-ev"}},
          FakeResponsesService::event(JsonValue::object(
              {{"type", "error"},
               {"error", JsonValue::object({{"code", "subscription_sharing_usage_limit_exceeded"}})}}))},
         "your ChatGPT plan or credits have reached a usage limit. review your usage in ChatGPT.",
         0,
         "subscription_sharing_usage_limit_exceeded"},
        {{200, "text/event-stream", {}, FakeResponsesService::textDelta("So far") + "data: {not json\n\n"},
         "the answer was interrupted. retry this answer.",
         -1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        service.script(c.reply);
        // Cleared so that the checks below can't read the exception of the case before.
        error = nullptr;
        std::string text = answer(request("q"));
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text) << c.reply.status;
        }
        if (c.status < 0) continue;
        try {
            std::rethrow_exception(error);
        } catch (const ChatGPTFailure& failure) {
            // Has to stop the test when there is no remote error, because the next lines
            // dereference it.
            ASSERT_TRUE(failure.remoteError());
            EXPECT_EQ(failure.remoteError()->status, c.status);
            EXPECT_EQ(failure.remoteError()->code, c.code);
            if (c.status == 429) {
                EXPECT_EQ(failure.remoteError()->requestID, "req-429");
            }
            // An error event has no request ID of its own here, so the ID comes from the header of
            // the response that carried it.
            if (c.status == 0) {
                EXPECT_EQ(failure.remoteError()->requestID, "req-ev");
            }
        }
    }
    // No retry of its own: one request per answer.
    EXPECT_EQ(service.received().size(), cases.size());
}

TEST_F(ChatGPTAnswerLoopTest, CancellingMidStreamEndsWithTheCancellationAndNothingAfter) {
    std::string body;
    // Many deltas are ready at once, so there is still plenty to deliver when the first update
    // cancels.
    for (int i = 0; i < 200; ++i) body += FakeResponsesService::textDelta("word ");
    body += FakeResponsesService::completed("done");
    service.script({200, "text/event-stream", {}, body});
    bool ended = false;
    bool wasCancelled = false;
    ChatGPTAnswerRequest r = request("q");
    r.progress = [&](const ChatGPTStreamUpdate& update) {
        updates.push_back(update);
        // Cancels from inside the progress callback, while the loop is still handling that update.
        // The test for an empty handle covers an update that comes before the call below has
        // returned one.
        if (cancel) cancel();
    };
    cancel = streamChatGPTAnswer(context(), std::move(r), [&](ChatReply<ChatDone> reply) {
        ended = true;
        try {
            std::rethrow_exception(reply.error());
        } catch (const ChatCancelled&) {
            wasCancelled = true;
        } catch (...) {
        }
    });
    ASSERT_TRUE(queue.runUntil([&] { return ended; }));
    EXPECT_TRUE(wasCancelled);
    EXPECT_EQ(updates.size(), 1u);
    // Whatever the transfer still has queued is dropped.
    while (queue.pending()) queue.runNext();
    EXPECT_EQ(updates.size(), 1u);
}

// A sender scripted by the test: each request answers with the function calls given.
struct ScriptedSender {
    std::vector<JsonValue::Array> outputs;
    std::vector<JsonValue> bodies;
    ChatGPTResponseSender sender() {
        return
            [this](HttpStreamRequest request, bool, std::function<void(const ChatGPTStreamUpdate&)> onUpdate,
                   ChatCompletion<ChatDone> done) -> ChatCancel {
                // The body is stored first, so the number of bodies is also the number of the
                // current request, counted from 1. Request 1 gets outputs[0]; a request past the
                // end of the script gets an empty list, which has no calls and lets the loop
                // finish.
                bodies.push_back(parseJson(request.body));
                ChatGPTStreamUpdate update;
                JsonValue::Array output =
                    bodies.size() <= outputs.size() ? outputs[bodies.size() - 1] : JsonValue::Array{};
                update.outputJSON = writeJson(JsonValue::array(output));
                // A response with calls isn't complete, because the answer goes on with another
                // request.
                update.complete = !containsFunctionCall(output);
                // The update goes before the completion, since it alone carries the output; the
                // completion's value is empty.
                onUpdate(update);
                done(ChatReply<ChatDone>::success({}));
                return {};
            };
    }
};

// Runs one answer without a queue. The sender, the token source and the tests' tools complete
// inside the call, so the outcome is settled when it returns: "" for success, the error's text for
// a failure, and "no end" if the completion never ran.
std::string run(ScriptedSender& sender, ChatGPTAnswerRequest request) {
    ChatGPTAnswerContext context;
    context.responsesURL = *Url::parse("https://api.example/v1/responses");
    context.send = sender.sender();
    context.freshToken = [](ChatCompletion<std::string> done) -> ChatCancel {
        done(ChatReply<std::string>::success("fresh"));
        return {};
    };
    std::string outcome = "no end";
    streamChatGPTAnswer(context, std::move(request), [&](ChatReply<ChatDone> reply) {
        outcome = "";
        if (!reply.succeeded()) try {
                std::rethrow_exception(reply.error());
            } catch (const std::exception& e) {
                outcome = e.what();
            }
    });
    return outcome;
}

// Arguments are passed as raw text, so a test can give broken JSON or exact lengths. The namespace
// can be changed to make a call that isn't one of the app's own.
JsonValue call(const std::string& id, const std::string& name, const std::string& arguments,
               const std::string& ns = "mirl") {
    return JsonValue::object({{"type", "function_call"},
                              {"call_id", id},
                              {"namespace", ns},
                              {"name", name},
                              {"arguments", arguments}});
}

TEST(ChatGPTAnswerLoop, CallsAreCheckedBeforeTheyRun) {
    const std::string interrupted = ChatGPTStream::interruptedMessage;
    const std::string search = R"({"query":"q"})";
    struct Case {
        JsonValue::Array calls;
        std::string outcome;
        int runs;
    };
    // Four calls in one response are allowed. A fifth ends the answer before even the first has
    // run, so the count is checked up front. IDs are checked as each call is reached: with "a"
    // twice, the first runs and the second ends the answer, giving 1 run. An ID may have 1 to 200
    // characters.
    const std::vector<Case> cases = {
        {{call("a", "search_web", search), call("b", "search_web", search), call("c", "search_web", search),
          call("d", "search_web", search)},
         "",
         4},
        {{call("a", "search_web", search), call("b", "search_web", search), call("c", "search_web", search),
          call("d", "search_web", search), call("e", "search_web", search)},
         interrupted,
         0},
        {{call("a", "search_web", search), call("a", "search_web", search)}, interrupted, 1},
        {{call(std::string(200, 'i'), "search_web", search)}, "", 1},
        {{call(std::string(201, 'i'), "search_web", search)}, interrupted, 0},
        {{call("", "search_web", search)}, interrupted, 0},
        // Not web tool calls: answered as unavailable, nothing runs.
        {{call("a", "search_web", R"({"query":"  \n "})"), call("b", "search_web", search, "other"),
          call("c", "fetch_page", R"({"url":")" + std::string(2001, 'u') + "\"}"),
          call("d", "fetch_page", R"({"url":"x", "pad":")" + std::string(4000, ' ') + "\"}")},
         "",
         0},
    };
    for (const auto& c : cases) {
        ScriptedSender sender;
        // One scripted response is enough: the request that carries the tool outputs gets an empty
        // one back and ends the answer.
        sender.outputs = {c.calls};
        int runs = 0;
        ChatGPTAnswerRequest request;
        request.input = {{"user", JsonValue("q")}};
        request.toolCallback = [&](const std::string&, const std::string&, ChatCompletion<std::string> done) {
            ++runs;
            done(ChatReply<std::string>::failure(
                std::make_exception_ptr(std::runtime_error("search is down"))));
            return ChatCancel();
        };
        EXPECT_EQ(run(sender, std::move(request)), c.outcome) << c.calls.size();
        EXPECT_EQ(runs, c.runs) << c.calls.size();
        // An interrupted answer sends no second request, and a call that didn't run has no tool
        // error to report, so neither can be checked here.
        if (!c.outcome.empty() || c.runs == 0) continue;
        // A failing tool is no failure: the model hears what went wrong.
        const JsonValue& input = sender.bodies.back()["input"];
        EXPECT_EQ(input.asArray().back()["output"].asString(), "Tool unavailable: search is down");
    }
}

TEST(ChatGPTAnswerLoop, OneScreenshotPerAnswerAndADenialIsToldToTheModel) {
    ScriptedSender sender;
    // The model asks for a screenshot in two rounds running, and the third request gets no calls
    // and ends the answer.
    sender.outputs = {{call("a", "capture_page", R"({"reason":"see the chart"})")},
                      {call("b", "capture_page", R"({"reason":"again"})")}};
    std::vector<std::string> reasons;
    ChatGPTAnswerRequest request;
    request.input = {{"user", JsonValue("q")}};
    request.captureCallback = [&](const std::string& reason,
                                  ChatCompletion<std::optional<TabChatCapture>> done) {
        reasons.push_back(reason);
        // Success without a capture is how a denial is reported; a failure would mean that the
        // capture itself went wrong.
        done(ChatReply<std::optional<TabChatCapture>>::success(std::nullopt));
        return ChatCancel();
    };
    EXPECT_EQ(run(sender, std::move(request)), "");
    // The denial uses up the answer's one screenshot: the second call doesn't reach the callback
    // and is answered as unavailable.
    EXPECT_EQ(reasons, std::vector<std::string>{"see the chart"});
    // The question, the round after the denial and the round after the refused second call make
    // three requests.
    ASSERT_EQ(sender.bodies.size(), 3u);
    EXPECT_EQ(sender.bodies[1]["input"].asArray().back()["output"].asString(),
              "Screenshot sharing denied. Continue from available text without claiming visual access.");
    EXPECT_EQ(sender.bodies[2]["input"].asArray().back()["output"].asString(),
              "Invalid or unavailable tool call. Check the tool name and required arguments; continue from "
              "existing "
              "evidence if unavailable.");
}

TEST(ChatGPTAnswerLoop, AScreenshotReasonNeedsExactlyItsOneKey) {
    struct Case {
        JsonValue item;
        std::optional<std::string> reason;
    };
    // The reason must have a character that isn't white space, yet it comes back with its outer
    // spaces kept. 500 characters pass and 501 don't. Unreadable arguments, another tool or
    // another namespace give no reason rather than an error.
    const Case cases[] = {
        {call("a", "capture_page", R"({"reason":" the chart "})"), " the chart "},
        {call("a", "capture_page", R"({"reason":"x","more":1})"), std::nullopt},
        {call("a", "capture_page", R"({"reason":"   "})"), std::nullopt},
        {call("a", "capture_page", R"({"reason":")" + std::string(500, 'r') + "\"}"), std::string(500, 'r')},
        {call("a", "capture_page", R"({"reason":")" + std::string(501, 'r') + "\"}"), std::nullopt},
        {call("a", "capture_page", R"({"reason":"x"})", "other"), std::nullopt},
        {call("a", "capture_page", "not json"), std::nullopt},
        {call("a", "capture_page", R"({"reason":")" + std::string(1990, 'r') + "\"}"), std::nullopt},
        {call("a", "search_web", R"({"reason":"x"})"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capturePageReason(c.item), c.reason) << writeJson(c.item).substr(0, 80);
}

}  // namespace
