#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ai/ChatSession.h"

using namespace mirl;

namespace {

// A provider scripted by the test: each answer waits until the test applies its results.
struct ScriptedAnswers {
    std::vector<ChatAnswerStart> starts;
    int cancels = 0;

    ChatAnswerRunner runner() {
        return [this](ChatSession&, const ChatAnswerStart& start) -> std::function<void()> {
            starts.push_back(start);
            return [this] { ++cancels; };
        };
    }
    // Ends the latest answer with `text`, as the provider's task does: only while it is current.
    void complete(ChatSession& session, const std::string& text) {
        const auto& start = starts.back();
        if (session.isCurrent(start.generation))
            session.updateTurn(start.turn.id, [&](ChatTurn& turn) {
                turn.text = text;
                turn.complete = true;
                turn.phase = AnswerPhase::complete;
            });
        session.finishAnswer(start.generation);
    }
    void fail(ChatSession& session, const std::string& error) {
        const auto& start = starts.back();
        if (session.isCurrent(start.generation))
            session.updateTurn(start.turn.id, [&](ChatTurn& turn) { turn.error = error; });
        session.finishAnswer(start.generation);
    }
};

class ChatSessionTest : public ::testing::Test {
protected:
    ChatSessionTest() : session(settings(), answers.runner()) {}

    ChatSessionSettings settings() {
        ChatSessionSettings s;
        s.providerReady = [this](AIProvider provider, const std::optional<std::string>&) {
            return ready && provider != AIProvider::onDevice;
        };
        s.enabled = [this] { return enabled; };
        s.currentAccountID = [] { return std::optional<std::string>("acct-1"); };
        s.currentModelAcceptsImages = [this] { return imagesAccepted; };
        return s;
    }
    // Asks a question and lets it finish.
    Uuid ask(const std::string& question) {
        session.draft = question;
        session.send();
        answers.complete(session, "answer to " + question);
        return session.turns.get().back().id;
    }
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const auto& turn : session.turns.get()) out.push_back(turn.query);
        return out;
    }

    bool ready = true;
    bool enabled = true;
    bool imagesAccepted = true;
    ScriptedAnswers answers;
    ChatSession session;
};

}  // namespace

TEST_F(ChatSessionTest, QuestionsFormALineAndEditsBecomeVersions) {
    EXPECT_TRUE(session.turns.get().empty());
    EXPECT_EQ(session.versionPosition(Uuid::make()), (std::pair<std::size_t, std::size_t>{0, 1}));
    ask("one");
    Uuid second = ask("two");
    ask("three");
    EXPECT_EQ(queries(), (std::vector<std::string>{"one", "two", "three"}));

    session.submitEdit(second, "  two, better \n");
    answers.complete(session, "better answer");
    EXPECT_EQ(queries(), (std::vector<std::string>{"one", "two, better"}));
    Uuid edited = session.turns.get().back().id;
    EXPECT_EQ(session.versionPosition(edited), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(session.turns.get().back().accountID, "acct-1") << "the edit keeps the edited turn's account";

    session.selectVersion(edited, -1);
    EXPECT_EQ(queries(), (std::vector<std::string>{"one", "two", "three"})) << "the older path comes back";
    session.selectVersion(second, -1);
    EXPECT_EQ(queries().size(), 3u) << "an offset past the versions changes nothing";
    session.selectVersion(second, +1);
    EXPECT_EQ(queries(), (std::vector<std::string>{"one", "two, better"}));

    // A question sent now continues the visible path.
    session.selectVersion(edited, -1);
    ask("four");
    EXPECT_EQ(queries(), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(ChatSessionTest, EditsThatCantBeMadeChangeNothing) {
    ask("one");
    Uuid second = ask("two");
    session.submitEdit(second, "x");
    answers.complete(session, "x");
    Uuid hidden = second;  // now another version is shown
    auto before = session.nodes().size();
    session.submitEdit(hidden, "hidden edit");
    session.submitEdit(session.turns.get().back().id, "   ");
    std::string euro;
    for (int i = 0; i < 2667; ++i) euro += "€";  // 8001 bytes
    session.submitEdit(session.turns.get().back().id, euro);
    EXPECT_EQ(session.nodes().size(), before);

    session.draft = "running";
    session.send();
    ASSERT_TRUE(session.searching.get());
    session.submitEdit(session.turns.get().front().id, "while running");
    session.selectVersion(session.turns.get()[1].id, -1);
    EXPECT_EQ(session.nodes().size(), before + 1);
    EXPECT_EQ(queries().back(), "running");
}

TEST_F(ChatSessionTest, SendingChecksTheQuestionAndItsAttachments) {
    std::string euro;
    for (int i = 0; i < 2667; ++i) euro += "€";  // 8001 bytes
    struct Case {
        const char* what;
        std::string draft;
        ChatSendOptions options;
        bool sent;
    };
    auto document = [](std::size_t characters, std::int64_t bytes = 100) {
        return ChatDocumentAttachment{Uuid::make(), "d.txt", std::string(characters, 'd'), bytes};
    };
    auto image = [](std::optional<std::int64_t> source, std::size_t jpeg = 10) {
        return ChatImageAttachment{Uuid::make(), "i.jpg", Bytes{std::string(jpeg, 'j')}, source};
    };
    auto pages = [](std::size_t count) { return std::vector<TabChatContext>(count); };
    const Case cases[] = {
        {"spaces only", "   \n ", {}, false},
        {"8001 bytes", euro, {}, false},
        {"8000 bytes", std::string(8000, 'a'), {}, true},
        {"six pages", "q", {.attachedPages = pages(6)}, false},
        {"five pages and four documents",
         "q",
         {.attachedPages = pages(5), .documents = {document(10), document(10), document(10), document(10)}},
         true},
        {"three images and two documents",
         "q",
         {.images = {image(1), image(1), image(1)}, .documents = {document(1), document(1)}},
         false},
        {"a document of 40,000 characters", "q", {.documents = {document(40'000)}}, true},
        {"a document of 40,001 characters", "q", {.documents = {document(40'001)}}, false},
        {"two documents of 40,000", "q", {.documents = {document(40'000), document(40'000)}}, true},
        {"three documents of 40,000", "q", {.documents = {document(40'000), document(40'000), document(40'000)}}, false},
        {"21,000,000 bytes of sources",
         "q",
         {.images = {image(15'000'000)}, .documents = {document(1, 6'000'000)}},
         false},
        {"a document file of 10,000,001 bytes", "q", {.documents = {document(1, 10'000'001)}}, false},
    };
    for (const auto& c : cases) {
        session.startNewChat();
        session.draft = c.draft;
        session.send(c.options);
        EXPECT_EQ(session.turns.get().size(), c.sent ? 1u : 0u) << c.what;
        EXPECT_EQ(session.draft.get().empty(), c.sent) << c.what << ": a refused question stays in the composer";
        if (c.sent) answers.complete(session, "ok");
    }

    // Images need a model that takes them.
    imagesAccepted = false;
    session.startNewChat();
    session.draft = "look";
    session.send({.images = {image(std::nullopt)}});
    EXPECT_TRUE(session.turns.get().empty());

    // Nothing is sent while another answer runs, nor when the provider can't answer.
    imagesAccepted = true;
    session.draft = "first";
    session.send();
    session.draft = "second";
    session.send();
    EXPECT_EQ(queries(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(session.draft.get(), "second");
    answers.complete(session, "done");
    ready = false;
    session.send();
    EXPECT_EQ(queries().size(), 1u);
}

TEST_F(ChatSessionTest, ASentTurnCarriesItsChoicesAndTheEarlierTurns) {
    Uuid first = ask("one");
    session.draft = "two";
    session.send({.documents = {}, .isSummary = true});
    ASSERT_EQ(answers.starts.size(), 2u);
    const auto& start = answers.starts.back();
    EXPECT_EQ(start.turn.provider, AIProvider::chatgpt) << "automatic means ChatGPT here";
    EXPECT_EQ(start.turn.accountID, "acct-1");
    EXPECT_EQ(start.turn.isSummary, true);
    EXPECT_FALSE(start.turn.documents) << "no documents are stored as none";
    EXPECT_FALSE(start.turn.reasoningEffort) << "a summary has no reasoning effort";
    ASSERT_EQ(start.earlierTurns.size(), 1u);
    EXPECT_EQ(start.earlierTurns[0].id, first);
    EXPECT_TRUE(session.searching.get());
    EXPECT_EQ(session.activeTurnID.get(), start.turn.id);
    EXPECT_EQ(session.activeAccountID, "acct-1");
}

TEST_F(ChatSessionTest, StoppingMarksTheRunningTurnAndDropsItsLateResults) {
    session.draft = "slow";
    session.send();
    auto generation = answers.starts.back().generation;
    session.stop(ChatSession::stoppedMessage);
    EXPECT_EQ(answers.cancels, 1);
    EXPECT_FALSE(session.searching.get());
    EXPECT_EQ(session.turns.get().back().error, "answer stopped. this answer is unfinished.");
    EXPECT_FALSE(session.isCurrent(generation));

    // Retried, the turn keeps its id and place; the first attempt's late result never lands.
    Uuid id = session.turns.get().back().id;
    ASSERT_TRUE(session.canRetry(id));
    auto stale = answers.starts.back();
    session.retry(id);
    EXPECT_EQ(session.turns.get().size(), 1u);
    EXPECT_EQ(session.turns.get().back().id, id);
    EXPECT_FALSE(session.turns.get().back().error);
    session.updateTurn(stale.turn.id, [](ChatTurn&) {});
    if (session.isCurrent(stale.generation)) FAIL() << "an old generation is current";
    session.finishAnswer(stale.generation);
    EXPECT_TRUE(session.searching.get()) << "the old answer's end doesn't end the new one";
    answers.complete(session, "fine");
    EXPECT_FALSE(session.searching.get());
    EXPECT_TRUE(session.turns.get().back().complete);

    // A stop after the answer finished leaves the turn as it is; a finished turn can't be retried.
    session.stop(ChatSession::stoppedMessage);
    EXPECT_FALSE(session.turns.get().back().error);
    EXPECT_FALSE(session.canRetry(id));
}

TEST_F(ChatSessionTest, ANewChatStopsTheAnswerFirstAndStartsEmpty) {
    Uuid archive = session.archiveID.get();
    session.providerOverride = AIProvider::claude;
    session.modelOverride = "claude-x";
    session.draft = "running";
    session.send();
    ChatTurn running = session.turns.get().back();
    std::vector<std::string> errorsSeen;
    auto connection = session.turns.changed().connect([&] {
        for (const auto& turn : session.turns.get())
            if (turn.error) errorsSeen.push_back(*turn.error);
    });
    session.startNewChat();
    connection.disconnect();
    EXPECT_EQ(errorsSeen, (std::vector<std::string>{"answer stopped. this answer is unfinished."}));
    EXPECT_TRUE(session.turns.get().empty());
    EXPECT_TRUE(session.nodes().empty());
    EXPECT_NE(session.archiveID.get(), archive);
    EXPECT_FALSE(session.providerOverride.get());
    EXPECT_FALSE(session.modelOverride);
    EXPECT_FALSE(session.searching.get());
}

TEST_F(ChatSessionTest, ARestoredChatIsOneLineWithItsUnfinishedAnswerInterrupted) {
    ChatTurn done(Uuid::make(), "done");
    done.complete = true;
    done.captureTarget = TabChatTarget{Uuid::make(), Uuid::make(), Uuid::make(), "https://a.test/"};
    ChatTurn failed(Uuid::make(), "failed");
    failed.error = "couldn’t reach ChatGPT. check your connection and try again.";
    ChatTurn unfinished(Uuid::make(), "unfinished");
    session.restore({done, failed, unfinished});
    ASSERT_EQ(queries(), (std::vector<std::string>{"done", "failed", "unfinished"}));
    EXPECT_FALSE(session.turns.get()[0].error);
    EXPECT_EQ(session.turns.get()[1].error, failed.error);
    EXPECT_EQ(session.turns.get()[2].error, "this answer was interrupted.");
    for (const auto& turn : session.turns.get()) EXPECT_FALSE(turn.captureTarget);
    for (const auto& turn : session.turns.get())
        EXPECT_EQ(session.versionPosition(turn.id), (std::pair<std::size_t, std::size_t>{0, 1}));
}

TEST_F(ChatSessionTest, AChatThatRepeatsATurnIdRestoresEveryTurnWithoutHanging) {
    ChatTurn a(Uuid::make(), "a");
    a.complete = true;
    ChatTurn b = a;
    b.query = "b";
    ChatTurn c = a;
    c.query = "c";
    session.restore({a, b, c});
    EXPECT_EQ(queries(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(session.nodes().size(), 3u);
}

TEST_F(ChatSessionTest, AnUpdateOfAHiddenVersionShowsWhenItIsSelected) {
    ask("one");
    Uuid two = ask("two");
    session.submitEdit(two, "two again");
    answers.complete(session, "again");
    session.updateTurn(two, [](ChatTurn& turn) { turn.text = "changed while hidden"; });
    EXPECT_NE(session.turns.get().back().text, "changed while hidden");
    session.selectVersion(session.turns.get().back().id, -1);
    EXPECT_EQ(session.turns.get().back().text, "changed while hidden");
}

TEST_F(ChatSessionTest, ChoicesFollowTheAnswerThenTheOverridesThenTheOwner) {
    EXPECT_EQ(session.currentProvider(), AIProvider::chatgpt);
    ChatSessionSettings s = settings();
    s.selectedProvider = [] { return std::optional<AIProvider>(AIProvider::chatgpt); };
    s.selectedModelID = [] { return std::optional<std::string>("gpt-5"); };
    session.setSettings(s);
    EXPECT_EQ(session.chosenModelID(), "gpt-5");
    session.providerOverride = AIProvider::claude;
    EXPECT_EQ(session.currentProvider(), AIProvider::claude);
    EXPECT_FALSE(session.chosenModelID()) << "one provider's model is never another's";
    session.modelOverride = "claude-opus";
    EXPECT_EQ(session.chosenModelID(), "claude-opus");

    session.draft = "q";
    session.send();
    EXPECT_EQ(answers.starts.back().turn.provider, AIProvider::claude);
    EXPECT_FALSE(answers.starts.back().turn.accountID) << "only ChatGPT turns name an account";
    session.clearOverrides();
    EXPECT_EQ(session.providerOverride.get(), AIProvider::claude) << "overrides stay while answering";
    session.providerOverride = AIProvider::chatgpt;
    EXPECT_EQ(session.currentProvider(), AIProvider::claude) << "the running answer's provider";
    answers.complete(session, "a");
    session.clearOverrides();
    EXPECT_EQ(session.currentProvider(), AIProvider::chatgpt);
    EXPECT_FALSE(session.modelOverride);
}

TEST_F(ChatSessionTest, AQuestionStartedForAProviderThatIsntReadyWaitsInTheComposer) {
    ready = false;
    session.startQuestion("  why? \n", AIProvider::claude);
    EXPECT_EQ(session.draft.get(), "why?");
    EXPECT_EQ(session.providerOverride.get(), AIProvider::claude);
    EXPECT_TRUE(session.turns.get().empty());
    ready = true;
    session.startQuestion("now", std::nullopt);
    EXPECT_EQ(queries(), (std::vector<std::string>{"now"}));
    EXPECT_TRUE(session.draft.get().empty());
}

namespace {

// What an approval answered, once it did.
struct Answers {
    std::vector<bool> values;
    std::function<void(bool)> take() {
        return [this](bool value) { values.push_back(value); };
    }
};

}  // namespace

TEST_F(ChatSessionTest, ToolApprovalsRememberAllowAllForTheChatAndDenyForTheAnswer) {
    int beeps = 0;
    ChatSessionSettings s = settings();
    s.alertSound = [&beeps] { ++beeps; };
    session.setSettings(s);
    session.draft = "q";
    session.send();
    Uuid turn = session.turns.get().back().id;
    Answers answered;

    session.approveTool("search_web", "cats", turn, answered.take());
    ASSERT_TRUE(session.toolRequest.get());
    EXPECT_EQ(session.toolRequest.get()->value, "cats");
    EXPECT_EQ(session.turns.get().back().phase, AnswerPhase::awaitingPermission);
    EXPECT_EQ(beeps, 1);
    Uuid first = session.toolRequest.get()->id;
    session.decideTool(PageReadDecision::allow, first);
    session.decideTool(PageReadDecision::allow, first);  // a second press does nothing
    EXPECT_EQ(answered.values, (std::vector<bool>{true}));
    EXPECT_FALSE(session.toolRequest.get());

    // Allowed once: asked again. Denied: refused without a card for the rest of the answer.
    session.approveTool("search_web", "dogs", turn, answered.take());
    ASSERT_TRUE(session.toolRequest.get());
    session.decideTool(PageReadDecision::deny, session.toolRequest.get()->id);
    session.approveTool("search_web", "birds", turn, answered.take());
    EXPECT_FALSE(session.toolRequest.get());
    EXPECT_EQ(answered.values, (std::vector<bool>{true, false, false}));

    // All of the chat for pages: later fetches and page reads need no card, in later answers too.
    session.approveTool("fetch_page", "https://a.test/", turn, answered.take());
    session.decideTool(PageReadDecision::allowAll, session.toolRequest.get()->id);
    EXPECT_TRUE(session.allowsAllPageReads.get());
    answers.complete(session, "done");
    session.draft = "next";
    session.send();
    Uuid next = session.turns.get().back().id;
    session.approveTool("fetch_page", "https://b.test/", next, answered.take());
    session.approvePageRead({}, answered.take());
    session.approveTool("search_web", "birds", next, answered.take());
    EXPECT_TRUE(session.toolRequest.get()) << "the denial lasted one answer";
    EXPECT_EQ(answered.values, (std::vector<bool>{true, false, false, true, true, true}));

    // A decision for an older card does nothing; a new chat forgets every choice.
    session.decideTool(PageReadDecision::allow, first);
    EXPECT_TRUE(session.toolRequest.get());
    session.startNewChat();
    EXPECT_EQ(answered.values.back(), false) << "the stop answered the waiting card";
    EXPECT_FALSE(session.toolRequest.get());
    EXPECT_TRUE(session.allowedTools.empty());
    EXPECT_FALSE(session.allowsAllPageReads.get());
}

TEST_F(ChatSessionTest, ADeniedPageReadRefusesTheModelsFetchesForTheAnswerOnly) {
    session.draft = "q";
    session.send();
    Uuid turn = session.turns.get().back().id;
    Answers answered;
    session.approvePageRead({{"https://a.test/", "A", "snippet", false}}, answered.take());
    ASSERT_TRUE(session.pageReadRequest.get());
    EXPECT_EQ(session.pageReadRequest.get()->sources.size(), 1u);
    session.decidePageRead(PageReadDecision::deny, session.pageReadRequest.get()->id);
    session.approveTool("fetch_page", "https://a.test/", turn, answered.take());
    EXPECT_FALSE(session.toolRequest.get());
    session.approvePageRead({}, answered.take());
    EXPECT_TRUE(session.pageReadRequest.get()) << "the program's own page reads ask again";
    EXPECT_EQ(answered.values, (std::vector<bool>{false, false}));
    session.stop(ChatSession::stoppedMessage);
    EXPECT_EQ(answered.values, (std::vector<bool>{false, false, false}));
}

TEST_F(ChatSessionTest, StoppingWhileACardWaitsRemovesItAndMarksOnlyTheStop) {
    session.draft = "q";
    session.send();
    Uuid turn = session.turns.get().back().id;
    Answers answered;
    session.approveTool("search_web", "x", turn, answered.take());
    session.approvePageRead({}, answered.take());
    session.stop(ChatSession::stoppedMessage);
    EXPECT_EQ(answered.values, (std::vector<bool>{false, false}));
    EXPECT_FALSE(session.toolRequest.get());
    EXPECT_FALSE(session.pageReadRequest.get());
    EXPECT_EQ(session.turns.get().back().error, "answer stopped. this answer is unfinished.");
    EXPECT_FALSE(session.turns.get().back().captureStatus);
}

TEST_F(ChatSessionTest, ScreenshotsAreOfferedBeforeTheyAreShared) {
    TabChatTarget target{Uuid::make(), Uuid::make(), Uuid::make(), "https://a.test/"};
    std::function<void(const ChatCaptureOutcome&)> taking;
    ChatSessionSettings s = settings();
    s.capturePage = [&taking](const TabChatTarget&, std::function<void(const ChatCaptureOutcome&)> done) {
        taking = std::move(done);
    };
    session.setSettings(s);
    session.draft = "what do you see?";
    session.send();
    Uuid turn = session.turns.get().back().id;
    Uuid generation = session.generation();
    std::vector<ChatCaptureAnswer> results;
    auto ask = [&] {
        session.requestCapture(target, "to see the chart", turn, generation,
                               [&results](const ChatCaptureAnswer& answer) { results.push_back(answer); });
    };
    auto shot = [&](TabChatTarget of, std::size_t bytes) {
        return ChatCaptureOutcome{TabChatCapture{Uuid::make(), of, "A", Date{}, Bytes{std::string(bytes, 'j')}, 8, 6},
                                  false};
    };
    auto status = [&] { return session.turns.get().back().captureStatus.value_or(""); };

    ask();
    EXPECT_EQ(session.turns.get().back().phase, AnswerPhase::reading);
    taking(shot(target, 100));
    ASSERT_TRUE(session.pageCaptureRequest.get());
    EXPECT_EQ(session.pageCaptureRequest.get()->reason, "to see the chart");
    session.decideCapture(PageReadDecision::deny, session.pageCaptureRequest.get()->id);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].capture);
    EXPECT_FALSE(results[0].cancelled);
    EXPECT_EQ(status(), "screenshot declined · continuing from text");

    ask();
    taking(shot(target, 100));
    ASSERT_TRUE(session.pageCaptureRequest.get()) << "a denial doesn't stop the next request";
    session.decideCapture(PageReadDecision::allowAll, session.pageCaptureRequest.get()->id);
    EXPECT_TRUE(results.back().capture);
    ask();
    taking(shot(target, 100));
    EXPECT_FALSE(session.pageCaptureRequest.get()) << "allowed for the chat: shared at once";
    EXPECT_TRUE(results.back().capture);
    EXPECT_EQ(status(), "shared screenshot · visible viewport");
    EXPECT_EQ(session.turns.get().back().phase, AnswerPhase::writing);

    // Another page, a screenshot over 2,000,000 bytes or a failed one.
    TabChatTarget elsewhere = target;
    elsewhere.url = "https://a.test/other";
    ask();
    taking(shot(elsewhere, 100));
    EXPECT_TRUE(results.back().cancelled);
    ask();
    taking(shot(target, 2'000'001));
    EXPECT_TRUE(results.back().cancelled);
    ask();
    taking(ChatCaptureOutcome{});
    EXPECT_FALSE(results.back().cancelled);
    EXPECT_EQ(status(), "screenshot unavailable · continuing from text");

    // A stop while the card waits ends the request as cancelled.
    session.allowsAllCaptures = false;
    ask();
    taking(shot(target, 10));
    ASSERT_TRUE(session.pageCaptureRequest.get());
    session.stop(ChatSession::stoppedMessage);
    EXPECT_TRUE(results.back().cancelled);
    EXPECT_FALSE(session.pageCaptureRequest.get());
}
