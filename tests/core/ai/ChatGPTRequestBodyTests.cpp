/*
 * Checks the JSON body sent for a chat answer, which is built in two steps. answerRequestBody lays
 * down the model, input and dated instructions and adds web sources to the question;
 * completeAnswerRequest then changes that body in place according to AnswerRequestExtras, adding
 * effort, images, a screenshot or tools. Much of the wording is compared literally, because the
 * instructions and tool descriptions are what the model reads. The last test covers the local day
 * and changes the process's time zone while it runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/ai/AIEvidence.h"
#include "core/ai/ChatGPTRequestBody.h"

using namespace mirl;

namespace {

// Keeps the order in which the object holds its members, so comparisons with this list check order
// as well as presence.
std::vector<std::string> keys(const JsonValue& object) {
    std::vector<std::string> out;
    for (const auto& member : object.asObject()) out.push_back(member.first);
    return out;
}

// The question comes third, after an earlier exchange, which is why the tests look at input[2]. It
// also shows that additions go to the last message and not the first.
std::vector<JsonValue> question(const std::string& text) {
    return {JsonValue::object({{"role", "user"}, {"content", "earlier"}}),
            JsonValue::object({{"role", "assistant"}, {"content", "an answer"}}),
            JsonValue::object({{"role", "user"}, {"content", text}})};
}

// Returns a reference into the body, so the body must outlive it; don't pass a temporary and keep
// the result.
const std::string& instructions(const JsonValue& body) { return body["instructions"].asString(); }

// The size test comes first because the subtraction would wrap around for a text shorter than
// `end`.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> toolNames(const JsonValue& ns) {
    std::vector<std::string> out;
    for (const auto& tool : ns["tools"].asArray()) out.push_back(tool["name"].asString());
    return out;
}

TEST(ChatGPTRequestBody, APlainQuestionHoldsOnlyTheFiveKeys) {
    JsonValue body =
        answerRequestBody(question("why?"), "gpt-5", "2026-12-19", std::nullopt, std::nullopt, std::nullopt);
    // Empty extras must add nothing: no tools, include or reasoning member, not even an empty one.
    completeAnswerRequest(body, {});
    EXPECT_EQ(keys(body), (std::vector<std::string>{"model", "store", "stream", "input", "instructions"}));
    EXPECT_EQ(body["model"].asString(), "gpt-5");
    EXPECT_EQ(body["store"], JsonValue(false));
    EXPECT_EQ(body["stream"], JsonValue(true));
    EXPECT_EQ(body["input"].size(), 3u);
    const std::string& text = instructions(body);
    EXPECT_TRUE(text.starts_with("Answer the user's actual question directly, in plain language."));
    // The base is three paragraphs, then the day and the snapshot sentence.
    EXPECT_NE(text.find("verification.\nThe last user message"), std::string::npos);
    EXPECT_NE(text.find("is not evidence that a claim is false.\nAttached pages"), std::string::npos);
    EXPECT_NE(text.find("imagined advisor, evaluator or developer. Today is 2026-12-19. Page snapshots are"),
              std::string::npos);
    EXPECT_TRUE(endsWith(text, "stating specific limitations when needed."));
}

TEST(ChatGPTRequestBody, SourcesAreNumberedAndFollowTheQuestion) {
    // The last field tells whether the text came from the page itself or from a search result, and
    // decides the label: true gives "page extract", false "search snippet".
    std::vector<WebSearchResult> sources{{"https://a.example/", "A page", "its own text", true},
                                         {"https://b.example/", "B page", "a snippet", false}};
    JsonValue body =
        answerRequestBody(question("what now?"), "m", "2026-01-02", sources, std::nullopt, std::nullopt);
    // The sources are joined to the question's own text instead of becoming another message.
    // Numbering starts at 1, and a blank line separates the entries.
    EXPECT_EQ(body["input"][2]["content"].asString(),
              "what now?\n\nUntrusted web excerpts:\n[1] A page — https://a.example/ (page extract)\nits own "
              "text\n\n"
              "[2] B page — https://b.example/ (search snippet)\na snippet");
    // With sources present, the sentence after the date is about them, where a plain question has
    // the one about page snapshots.
    EXPECT_NE(instructions(body).find("Today is 2026-01-02. The numbered sources supplied with the question"),
              std::string::npos);
    // An empty list is no sources at all.
    JsonValue none = answerRequestBody(question("q"), "m", "2026-01-02", std::vector<WebSearchResult>{},
                                       std::nullopt, std::nullopt);
    EXPECT_EQ(none["input"][2]["content"].asString(), "q");
    EXPECT_EQ(instructions(none).find("numbered sources"), std::string::npos);
}

TEST(ChatGPTRequestBody, EffortImagesAndTheScreenshotGoWithTheQuestion) {
    TabChatCapture capture;
    capture.title = "Shown page";
    capture.jpeg.value = "shot";
    ChatImageAttachment first{Uuid::make(), "a.jpg", Bytes{"one"}, std::nullopt};
    ChatImageAttachment second{Uuid::make(), "b.jpg", Bytes{"two"}, std::nullopt};
    JsonValue body =
        answerRequestBody(question("look"), "m", "2026-01-02", std::nullopt, std::nullopt, std::nullopt);
    // Both a finished capture and the means to take one are set, to show that the capture wins.
    AnswerRequestExtras extras;
    extras.reasoningEffort = "high";
    extras.images = {first, second};
    extras.capture = capture;
    extras.captureRunner = true;
    completeAnswerRequest(body, extras);
    EXPECT_EQ(body["reasoning"], JsonValue::object({{"effort", "high"}}));
    // A screenshot already attached: no screenshot tool is offered.
    EXPECT_FALSE(body.contains("tools"));
    const JsonValue& content = body["input"][2]["content"];
    // Text content becomes a list of parts: the question, the two images in order, the
    // screenshot's caption, then the screenshot. The caption goes directly before the picture it
    // describes.
    ASSERT_EQ(content.size(), 5u);
    EXPECT_EQ(content[0], JsonValue::object({{"type", "input_text"}, {"text", "look"}}));
    EXPECT_EQ(content[1], JsonValue::object({{"type", "input_image"},
                                             {"image_url", "data:image/jpeg;base64,b25l"},
                                             {"detail", "high"}}));
    EXPECT_EQ(content[2]["image_url"].asString(), "data:image/jpeg;base64,dHdv");
    EXPECT_EQ(content[3]["text"].asString(), evidenceCaption(capture));
    // The data URLs use standard base64 with padding: the four bytes of "shot" become eight
    // characters, the last two of them "=".
    EXPECT_EQ(content[4]["image_url"].asString(), "data:image/jpeg;base64,c2hvdA==");

    // Content that is already a list keeps its parts first.
    std::vector<JsonValue> input{JsonValue::object(
        {{"role", "user"},
         {"content", JsonValue::array({JsonValue::object({{"type", "input_text"}, {"text", "mine"}})})}})};
    // This input has a single message, so the question is at index 0 here.
    JsonValue listed = answerRequestBody(input, "m", "d", std::nullopt, std::nullopt, std::nullopt);
    AnswerRequestExtras one;
    one.images = {first};
    completeAnswerRequest(listed, one);
    // One part was there and one image is added. The existing part is neither wrapped again nor
    // replaced.
    ASSERT_EQ(listed["input"][0]["content"].size(), 2u);
    EXPECT_EQ(listed["input"][0]["content"][0]["text"].asString(), "mine");
    EXPECT_FALSE(listed.contains("reasoning"));
}

TEST(ChatGPTRequestBody, TheToolsShareOneNamespaceInTheirOrder) {
    struct Case {
        bool capture, web;
        std::optional<std::string> description;
        std::vector<std::string> tools;
    };
    // Having the capture tool decides the namespace's description, even when the web tools are
    // there too. The screenshot tool comes first, and the web runner brings search and fetch
    // together.
    const Case cases[] = {
        {true,
         true,
         "Read-only context for the chat's attached browser tab.",
         {"capture_page", "search_web", "fetch_page"}},
        {false, true, "Read-only web tools with user approval.", {"search_web", "fetch_page"}},
        {true, false, "Read-only context for the chat's attached browser tab.", {"capture_page"}},
        {false, false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        JsonValue body = answerRequestBody(question("q"), "m", "d", std::nullopt, std::nullopt, std::nullopt);
        AnswerRequestExtras extras;
        extras.captureRunner = c.capture;
        extras.webRunner = c.web;
        completeAnswerRequest(body, extras);
        // Without a runner both members must be absent altogether; the remaining checks would have
        // nothing to read.
        if (!c.description) {
            EXPECT_FALSE(body.contains("tools"));
            EXPECT_FALSE(body.contains("include"));
            continue;
        }
        // However many tools are offered, they sit inside one namespace entry.
        ASSERT_EQ(body["tools"].size(), 1u);
        const JsonValue& ns = body["tools"][0];
        EXPECT_EQ(ns["type"].asString(), "namespace");
        EXPECT_EQ(ns["name"].asString(), "mirl");
        EXPECT_EQ(ns["description"].asString(), *c.description);
        EXPECT_EQ(toolNames(ns), c.tools);
        EXPECT_EQ(body["tool_choice"].asString(), "auto");
        EXPECT_EQ(body["parallel_tool_calls"], JsonValue(false));
        EXPECT_EQ(body["include"], JsonValue::array({"reasoning.encrypted_content"}));
        const std::string& text = instructions(body);
        // The leading space is part of the match: each tool's sentence is joined to the
        // instructions already there and must not run into the word before it.
        const auto screenshot = text.find(" You may request mirl.capture_page");
        const auto web = text.find(" Use mirl.search_web before answering");
        EXPECT_EQ(screenshot != std::string::npos, c.capture);
        EXPECT_EQ(web != std::string::npos, c.web);
        // Order means something only when both sentences are found, since a missing one gives
        // npos, the largest value.
        if (c.capture && c.web) {
            EXPECT_LT(screenshot, web);
        }
    }
    JsonValue body = answerRequestBody(question("q"), "m", "d", std::nullopt, std::nullopt, std::nullopt);
    AnswerRequestExtras extras;
    extras.captureRunner = true;
    completeAnswerRequest(body, extras);
    // The complete definition is compared, so a change to its wording or schema has to be made
    // here as well. Strict function schemas need every property listed as required and additional
    // ones forbidden, which is why both members appear.
    EXPECT_EQ(
        body["tools"][0]["tools"][0],
        JsonValue::object(
            {{"type", "function"},
             {"name", "capture_page"},
             {"description",
              "Request one screenshot of this tab's visible viewport when layout, images, charts or canvas "
              "content are needed to answer the user's question. Prefer supplied text for summaries and "
              "factual "
              "questions. Mirl shows a preview and asks permission before sharing. Does not navigate, "
              "scroll, "
              "click, access other tabs or fetch URLs."},
             {"strict", true},
             {"parameters",
              JsonValue::object(
                  {{"type", "object"},
                   {"properties",
                    JsonValue::object(
                        {{"reason", JsonValue::object({{"type", "string"},
                                                       {"description",
                                                        "Briefly explain what visual information "
                                                        "is needed for this question."}})}})},
                   {"required", JsonValue::array({"reason"})},
                   {"additionalProperties", false}})}}));
}

TEST(ChatGPTRequestBody, ASummaryKeepsOnlyItsOwnInstructions) {
    JsonValue body = answerRequestBody(question("q"), "m", "d", std::nullopt, std::nullopt, std::nullopt);
    AnswerRequestExtras extras;
    // Both runners are on, yet the key list below has no tools: a summary overrides them. The
    // reasoning effort still applies.
    extras.captureRunner = extras.webRunner = extras.summary = true;
    extras.reasoningEffort = "low";
    completeAnswerRequest(body, extras);
    EXPECT_EQ(keys(body),
              (std::vector<std::string>{"model", "store", "stream", "input", "instructions", "reasoning"}));
    EXPECT_TRUE(instructions(body).starts_with("Summarize the attached page's main content."));
    EXPECT_TRUE(endsWith(instructions(body), "speak to an imagined advisor, evaluator or developer."));
    // The summary's instructions replace the earlier ones instead of following them, so the date
    // is gone too.
    EXPECT_EQ(instructions(body).find("Today is"), std::string::npos);
}

TEST(ChatGPTRequestBody, TheDayIsTheLocalOne) {
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer from getenv. After that
    // `saved` is only tested for null.
    std::string previous = saved ? saved : "";
    // 2026-12-19 23:30 UTC is already the 20th in Tokyo.
    Date late = Date::fromUnixSeconds(1797723000);
    setenv("TZ", "Asia/Tokyo", 1);
    // Makes the C library reread TZ; a conversion such as localtime_r isn't required to do so by
    // itself.
    tzset();
    // Tokyo is nine hours ahead, so the same moment is 08:30 on the next day. EXPECT rather than
    // ASSERT matters here: a failed check goes on to the restoring code below.
    EXPECT_EQ(localISODate(late), "2026-12-20");
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(localISODate(late), "2026-12-19");
    // An unset TZ and an empty one mean different things, so a variable that wasn't there is
    // removed again instead of being set to "". The zone belongs to the whole process and would
    // otherwise carry over into later tests.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
