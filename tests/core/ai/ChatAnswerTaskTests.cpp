#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ai/AIAccounts.h"
#include "core/ai/AnswerCitations.h"
#include "core/ai/ChatAccountWatch.h"
#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatGPTFailures.h"
#include "support/FakeChatProviders.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryUserDefaults.h"

using namespace mirl;
using mirl::test::FakeChatGPT;
using mirl::test::FakeClaude;
using mirl::test::FakeWebTools;

namespace {

class ChatAnswerTaskTest : public ::testing::Test {
protected:
    ChatAnswerTaskTest() : session(settings(), chatAnswerRunner({&chatGPT, &claude, nullptr, &web})) {}

    ChatSessionSettings settings() {
        ChatSessionSettings s;
        s.providerReady = [](AIProvider provider, const std::optional<std::string>&) {
            return provider == AIProvider::chatgpt || provider == AIProvider::claude;
        };
        s.currentAccountID = [] { return std::optional<std::string>("acct-1"); };
        s.currentModelAcceptsImages = [] { return true; };
        s.selectedModelID = [this] { return modelID; };
        s.selectedReasoningEffort = [this] { return effort; };
        s.enabled = [this] { return enabled; };
        return s;
    }
    const ChatTurn& ask(const std::string& question, ChatSendOptions options = {}) {
        session.draft = question;
        session.send(options);
        return session.turns.get().back();
    }
    const ChatTurn& last() const { return session.turns.get().back(); }
    // Runs one tool call of the running answer and gives its result; none while it waits.
    std::optional<std::string> tool(const std::string& name, const std::string& argument,
                                    bool compact = false) {
        auto out = std::make_shared<std::optional<std::string>>();
        auto error = std::make_shared<bool>(false);
        runChatTool(session, &web, name, argument, last().id, session.generation(), compact,
                    [out, error](ChatReply<std::string> reply) {
                        if (reply.succeeded())
                            *out = reply.value();
                        else
                            *error = true;
                    });
        toolFailed = *error;
        results.push_back(out);
        return *out;
    }
    // Asks with a web query whose search the user allowed and that finds one public page.
    ChatSendOptions askWithOnePageFound() {
        web.results["q"] = {WebSearchResult{"https://a.example/", "t", "snippet", false}};
        ChatSendOptions options;
        options.webQuery = "q";
        allowTools();
        ask("q", options);
        return options;
    }
    void allowTools() {
        session.allowedTools.insert("search_web");
        session.allowedTools.insert("fetch_page");
    }

    std::optional<std::string> modelID = std::string("gpt-test");
    std::optional<std::string> effort;
    bool enabled = true;
    bool toolFailed = false;
    std::vector<std::shared_ptr<std::optional<std::string>>> results;
    FakeChatGPT chatGPT;
    FakeClaude claude;
    FakeWebTools web;
    ChatSession session;
};

WebSearchResult result(const std::string& url, const std::string& title = "t") {
    return WebSearchResult{url, title, "snippet of " + url, false};
}

}  // namespace

TEST_F(ChatAnswerTaskTest, AnAnswerStreamsIntoItsTurnAndEnds) {
    ask("what is new");
    ASSERT_EQ(chatGPT.requests.size(), 1u);
    const auto& request = chatGPT.last().request;
    EXPECT_EQ(request.token, "token");
    EXPECT_EQ(request.modelID, "gpt-test");
    EXPECT_EQ(request.question, "what is new");
    EXPECT_FALSE(request.searchFirst);
    EXPECT_TRUE(request.toolCallback);
    EXPECT_FALSE(request.captureCallback);  // not a side chat
    EXPECT_EQ(last().modelName, "GPT Test");
    EXPECT_TRUE(session.searching.get());

    chatGPT.stream("half");
    EXPECT_EQ(last().text, "half");
    EXPECT_FALSE(last().complete);
    chatGPT.finish("half and whole");
    EXPECT_EQ(last().text, "half and whole");
    EXPECT_TRUE(last().complete);
    EXPECT_EQ(last().phase, AnswerPhase::complete);
    EXPECT_FALSE(session.searching.get());
    EXPECT_FALSE(session.activeTurnID.get());

    ask("and then");
    EXPECT_EQ(chatGPT.last().request.previousQuestions, std::vector<std::string>{"what is new"});
}

TEST_F(ChatAnswerTaskTest, TheDefaultPlaceholderAsksForTheAccountsDefaultModel) {
    chatGPT.catalogue.push_back({"gpt-other", "GPT Other", false, {}});
    chatGPT.defaultModelID = "gpt-other";
    modelID = "mirl-default-zadu";
    ask("hello");
    EXPECT_EQ(chatGPT.last().request.modelID, "gpt-other");
    EXPECT_EQ(last().modelID, "gpt-other");
    EXPECT_EQ(last().modelName, "GPT Other");
}

TEST_F(ChatAnswerTaskTest, AnEffortTheModelDoesntOfferIsDropped) {
    struct Case {
        const char* effort;
        std::optional<std::string> sent;
    };
    const Case cases[] = {{"high", "high"}, {"xhigh", std::nullopt}};
    for (const auto& c : cases) {
        effort = c.effort;
        ask("q");
        EXPECT_EQ(chatGPT.last().request.reasoningEffort, c.sent) << c.effort;
        EXPECT_EQ(last().reasoningEffort, c.sent) << c.effort;
        chatGPT.finish("a");
    }
}

TEST_F(ChatAnswerTaskTest, ImagesForATextOnlyModelFailBeforeAnyRequest) {
    chatGPT.catalogue = {{"gpt-test", "GPT Test", false, {}}};
    ChatSendOptions options;
    options.images.push_back(
        ChatImageAttachment{Uuid::make(), "a.jpg", Bytes{std::string(10, 'x')}, std::nullopt});
    ask("what is this", options);
    EXPECT_TRUE(chatGPT.requests.empty());
    EXPECT_EQ(last().error,
              "this model doesn’t accept images. choose an image-capable model or remove the attachment.");
    EXPECT_FALSE(session.searching.get());

    ask("no image now");
    EXPECT_EQ(chatGPT.requests.size(), 1u);
}

TEST_F(ChatAnswerTaskTest, AStopDuringTheModelLookupMakesNoRequestAndLeavesTheNextAnswerAlone) {
    chatGPT.holdModelLookups = true;
    ask("first");
    session.stop(ChatSession::stoppedMessage);
    ask("second");
    ASSERT_EQ(chatGPT.heldLookups.size(), 2u);
    chatGPT.holdModelLookups = false;
    chatGPT.heldLookups[0](ChatReply<ChatModel>::success(chatGPT.catalogue[0]));
    EXPECT_TRUE(chatGPT.requests.empty());
    EXPECT_TRUE(session.searching.get());
    EXPECT_EQ(session.turns.get()[0].error, ChatSession::stoppedMessage);
    chatGPT.heldLookups[1](ChatReply<ChatModel>::success(chatGPT.catalogue[0]));
    EXPECT_EQ(chatGPT.requests.size(), 1u);
    EXPECT_EQ(chatGPT.last().request.question, "second");
}

TEST_F(ChatAnswerTaskTest, UpdatesAfterAStopChangeNothing) {
    ask("q");
    chatGPT.stream("so far");
    auto progress = chatGPT.last().request.progress;
    session.stop(ChatSession::stoppedMessage);
    EXPECT_TRUE(chatGPT.last().cancelled);
    ChatGPTStreamUpdate late;
    late.text = "late words";
    progress(late);
    EXPECT_EQ(last().text, "so far");
    EXPECT_EQ(last().error, ChatSession::stoppedMessage);
}

TEST_F(ChatAnswerTaskTest, AToolRefusalIsAskedOnceMoreWithoutTools) {
    using Remote = ChatGPTFailure::Remote;
    const char* refusal = "subscription_sharing_unsupported_capability";
    struct Case {
        Remote remote;
        bool repeats;
    };
    const Case cases[] = {
        {{400, refusal, "tools[0]", std::nullopt}, true},
        {{0, refusal, "tools", std::nullopt}, true},
        {{403, refusal, "tools[0]", std::nullopt}, false},
        {{400, refusal, "input[0]", std::nullopt}, false},
        {{400, refusal, std::nullopt, std::nullopt}, false},
        {{400, "other", "tools[0]", std::nullopt}, false},
    };
    for (const auto& c : cases) {
        session.startNewChat();
        chatGPT.requests.clear();
        ask("q");
        chatGPT.stream("first try");
        chatGPT.fail(ChatGPTFailure::remote(c.remote));
        if (!c.repeats) {
            EXPECT_EQ(chatGPT.requests.size(), 1u) << c.remote.status;
            EXPECT_TRUE(last().error) << c.remote.status;
            continue;
        }
        ASSERT_EQ(chatGPT.requests.size(), 2u) << c.remote.status;
        EXPECT_FALSE(chatGPT.last().request.toolCallback);
        EXPECT_FALSE(chatGPT.last().request.captureCallback);
        EXPECT_EQ(last().captureStatus, "read-only tools unavailable for this model · using text");
        EXPECT_EQ(last().text, "first try");
        EXPECT_FALSE(last().error);
        // A refusal of the repeat is the answer's error; there is no third request.
        chatGPT.fail(ChatGPTFailure::remote(c.remote));
        EXPECT_EQ(chatGPT.requests.size(), 2u);
        EXPECT_TRUE(last().error);
        EXPECT_FALSE(session.searching.get());
        // The next question with that model goes without tools from the start.
        ask("next");
        EXPECT_FALSE(chatGPT.last().request.toolCallback);
    }
    session.startNewChat();
    ask("fresh chat");
    EXPECT_TRUE(chatGPT.last().request.toolCallback);
}

TEST_F(ChatAnswerTaskTest, AnErrorOfTheServiceIsTheTurnsErrorAndKeepsTheText) {
    ask("q");
    chatGPT.stream("partial");
    chatGPT.fail(ChatGPTFailure::message("you reached the plan’s limit."));
    EXPECT_EQ(last().error, "you reached the plan’s limit.");
    EXPECT_EQ(last().text, "partial");
    EXPECT_FALSE(last().complete);
    EXPECT_TRUE(session.canRetry(last().id));
    session.retry(last().id);
    EXPECT_EQ(chatGPT.requests.size(), 2u);
    chatGPT.end(test::failed<ChatDone>(std::make_exception_ptr(ChatCancelled())));
    EXPECT_EQ(last().error, "the answer was interrupted. retry this answer.");
}

// An answer refused for the account's tokens tells the account, so its views say the connection
// expired; other failures don't.
TEST_F(ChatAnswerTaskTest, AnAnswerRefusedForItsTokensTellsTheAccount) {
    using Remote = ChatGPTFailure::Remote;
    struct Case {
        Remote remote;
        bool expired;
    };
    const Case cases[] = {
        {{401, std::nullopt, std::nullopt, std::nullopt}, true},
        {{0, "invalid_token", std::nullopt, std::nullopt}, true},
        {{400, "invalid_grant", std::nullopt, std::nullopt}, true},
        {{429, std::nullopt, std::nullopt, std::nullopt}, false},
        {{403, std::nullopt, std::nullopt, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        session.startNewChat();
        chatGPT.expiredAccounts.clear();
        ask("q");
        chatGPT.fail(ChatGPTFailure::remote(c.remote));
        ASSERT_TRUE(last().error) << c.remote.status;
        EXPECT_EQ(*last().error == chatGPTConnectionExpiredMessage, c.expired) << c.remote.status;
        EXPECT_EQ(chatGPT.expiredAccounts.size(), c.expired ? 1u : 0u) << c.remote.status;
    }
}

TEST_F(ChatAnswerTaskTest, ClaudeAnswersWithTextAndASummaryGoesWithoutHistoryOrTools) {
    session.providerOverride = AIProvider::claude;
    ask("first");
    ASSERT_EQ(claude.requests.size(), 1u);
    EXPECT_TRUE(claude.requests[0].toolCallback);
    EXPECT_EQ(last().phase, AnswerPhase::writing);
    claude.requests[0].progress("claude says");
    EXPECT_EQ(last().text, "claude says");
    claude.pending[0](ChatReply<ChatDone>::success({}));
    EXPECT_TRUE(last().complete);
    EXPECT_FALSE(session.searching.get());

    ChatSendOptions summary;
    summary.isSummary = true;
    ask("summarize", summary);
    ASSERT_EQ(claude.requests.size(), 2u);
    EXPECT_FALSE(claude.requests[1].toolCallback);
    EXPECT_EQ(claude.requests[1].messages.size(), 1u);
    EXPECT_EQ(claude.requests[1].previousQuestions, std::vector<std::string>{"first"});
}

TEST_F(ChatAnswerTaskTest, ClaudeWithoutAnAccountFailsPlainly) {
    ChatSession alone(settings(), chatAnswerRunner({&chatGPT, nullptr, nullptr, nullptr}));
    alone.providerOverride = AIProvider::claude;
    alone.draft = "q";
    alone.send();
    EXPECT_EQ(alone.turns.get().back().error, "connect Claude in intelligence settings.");
    EXPECT_FALSE(alone.searching.get());
}

TEST_F(ChatAnswerTaskTest, AGoneSessionTakesNoUpdates) {
    auto own =
        std::make_unique<ChatSession>(settings(), chatAnswerRunner({&chatGPT, &claude, nullptr, &web}));
    own->draft = "q";
    own->send();
    auto progress = chatGPT.last().request.progress;
    auto toolCallback = chatGPT.last().request.toolCallback;
    own.reset();
    ChatGPTStreamUpdate update;
    update.text = "late";
    progress(update);
    bool cancelledTool = false;
    toolCallback("search_web", "x", [&](ChatReply<std::string> reply) {
        try {
            reply.value();
        } catch (const ChatCancelled&) {
            cancelledTool = true;
        }
    });
    EXPECT_TRUE(cancelledTool);
}

// ---- accounts ----

TEST_F(ChatAnswerTaskTest, TheAnsweringAccountsDisconnectStopsTheAnswer) {
    test::MemoryUserDefaults defaults;
    test::MemoryKeychain keychain;
    test::ManualClock clock;
    test::ManualMainQueue queue(clock);
    ChatGPTAccount account(false, defaults, "acct-1", ChatGPTAccountServices{queue, clock});
    ClaudeAccount claudeAccount(false, defaults, keychain, queue, clock);
    account.connected = true;
    claudeAccount.connected = true;
    ChatAccountWatch watch(session, &account, &claudeAccount);

    session.allowedTools.insert("search_web");
    session.allowsAllPageReads = true;
    ask("q");
    account.connected = false;
    EXPECT_EQ(last().error,
              "ChatGPT disconnected. reconnect in intelligence settings, then retry this answer.");
    EXPECT_FALSE(session.searching.get());
    EXPECT_TRUE(session.allowedTools.empty());
    EXPECT_FALSE(session.allowsAllPageReads.get());

    // A ChatGPT sign-out while Claude answers leaves the answer and the permissions alone.
    account.connected = true;
    session.providerOverride = AIProvider::claude;
    session.allowedTools.insert("search_web");
    ask("to claude");
    account.disconnecting = true;
    EXPECT_TRUE(session.searching.get());
    EXPECT_FALSE(session.allowedTools.empty());
    claudeAccount.connected = false;
    EXPECT_EQ(last().error,
              "Claude disconnected. reconnect in intelligence settings, then retry this answer.");
    EXPECT_TRUE(session.allowedTools.empty());
}

// ---- tools ----

TEST_F(ChatAnswerTaskTest, MalformedAndDisallowedToolCallsNeverReachTheUser) {
    const std::string invalid =
        "Invalid tool request. Use search_web with a query or fetch_page with a public URL.";
    const std::string unavailable =
        "Unavailable: fetch only public URLs supplied by the user or returned by this chat’s search.";
    ask("look at http://example.com/a https://example.com:8443/a https://localhost/a https://printer.local/a "
        "https://93.184.216.34/a https://[2001:db8::1]/a https://example.com/page");
    struct Case {
        const char* name;
        const char* argument;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"run_shell", "ls", invalid},
        {"search_web", "   \n ", invalid},
        {"fetch_page", "http://example.com/a", unavailable},
        {"fetch_page", "https://example.com:8443/a", unavailable},
        {"fetch_page", "https://localhost/a", unavailable},
        {"fetch_page", "https://printer.local/a", unavailable},
        {"fetch_page", "https://93.184.216.34/a", unavailable},
        {"fetch_page", "https://[2001:db8::1]/a", unavailable},
        {"fetch_page", "https://example.com/page/", unavailable},
        // The address the user typed waits for approval.
        {"fetch_page", "https://example.com/page", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool(c.name, c.argument), c.result) << c.name << " " << c.argument;
        EXPECT_EQ(session.toolRequest.get().has_value(), !c.result) << c.argument;
    }
}

TEST_F(ChatAnswerTaskTest, AnArgumentOverTwoThousandBytesIsCancelled) {
    ask("q");
    allowTools();
    EXPECT_TRUE(tool("search_web", std::string(2000, 'a')));
    EXPECT_FALSE(toolFailed);
    EXPECT_FALSE(tool("search_web", std::string(2001, 'a')));
    EXPECT_TRUE(toolFailed);
}

TEST_F(ChatAnswerTaskTest, SourcesKeepTheirNumbersAcrossSearchesAndFetches) {
    ask("tell me about tablets");
    allowTools();
    web.results["one"] = {result("https://a.example/"), result("https://b.example/"),
                          result("http://plain.example/")};
    web.results["two"] = {result("https://c.example/"), result("https://a.example/")};
    web.pages["https://a.example/"] = "the full tablets page";

    auto first = tool("search_web", "one");
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"citation\":\"1\""), std::string::npos);
    EXPECT_NE(first->find("\"citation\":\"2\""), std::string::npos);
    EXPECT_EQ(first->find("plain.example"), std::string::npos);  // not public: never stored
    EXPECT_EQ(session.toolSources.size(), 2u);
    EXPECT_EQ(last().searchQuery, "one");
    EXPECT_TRUE(last().externalSources);
    EXPECT_EQ(last().phase, AnswerPhase::writing);

    auto second = tool("search_web", "two");
    ASSERT_TRUE(second);
    EXPECT_NE(second->find("\"citation\":\"3\""), std::string::npos);  // c is new
    EXPECT_NE(second->find("\"citation\":\"1\""), std::string::npos);  // a keeps its number
    EXPECT_EQ(session.toolSources.size(), 3u);

    auto fetched = tool("fetch_page", "https://a.example/");
    ASSERT_TRUE(fetched);
    EXPECT_NE(fetched->find("page extract"), std::string::npos);
    EXPECT_NE(fetched->find("\"citation\":\"1\""), std::string::npos);
    EXPECT_EQ(session.toolSources[0].title, "t");
    EXPECT_TRUE(session.toolSources[0].contentFetched);
    EXPECT_EQ(last().sources.size(), 3u);
}

TEST_F(ChatAnswerTaskTest, SearchesFillTheSourcesToEighteenAtMost) {
    ask("q");
    allowTools();
    for (int round = 0; round < 4; ++round) {
        std::vector<WebSearchResult> found;
        for (int i = 0; i < 6; ++i)
            found.push_back(result("https://r" + std::to_string(round * 6 + i) + ".example/"));
        web.results["round" + std::to_string(round)] = found;
    }
    for (int round = 0; round < 3; ++round) tool("search_web", "round" + std::to_string(round));
    EXPECT_EQ(session.toolSources.size(), 18u);
    EXPECT_NE(tool("search_web", "round3")->find("no_results"), std::string::npos);
    EXPECT_EQ(session.toolSources.size(), 18u);
}

TEST_F(ChatAnswerTaskTest, TheOnDeviceSearchListsThreeShortSources) {
    ask("q");
    allowTools();
    std::vector<WebSearchResult> found;
    for (int i = 0; i < 6; ++i)
        found.push_back({"https://s" + std::to_string(i) + ".example/", "t", std::string(2000, 'x'), false});
    web.results["q"] = found;
    auto compact = tool("search_web", "q", true);
    ASSERT_TRUE(compact);
    EXPECT_NE(compact->find("\"citation\":\"3\""), std::string::npos);
    EXPECT_EQ(compact->find("\"citation\":\"4\""), std::string::npos);
    EXPECT_NE(compact->find(std::string(500, 'x')), std::string::npos);
    EXPECT_EQ(compact->find(std::string(501, 'x')), std::string::npos);
}

TEST_F(ChatAnswerTaskTest, ADenialIsToldToTheModelAndAStopCancelsTheWait) {
    ask("q");
    EXPECT_FALSE(tool("search_web", "x"));
    ASSERT_TRUE(session.toolRequest.get());
    EXPECT_EQ(last().phase, AnswerPhase::awaitingPermission);
    session.decideTool(PageReadDecision::deny, session.toolRequest.get()->id);
    EXPECT_EQ(**results.back(), "User denied this tool. Continue from available evidence.");
    EXPECT_EQ(last().phase, AnswerPhase::writing);
    EXPECT_TRUE(web.searches.empty());

    // Denied for the rest of the answer: answered at once.
    EXPECT_EQ(tool("search_web", "y"), "User denied this tool. Continue from available evidence.");

    session.deniedTools.clear();
    bool cancelledWait = false;
    runChatTool(session, &web, "search_web", "z", last().id, session.generation(), false,
                [&](ChatReply<std::string> reply) { cancelledWait = !reply.succeeded(); });
    ASSERT_TRUE(session.toolRequest.get());
    session.stop(ChatSession::stoppedMessage);
    EXPECT_TRUE(cancelledWait);
    EXPECT_FALSE(session.toolRequest.get());
    EXPECT_TRUE(web.searches.empty());
}

// ---- writing updates ----

TEST(ChatAnswerUpdates, MarkersLinkToTheirSources) {
    ChatTurn turn(Uuid::make(), "q");
    TabChatContext page;
    page.id = Uuid::make();
    page.title = "Page";
    turn.context = page;
    std::vector<WebSearchResult> none;
    std::vector<WebSearchResult> one{result("https://a.example/", "A")};

    // "[1]" is the page only while no web source or attached page could be meant.
    applyAnswerText(turn, "see [1]", none);
    ASSERT_EQ(turn.citations.size(), 1u);
    EXPECT_EQ(turn.citations[0].url, chatContextLink(page.id));
    applyAnswerText(turn, "see [1] and [2]", one);
    ASSERT_EQ(turn.citations.size(), 1u);
    EXPECT_EQ(turn.citations[0].url, "https://a.example/");

    ChatGPTStreamUpdate update;
    update.text = "see [1]";
    update.citations = {{"https://a.example/", "A", 4, 7, std::nullopt}};
    update.sources = {{"https://model.example/", "M"}};
    update.query = "model query";
    applyStreamUpdate(turn, update, one);
    EXPECT_EQ(turn.citations.size(), 1u);  // the same URL and start once
    EXPECT_EQ(turn.sources,
              (std::vector<LiveSearchSource>{{"https://model.example/", "M"}, {"https://a.example/", "A"}}));
    EXPECT_FALSE(turn.searchQuery);

    turn.attachedPages.push_back(page);
    update.citations.clear();
    update.text = "[1] [tab1] [page]";
    applyStreamUpdate(turn, update, none);
    std::vector<std::int64_t> starts;
    for (const auto& c : turn.citations) starts.push_back(c.start);
    EXPECT_EQ(starts, (std::vector<std::int64_t>{4, 11}));
}

TEST(ChatAnswerUpdates, NumberedMarkersOutsideTheSourcesCiteNothing) {
    std::vector<WebSearchResult> three{result("https://1.example/"), result("https://2.example/"),
                                       result("https://3.example/")};
    auto citations = webSourceCitations("see [2] and [7]", three);
    ASSERT_EQ(citations.size(), 1u);
    EXPECT_EQ(citations[0].url, "https://2.example/");
    EXPECT_EQ(citations[0].start, 4);
    EXPECT_EQ(citations[0].end, 7);
    EXPECT_TRUE(webSourceCitations("[0] [99999999999999999999999]", three).empty());
    // Offsets count Unicode scalars.
    EXPECT_EQ(webSourceCitations("é [1]", three)[0].start, 2);
}

TEST(ChatAnswerUpdates, ExcerptsKeepTheOpeningAndTheBestLines) {
    EXPECT_EQ(searchExcerpt("one\n\ntwo\nthree", "q", 5), "one\n\n");
    std::string text;
    for (int i = 0; i < 10; ++i) text.append(150, char('a' + i)).append("\n");
    text += "tablet price\n";
    text += "tablet only\n";
    std::string excerpt = searchExcerpt(text, "what is the tablet price", 600);
    EXPECT_EQ(excerpt.substr(0, 100), std::string(100, 'a'));
    auto both = excerpt.find("tablet price");
    auto one = excerpt.find("tablet only");
    ASSERT_NE(both, std::string::npos);
    ASSERT_NE(one, std::string::npos);
    EXPECT_LT(both, one);
    EXPECT_LE(excerpt.size(), 600u);
    EXPECT_EQ(searchExcerpt(text, "q", 9000).substr(0, 151), std::string(150, 'a') + "\n");
}

// ---- the program's own web sources ----

TEST(ChatSideSources, TheStatusCountsThePagesRead) {
    struct Case {
        std::size_t read, sources;
        const char* status;
    };
    const Case cases[] = {
        {3, 3, "read 3 pages · using relevant excerpts"},
        {1, 1, "read 1 page · using relevant excerpts"},
        {3, 6, "read 3 of 6 pages · remaining sources use snippets"},
        {0, 2, "read 0 of 2 pages · remaining sources use snippets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageReadStatus(c.read, c.sources), c.status) << c.read << "/" << c.sources;
}

TEST_F(ChatAnswerTaskTest, TheProgramSearchesAndReadsOnlyWhatTheUserAllows) {
    std::vector<WebSearchResult> found;
    for (int i = 0; i < 8; ++i) found.push_back(result("https://s" + std::to_string(i) + ".example/"));
    found.insert(found.begin() + 1, result("http://plain.example/"));
    found.insert(found.begin() + 2, result("https://192.168.1.1/"));
    web.results[" tablets"] = found;
    web.pages["https://s0.example/"] = std::string(100, 'p');
    web.pages["https://s1.example/"] = std::string(99, 'p');

    ChatSendOptions options;
    options.webQuery = " tablets";
    ask("which tablet", options);
    EXPECT_EQ(last().searchQuery, " tablets");
    ASSERT_TRUE(session.toolRequest.get());
    EXPECT_EQ(session.toolRequest.get()->kind, "search_web");
    session.decideTool(PageReadDecision::allow, session.toolRequest.get()->id);
    EXPECT_EQ(web.searches, std::vector<std::string>{" tablets"});
    ASSERT_TRUE(session.pageReadRequest.get());
    EXPECT_EQ(session.pageReadRequest.get()->sources.size(), 6u);
    EXPECT_EQ(last().sources.size(), 6u);
    EXPECT_EQ(last().phase, AnswerPhase::awaitingPermission);
    EXPECT_TRUE(chatGPT.requests.empty());

    session.decidePageRead(PageReadDecision::allow, session.pageReadRequest.get()->id);
    EXPECT_EQ(web.reads.size(), 6u);
    EXPECT_EQ(last().pageReadStatus, "read 1 of 6 pages · remaining sources use snippets");
    ASSERT_EQ(chatGPT.requests.size(), 1u);
    const auto& sources = chatGPT.last().request.sources;
    ASSERT_EQ(sources.size(), 6u);
    EXPECT_TRUE(sources[0].contentFetched);
    EXPECT_FALSE(sources[1].contentFetched);  // 99 characters keep the snippet
    EXPECT_EQ(session.toolSources, sources);
}

TEST_F(ChatAnswerTaskTest, DecliningThePageReadsKeepsTheSnippets) {
    ChatSendOptions options = askWithOnePageFound();
    ASSERT_TRUE(session.pageReadRequest.get());
    session.decidePageRead(PageReadDecision::deny, session.pageReadRequest.get()->id);
    EXPECT_EQ(last().pageReadStatus, "full-page access declined · using search snippets");
    EXPECT_TRUE(web.reads.empty());
    ASSERT_EQ(chatGPT.requests.size(), 1u);
    EXPECT_EQ(chatGPT.last().request.sources.size(), 1u);

    // Allowed for the whole chat: read without asking; a blank query asks nothing at all.
    chatGPT.finish("a");
    session.allowsAllPageReads = true;
    ask("again", options);
    EXPECT_FALSE(session.pageReadRequest.get());
    EXPECT_EQ(web.reads.size(), 1u);
    chatGPT.finish("b");
    options.webQuery = " \n ";
    ask("blank", options);
    EXPECT_EQ(web.searches.size(), 2u);
    EXPECT_FALSE(last().searchQuery);
}

TEST_F(ChatAnswerTaskTest, AStopDuringThePageReadQuestionEndsTheAnswerWithoutAStatus) {
    askWithOnePageFound();
    ASSERT_TRUE(session.pageReadRequest.get());
    session.stop(ChatSession::stoppedMessage);
    EXPECT_FALSE(session.pageReadRequest.get());
    EXPECT_FALSE(last().pageReadStatus);
    EXPECT_EQ(last().error, ChatSession::stoppedMessage);
    EXPECT_TRUE(chatGPT.requests.empty());
}
