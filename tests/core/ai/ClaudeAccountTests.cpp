#include <gtest/gtest.h>

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/ClaudeStream.h"
#include "support/FakeClaudeServer.h"
#include "support/ManualClock.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryUserDefaults.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

using test::FakeClaudeReply;
using test::FakeClaudeServer;

const std::string answerInterrupted = "the answer was interrupted. retry this answer.";

std::string failureText(const std::exception_ptr& error) {
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const ChatCancelled&) {
        return "cancelled";
    } catch (...) {
        return ClaudeAccount::failureMessageFor(error);
    }
}

FakeClaudeReply streamed(std::vector<std::string> pieces) {
    FakeClaudeReply reply;
    reply.pieces = std::move(pieces);
    return reply;
}

FakeClaudeReply refusedWith(int status, const std::string& contentType = "application/json") {
    FakeClaudeReply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.pieces = {R"({"type":"error","error":{"type":"some_error","message":"do not show this"}})"};
    return reply;
}

class ClaudeAccountTest : public testing::Test {
protected:
    void SetUp() override { defaults.setString(claudeOriginKey, fake.origin()); }
    void TearDown() override {
        if (account) account.reset();
    }

    ClaudeAccount& make(bool persist = true) {
        account = std::make_unique<ClaudeAccount>(persist, defaults, keychain, queue, clock);
        return *account;
    }
    void waitForCatalogue() {
        ASSERT_TRUE(queue.runUntil([&] { return !account->checkingModels.get(); }));
    }
    // Connected with a key, the fake listing these models.
    ClaudeAccount& connected(const std::vector<std::string>& models = {"claude-haiku-test"}) {
        make();
        fake.queueModels(FakeClaudeServer::modelsPage(models));
        account->connect("sk-ant-test");
        waitForCatalogue();
        return *account;
    }

    struct Outcome {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::string> texts;
        std::vector<std::pair<std::string, std::string>> tools;
        ChatCancel cancel;
    };
    // Starts an answer; the tool runner answers each call with "result of <argument>".
    std::shared_ptr<Outcome> start(ClaudeAnswerRequest request, bool withTools = true) {
        auto outcome = std::make_shared<Outcome>();
        request.progress = [outcome](const std::string& text) { outcome->texts.push_back(text); };
        if (withTools && !request.toolCallback)
            request.toolCallback = [outcome](const std::string& name, const std::string& argument,
                                             ChatCompletion<std::string> done) -> ChatCancel {
                outcome->tools.emplace_back(name, argument);
                done(ChatReply<std::string>::success("result of " + argument));
                return {};
            };
        outcome->cancel = account->answer(std::move(request), [outcome](ChatReply<ChatDone> reply) {
            outcome->done = true;
            outcome->error = reply.error();
        });
        return outcome;
    }
    std::shared_ptr<Outcome> ask(const std::string& question = "what is new?", bool withTools = true) {
        ClaudeAnswerRequest request;
        request.messages = {ChatMessage{"user", JsonValue(question)}};
        request.modelID = "claude-haiku-test";
        request.question = question;
        auto outcome = start(std::move(request), withTools);
        EXPECT_TRUE(queue.runUntil([&] { return outcome->done; }));
        return outcome;
    }

    // The key the keyring holds for Claude; empty for none.
    std::string storedKey() {
        auto item = keychain.items.find({claudeKeychainService, claudeKeychainAccount});
        return item == keychain.items.end() ? std::string() : item->second;
    }

    FakeClaudeServer fake;
    test::MemoryUserDefaults defaults;
    test::MemoryKeychain keychain;
    test::ManualClock clock;
    test::WaitingMainQueue queue;
    std::unique_ptr<ClaudeAccount> account;
};

// ---- the key ----

TEST_F(ClaudeAccountTest, AKeyIsTrimmedCheckedAndKeptInTheKeyring) {
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {std::string(1024, 'k'), std::string(1024, 'k')},
        {std::string(1025, 'k'), std::nullopt},
        {"  sk-ant-abc\n", "sk-ant-abc"},
        {"sk-ant abc", std::nullopt},
        {"sk-ant\u00a0abc", std::nullopt},
        {"     ", std::nullopt},
    };
    for (const auto& c : cases) {
        keychain.items.clear();
        make();
        if (c.stored) fake.queueModels(FakeClaudeServer::modelsPage({"claude-haiku-test"}));
        account->connect(c.typed);
        EXPECT_EQ(account->connected.get(), c.stored.has_value()) << c.typed;
        if (c.stored) {
            EXPECT_EQ(storedKey(), *c.stored);
            EXPECT_EQ(account->error.get(), std::nullopt);
            waitForCatalogue();
        } else {
            EXPECT_TRUE(keychain.items.empty());
            EXPECT_EQ(account->error.get(), "enter a valid Claude API key.");
        }
    }
}

TEST_F(ClaudeAccountTest, TheStoredKeyConnectsANewAccountAndDisconnectingRemovesIt) {
    keychain.save(claudeKeychainService, claudeKeychainAccount, "sk-stored");
    make();
    EXPECT_TRUE(account->connected.get());
    EXPECT_TRUE(fake.requests().empty());  // no request until asked
    account->disconnect();
    EXPECT_FALSE(account->connected.get());
    EXPECT_TRUE(keychain.items.empty());
    account->disconnect();  // no item: still fine
    EXPECT_EQ(account->error.get(), std::nullopt);

    keychain.save(claudeKeychainService, claudeKeychainAccount, std::string("\xff\xfe", 2));
    make();
    EXPECT_FALSE(account->connected.get());
    EXPECT_EQ(account->error.get(), std::nullopt);
}

TEST_F(ClaudeAccountTest, KeyringFailuresSayWhatCouldntBeDoneAndChangeNothing) {
    keychain.failing = true;
    make();
    EXPECT_EQ(account->error.get(), "mirl couldn’t read the Claude API key from the login keyring.");
    account->connect("sk-new");
    EXPECT_FALSE(account->connected.get());
    EXPECT_EQ(account->error.get(), "mirl couldn’t save the Claude API key in the login keyring.");

    keychain.failing = false;
    connected();
    keychain.failing = true;
    account->disconnect();
    EXPECT_TRUE(account->connected.get());
    EXPECT_EQ(account->error.get(), "mirl couldn’t remove the Claude API key from the login keyring.");
}

TEST_F(ClaudeAccountTest, WithoutPersistenceTheKeyringIsNeverTouched) {
    keychain.failing = true;
    make(false);
    EXPECT_EQ(account->error.get(), std::nullopt);
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-haiku-test"}));
    account->connect("sk-ant-test");
    EXPECT_TRUE(account->connected.get());
    waitForCatalogue();
    account->disconnect();
    EXPECT_FALSE(account->connected.get());
    EXPECT_EQ(account->error.get(), std::nullopt);
}

TEST(ClaudeOriginTest, OnlyHttpsOrLoopbackHttpIsSpokenTo) {
    struct Case {
        std::optional<std::string> setting;
        const char* origin;
    };
    const Case cases[] = {
        {std::nullopt, "https://api.anthropic.com"},
        {"https://claude.proxy.example", "https://claude.proxy.example"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        // The key would cross the network in the clear.
        {"http://api.example.com", "https://api.anthropic.com"},
        {"ftp://127.0.0.1", "https://api.anthropic.com"},
        {"https://user:pw@api.example.com", "https://api.anthropic.com"},
        {"not an address", "https://api.anthropic.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(claudeAPIOrigin(c.setting).absoluteString(), Url::parse(c.origin)->absoluteString())
            << c.setting.value_or("-");
}

// ---- the models ----

TEST_F(ClaudeAccountTest, TheCatalogueFollowsPagesByTheirLastID) {
    make();
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-opus-1"}, true, "page-1"));
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-2"}, true, "page-1"));  // repeats: stop
    account->connect("sk-ant-test");
    waitForCatalogue();
    auto pages = fake.requests("/v1/models");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].query, (std::map<std::string, std::string>{{"limit", "100"}}));
    EXPECT_EQ(pages[1].query, (std::map<std::string, std::string>{{"limit", "100"}, {"after_id", "page-1"}}));
    EXPECT_EQ(pages[0].apiKey, "sk-ant-test");
    EXPECT_EQ(pages[0].version, "2023-06-01");
    ASSERT_EQ(account->models->size(), 2u);
    EXPECT_EQ(account->selectedModelID.get(), "claude-sonnet-2");
    EXPECT_EQ(defaults.string(claudeModelKey), "claude-sonnet-2");
    // Kept for the next launch, whose menu names the choice before its list arrives.
    for (const auto& model : account->models.get())
        EXPECT_EQ(rememberedChatModelName(defaults, AIProvider::claude, model.id), model.name) << model.id;
}

TEST_F(ClaudeAccountTest, TheFifthPageIsNeverFollowed) {
    make();
    for (int page = 1; page <= 6; ++page)
        fake.queueModels(FakeClaudeServer::modelsPage({"claude-" + std::to_string(page)}, true,
                                                      "p" + std::to_string(page)));
    account->connect("sk-ant-test");
    waitForCatalogue();
    EXPECT_EQ(fake.requests("/v1/models").size(), 5u);
    EXPECT_EQ(account->models->size(), 5u);
}

TEST_F(ClaudeAccountTest, TheDefaultModelPrefersHaikuThenSonnetAndKeepsAListedChoice) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> listed;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"claude-opus-4", {"claude-sonnet-4", "claude-opus-4", "claude-haiku-4"}, "claude-opus-4"},
        {"gone", {"claude-sonnet-4", "claude-opus-4", "claude-haiku-4"}, "claude-haiku-4"},
        {std::nullopt, {"claude-opus-4", "claude-sonnet-4"}, "claude-sonnet-4"},
        {std::nullopt, {"claude-opus-4", "claude-x"}, "claude-opus-4"},
        // Case matters.
        {std::nullopt, {"claude-opus-4", "claude-HAIKU"}, "claude-opus-4"},
        {"kept", {}, "kept"},
    };
    for (const auto& c : cases) {
        if (c.stored)
            defaults.setString(claudeModelKey, *c.stored);
        else
            defaults.remove(claudeModelKey);
        connected(c.listed);
        EXPECT_EQ(account->selectedModelID.get(), c.chosen);
        EXPECT_EQ(defaults.string(claudeModelKey), c.chosen);
    }
    EXPECT_EQ(account->error.get(), "no Claude models are available for this key.");
    EXPECT_EQ(account->selectedModelName(), "Claude");
}

TEST_F(ClaudeAccountTest, ARejectedKeyStaysConnectedWithTheServersReason) {
    make();
    fake.queueModels(refusedWith(401));
    account->connect("sk-ant-wrong");
    waitForCatalogue();
    EXPECT_TRUE(account->connected.get());
    EXPECT_TRUE(account->models->empty());
    EXPECT_EQ(account->error.get(),
              "Claude couldn’t authorize this API key. check the connection in intelligence settings.");
}

TEST_F(ClaudeAccountTest, ALateCatalogueAfterDisconnectingChangesNothing) {
    make();
    FakeClaudeReply held = FakeClaudeServer::modelsPage({"claude-haiku-test"});
    held.holdOpen = true;
    held.contentType = "application/json";
    fake.queueModels(held);
    account->connect("sk-ant-test");
    ASSERT_TRUE(queue.runUntil([&] { return !fake.requests("/v1/models").empty(); }));
    account->disconnect();
    fake.release();
    EXPECT_FALSE(account->checkingModels.get());
    while (queue.pending()) queue.runNext();
    EXPECT_TRUE(account->models->empty());
    EXPECT_EQ(account->error.get(), std::nullopt);
}

TEST_F(ClaudeAccountTest, AnAnswerUsesOnlyAListedModel) {
    connected({"claude-haiku-test", "claude-sonnet-test"});
    auto model = [&](std::optional<std::string> id) {
        std::string answer;
        account->availableModel(id, [&](ChatReply<ChatModel> reply) {
            answer = reply.succeeded() ? reply.value().id : failureText(reply.error());
        });
        return answer;
    };
    EXPECT_EQ(model(std::nullopt), "claude-haiku-test");
    EXPECT_EQ(model("claude-sonnet-test"), "claude-sonnet-test");
    EXPECT_EQ(model("claude-unlisted"), "choose an available Claude model in intelligence settings.");
    account->disconnect();
    EXPECT_EQ(model(std::nullopt), "connect Claude with an API key in intelligence settings.");
}

TEST_F(ClaudeAccountTest, AnAnswerWaitsForTheFirstCatalogue) {
    keychain.save(claudeKeychainService, claudeKeychainAccount, "sk-stored");
    make();
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-haiku-test"}));
    std::optional<std::string> answer;
    account->availableModel(std::nullopt, [&](ChatReply<ChatModel> reply) {
        answer = reply.succeeded() ? reply.value().id : failureText(reply.error());
    });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, "claude-haiku-test");
}

// ---- answers ----

TEST_F(ClaudeAccountTest, AStreamedAnswerPublishesTheWholeTextSoFar) {
    connected();
    fake.queueMessages(streamed(test::claudeTextStream({"Tides ", "follow ", "the moon."})));
    auto outcome = ask("why are there tides?");
    EXPECT_EQ(failureText(outcome->error), "");
    ASSERT_FALSE(outcome->texts.empty());
    // The clock stands still: the first text at once, then the whole text when the response ends.
    EXPECT_EQ(outcome->texts.front(), "Tides ");
    EXPECT_EQ(outcome->texts.back(), "Tides follow the moon.");
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].apiKey, "sk-ant-test");
    EXPECT_EQ(requests[0].version, "2023-06-01");
    EXPECT_EQ(requests[0].accept, "text/event-stream");
    EXPECT_EQ(requests[0].json["model"], JsonValue("claude-haiku-test"));
    EXPECT_EQ(requests[0].json["messages"],
              JsonValue::array({JsonValue::object({{"role", "user"}, {"content", "why are there tides?"}})}));
    EXPECT_EQ(requests[0].json["tools"].size(), 2u);
}

TEST_F(ClaudeAccountTest, AToolRoundSendsTheCallsAndTheirResultsBack) {
    connected();
    fake.queueMessages(streamed(test::claudeToolStream(
        "Let me look.", {{"search_web", JsonValue::object({{"query", "rust 1.80 release"}})}})));
    fake.queueMessages(streamed(test::claudeTextStream({"Rust 1.80 shipped in July [1]."})));
    auto outcome = ask("when did rust 1.80 ship?");
    EXPECT_EQ(failureText(outcome->error), "");
    EXPECT_EQ(outcome->tools,
              (std::vector<std::pair<std::string, std::string>>{{"search_web", "rust 1.80 release"}}));
    EXPECT_EQ(outcome->texts.back(), "Let me look.\n\nRust 1.80 shipped in July [1].");

    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 2u);
    const JsonValue& messages = requests[1].json["messages"];
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], requests[0].json["messages"][0]);
    EXPECT_EQ(messages[1]["role"], JsonValue("assistant"));
    const JsonValue& blocks = messages[1]["content"];
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], JsonValue::object({{"type", "text"}, {"text", "Let me look."}}));
    EXPECT_EQ(blocks[1]["type"], JsonValue("tool_use"));
    EXPECT_EQ(blocks[1]["input"], JsonValue::object({{"query", "rust 1.80 release"}}));
    EXPECT_EQ(messages[2],
              JsonValue::object({{"role", "user"},
                                 {"content", JsonValue::array({JsonValue::object(
                                                 {{"type", "tool_result"},
                                                  {"tool_use_id", blocks[1]["id"]},
                                                  {"content", "result of rust 1.80 release"}})})}}));
}

TEST_F(ClaudeAccountTest, RefusedAndBrokenResponsesGiveTheirTexts) {
    connected();
    struct Case {
        const char* name;
        FakeClaudeReply reply;
        std::string text;
    };
    FakeClaudeReply redirect = refusedWith(307, "text/html");
    redirect.headers["Location"] = "https://elsewhere.example/v1/messages";
    std::vector<std::string> cut = test::claudeTextStream({"half"});
    cut.pop_back();  // no message_stop
    cut.push_back(test::sse(JsonValue::object(
        {{"type", "message_delta"}, {"delta", JsonValue::object({{"stop_reason", "end_turn"}})}})));
    std::vector<std::string> limit = test::claudeTextStream({"long"}, "max_tokens");
    const Case cases[] = {
        {"401", refusedWith(401),
         "Claude couldn’t authorize this API key. check the connection in intelligence settings."},
        {"429", refusedWith(429),
         "Claude’s API limit was reached. check your Anthropic usage or try again later."},
        {"overloaded", refusedWith(529), "Claude is temporarily unavailable. try again."},
        {"a redirect is the answer", redirect, "Claude is temporarily unavailable. try again."},
        {"a JSON body", refusedWith(200), answerInterrupted},
        {"a cut stream", streamed(cut), "the Claude answer was interrupted. try again."},
        {"the response limit", streamed(limit), "Claude reached the response limit. try a shorter question."},
        {"an error event", streamed({test::sse(JsonValue::object({{"type", "error"}}))}),
         "Claude couldn’t finish this answer. try again."},
        {"broken JSON", streamed({"data: {oops\n\n"}), "Claude couldn’t finish this request. try again."},
        {"nothing said", streamed(test::claudeTextStream({})), answerInterrupted},
    };
    for (const auto& c : cases) {
        fake.queueMessages(c.reply);
        auto outcome = ask();
        EXPECT_EQ(failureText(outcome->error), c.text) << c.name;
    }
    EXPECT_EQ(fake.requests("/v1/messages").size(), std::size(cases));  // the redirect wasn't followed
}

TEST_F(ClaudeAccountTest, StoppingMidStreamClosesTheConnection) {
    connected();
    FakeClaudeReply held = streamed(test::claudeTextStream({"still going"}));
    held.pieces.resize(3);  // start, the text block's start and its text
    held.holdOpen = true;
    fake.queueMessages(held);
    ClaudeAnswerRequest request;
    request.messages = {ChatMessage{"user", JsonValue("go on")}};
    request.modelID = "claude-haiku-test";
    auto outcome = start(std::move(request));
    ASSERT_TRUE(queue.runUntil([&] { return !outcome->texts.empty(); }));
    EXPECT_EQ(outcome->texts.back(), "still going");
    outcome->cancel();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(failureText(outcome->error), "cancelled");
    // The fake notices the closed socket on its own thread.
    ASSERT_TRUE(queue.runUntil([&] {
        if (fake.clientLeft()) return true;
        queue.post([] {});
        return false;
    }));
}

TEST_F(ClaudeAccountTest, ToolCallsAreCheckedOneAfterAnother) {
    connected();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, JsonValue>> calls;
        std::size_t runs;
        std::string text;
    };
    auto query = [](std::string text) { return JsonValue::object({{"query", std::move(text)}}); };
    auto four = std::vector<std::pair<std::string, JsonValue>>(4, {"search_web", query("q")});
    auto five = std::vector<std::pair<std::string, JsonValue>>(5, {"search_web", query("q")});
    const Case cases[] = {
        {"four run", four, 4, ""},
        {"five fail before any runs", five, 0, answerInterrupted},
        {"a blank url", {{"fetch_page", JsonValue::object({{"url", "   "}})}}, 0, answerInterrupted},
        {"a query for fetch_page", {{"fetch_page", query("q")}}, 0, answerInterrupted},
        {"another tool", {{"open_app", query("q")}}, 0, answerInterrupted},
        {"2,000 bytes", {{"search_web", query(std::string(2000, 'q'))}}, 1, ""},
        {"2,001 bytes", {{"search_web", query(std::string(2001, 'q'))}}, 0, answerInterrupted},
        {"the second of two is bad",
         {{"search_web", query("q")}, {"search_web", query("")}},
         1,
         answerInterrupted},
    };
    for (const auto& c : cases) {
        fake.queueMessages(streamed(test::claudeToolStream("", c.calls)));
        if (c.text.empty()) fake.queueMessages(streamed(test::claudeTextStream({"done"})));
        auto outcome = ask();
        EXPECT_EQ(outcome->tools.size(), c.runs) << c.name;
        EXPECT_EQ(failureText(outcome->error), c.text) << c.name;
        if (c.text.empty()) {
            EXPECT_EQ(outcome->texts.back(), "done") << c.name;
        }
    }
}

TEST_F(ClaudeAccountTest, ARepeatedCallIDFailsAfterTheFirstRan) {
    connected();
    std::vector<std::string> pieces =
        test::claudeToolStream("", {{"search_web", JsonValue::object({{"query", "a"}})},
                                    {"search_web", JsonValue::object({{"query", "b"}})}});
    for (auto& piece : pieces) {
        auto at = piece.find("toolu_1");
        if (at != std::string::npos) piece.replace(at, 7, "toolu_0");
    }
    fake.queueMessages(streamed(pieces));
    auto outcome = ask();
    EXPECT_EQ(outcome->tools.size(), 1u);
    EXPECT_EQ(failureText(outcome->error), answerInterrupted);
}

TEST_F(ClaudeAccountTest, TheFifthRequestOffersNoToolsAndMayNotCallOne) {
    connected();
    auto call =
        std::vector<std::pair<std::string, JsonValue>>{{"search_web", JsonValue::object({{"query", "q"}})}};
    for (int i = 0; i < 5; ++i) fake.queueMessages(streamed(test::claudeToolStream("", call)));
    auto outcome = ask();
    EXPECT_EQ(failureText(outcome->error), answerInterrupted);
    EXPECT_EQ(outcome->tools.size(), 4u);
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(requests[i].json.contains("tools")) << i;
    EXPECT_FALSE(requests[4].json.contains("tools"));
    EXPECT_EQ(requests[4].json["messages"].size(), 9u);
    EXPECT_EQ(requests[4].json["system"], requests[0].json["system"]);
}

TEST_F(ClaudeAccountTest, ASummaryThatCallsAToolFails) {
    connected();
    fake.queueMessages(
        streamed(test::claudeToolStream("", {{"search_web", JsonValue::object({{"query", "q"}})}})));
    ClaudeAnswerRequest request;
    request.messages = {ChatMessage{"user", JsonValue("page text")}};
    request.modelID = "claude-haiku-test";
    request.isSummary = true;
    auto outcome = start(std::move(request), false);
    ASSERT_TRUE(queue.runUntil([&] { return outcome->done; }));
    EXPECT_EQ(failureText(outcome->error), answerInterrupted);
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].json.contains("tools"));
}

TEST_F(ClaudeAccountTest, ADeniedToolGoesBackAsItsResult) {
    connected();
    fake.queueMessages(
        streamed(test::claudeToolStream("", {{"search_web", JsonValue::object({{"query", "q"}})}})));
    fake.queueMessages(streamed(test::claudeTextStream({"without searching"})));
    ClaudeAnswerRequest request;
    request.messages = {ChatMessage{"user", JsonValue("q")}};
    request.modelID = "claude-haiku-test";
    request.toolCallback = [](const std::string&, const std::string&,
                              ChatCompletion<std::string> done) -> ChatCancel {
        done(ChatReply<std::string>::success("the user denied this search."));
        return {};
    };
    auto outcome = start(std::move(request));
    ASSERT_TRUE(queue.runUntil([&] { return outcome->done; }));
    EXPECT_EQ(failureText(outcome->error), "");
    // A response with only tool calls adds no separator.
    EXPECT_EQ(outcome->texts.back(), "without searching");
    auto second = fake.requests("/v1/messages").at(1);
    EXPECT_EQ(second.json["messages"][2]["content"][0]["content"], JsonValue("the user denied this search."));
}

TEST_F(ClaudeAccountTest, AnAnswerWithoutAKeySendsNothing) {
    make();
    auto outcome = ask();
    EXPECT_EQ(failureText(outcome->error), "connect Claude with an API key in intelligence settings.");
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace mirl
