/*
 * Checks the request built for Claude's Messages API: its JSON body, its system text and its tool
 * definitions. An answer's expected system text is answerInstructions, then the citation rule,
 * then one of two tool sentences, while a summary gets pageSummaryInstructions alone. The tools
 * member and the tool sentence are checked apart, because a late request number drops the first
 * and keeps the second.
 */
#include <gtest/gtest.h>

#include "core/ai/ClaudeMessages.h"
#include "core/ai/ProviderTexts.h"

namespace mirl {
namespace {

const std::string claudeToolSentence =
    " Use search_web for current, unfamiliar or source-dependent facts. The app handles permission; call the "
    "tool "
    "rather than asking the user for a search query. General explanations and page summaries usually need no "
    "search. If a tool is denied, continue from available information without claiming verification.";
const std::string claudeNoToolSentence = " Web tools are unavailable for this request.";
const std::string claudeCitationRule =
    " Cite page facts with [page], other tabs with [tab1], [tab2], etc., and web evidence with its supplied "
    "[1], "
    "[2], etc. markers.";

// The size test has to come first: the subtraction is unsigned, so a text shorter than the ending
// would give a huge position and compare would throw.
bool endsWithText(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ClaudeMessagesTest, TheBodyCarriesExactlyItsMembers) {
    struct Case {
        bool isSummary;
        bool tools;
        int requestNumber;
        bool offersTools;
        const char* systemEnd;
    };
    // requestNumber counts from zero, so 3 is the fourth request and still offers tools, while 4
    // does not.
    const Case cases[] = {
        {false, true, 0, true, claudeToolSentence.c_str()},
        {false, true, 3, true, claudeToolSentence.c_str()},
        // The fifth request offers no tools but keeps its system text.
        {false, true, 4, false, claudeToolSentence.c_str()},
        {false, false, 0, false, claudeNoToolSentence.c_str()},
        // A summary never offers tools, even with a runner.
        {true, true, 0, false, "speak to an imagined advisor, evaluator or developer."},
    };
    std::vector<JsonValue> conversation{JsonValue::object({{"role", "user"}, {"content", "hello"}})};
    for (const auto& c : cases) {
        ClaudeRequestInputs inputs{"claude-haiku", c.isSummary,    "what is rust?", {},
                                   c.tools,        c.requestNumber};
        JsonValue body = claudeMessagesBody(inputs, conversation);
        SCOPED_TRACE(testing::Message() << c.isSummary << c.tools << c.requestNumber);
        // Every body holds model, max_tokens, stream, messages and system, and tools is the sixth
        // member when offered. The count catches an extra member that the checks below don't name.
        EXPECT_EQ(body.size(), c.offersTools ? 6u : 5u);
        EXPECT_EQ(body["model"], JsonValue("claude-haiku"));
        EXPECT_EQ(body["max_tokens"], JsonValue(4096));
        EXPECT_EQ(body["stream"], JsonValue(true));
        EXPECT_EQ(body["messages"], JsonValue::array(conversation));
        EXPECT_EQ(body.contains("tools"), c.offersTools);
        EXPECT_TRUE(endsWithText(body["system"].asString(), c.systemEnd)) << body["system"].asString();
    }
}

TEST(ClaudeMessagesTest, ASummaryIsToldOnlyToSummarize) {
    // The tools flag is on here, yet the text must equal the summary instructions exactly, with no
    // citation rule or tool sentence after them.
    ClaudeRequestInputs inputs{"m", true, "what is mirl?", {}, true, 0};
    EXPECT_EQ(claudeSystemText(inputs), pageSummaryInstructions);
    EXPECT_TRUE(
        std::string(pageSummaryInstructions).starts_with("Summarize the attached page's main content."));
}

TEST(ClaudeMessagesTest, AQuestionAboutTheBrowserAddsAppContextBeforeTheCitationRule) {
    ClaudeRequestInputs plain{"m", false, "how do tides work?", {}, false, 0};
    ClaudeRequestInputs about{"m", false, "who made mirl?", {}, false, 0};
    ClaudeRequestInputs absent{"m", false, std::nullopt, {}, false, 0};
    // A request without a question must read like one with an empty question, so this base serves
    // the absent case too.
    std::string base = answerInstructions("", {});
    EXPECT_EQ(claudeSystemText(plain),
              answerInstructions("how do tides work?", {}) + claudeCitationRule + claudeNoToolSentence);
    EXPECT_EQ(claudeSystemText(absent), base + claudeCitationRule + claudeNoToolSentence);
    std::string withContext = claudeSystemText(about);
    ASSERT_TRUE(withContext.starts_with(base + " "));
    EXPECT_NE(withContext.find("quorvel"), std::string::npos);
    EXPECT_TRUE(endsWithText(withContext, claudeCitationRule + claudeNoToolSentence));
    // The citation rule also starts with a space, so the prefix check above would pass without any
    // app context. The greater length shows that something stands between the two.
    EXPECT_GT(withContext.size(), claudeSystemText(absent).size());
}

TEST(ClaudeMessagesTest, TheToolsTakeOneStringEachAndNothingElse) {
    JsonValue tools = claudeToolDefinitions();
    // The loop indexes both entries, so a wrong count has to end the test here. The order of the
    // two tools is fixed as well.
    ASSERT_EQ(tools.size(), 2u);
    struct Case {
        const char* name;
        const char* argument;
    };
    const Case cases[] = {{"search_web", "query"}, {"fetch_page", "url"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const JsonValue& tool = tools[i];
        EXPECT_EQ(tool.size(), 3u);
        EXPECT_EQ(tool["name"], JsonValue(cases[i].name));
        EXPECT_TRUE(tool["description"].isString());
        const JsonValue& schema = tool["input_schema"];
        EXPECT_EQ(schema.size(), 4u);
        EXPECT_EQ(schema["type"], JsonValue("object"));
        EXPECT_EQ(schema["properties"],
                  JsonValue::object({{cases[i].argument, JsonValue::object({{"type", "string"}})}}));
        EXPECT_EQ(schema["required"], JsonValue::array({cases[i].argument}));
        EXPECT_EQ(schema["additionalProperties"], JsonValue(false));
    }
}

}  // namespace
}  // namespace mirl
