#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ai/ChatLinks.h"
#include "core/ai/LiveAnswerProgress.h"
#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatComposer.h"
#include "core/ai/SideChatState.h"
#include "core/base/CancellationToken.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// The tab, window and application a side chat sees, played by the test. Page reads wait until
// the test answers them.
struct TabStandIn {
    bool alive = true;
    bool window = true;
    bool webPage = true;
    std::optional<std::string> url = std::string("https://example.com/a");
    Uuid navigation = Uuid::make();
    Uuid profile = Uuid::make();
    bool privateProfile = false;
    BrowserPreferences preferences;
    SideChatAccess access{[] {}};
    std::optional<std::string> archiveFailure;
    std::vector<std::pair<Uuid, std::size_t>> archived;  // saved chat id, turn count
    int sessionSaves = 0;
    std::vector<Uuid> liveTabs;
    struct Read {
        std::optional<Uuid> tabID;
        std::optional<std::string> selection;
        std::optional<std::string> question;
        SideChatTab::PageRead done;
    };
    std::vector<Read> reads;
    std::optional<std::string> selectedText;
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};

    // Answers the oldest waiting read with a page of `text`.
    void answerRead(const std::string& text) {
        Read read = std::move(reads.front());
        reads.erase(reads.begin());
        TabChatContext context;
        context.id = Uuid::make();
        context.tabID = read.tabID.value_or(Uuid());
        context.text = text;
        context.selection = read.selection;
        read.done(ChatReply<TabChatContext>::success(context));
    }
    void failRead(std::exception_ptr error) {
        Read read = std::move(reads.front());
        reads.erase(reads.begin());
        read.done(ChatReply<TabChatContext>::failure(std::move(error)));
    }
};

class StandInLink final : public SideChatTab {
public:
    explicit StandInLink(TabStandIn& tab) : tab_(tab) {}
    bool alive() const override { return tab_.alive; }
    bool hasWindow() const override { return tab_.window; }
    bool showsWebPage() const override { return tab_.webPage; }
    std::optional<std::string> url() const override { return tab_.url; }
    Uuid navigationID() const override { return tab_.navigation; }
    Uuid profileID() const override { return tab_.profile; }
    bool privateProfile() const override { return tab_.privateProfile; }
    std::optional<TabChatTarget> captureTarget() const override {
        if (!tab_.webPage || !tab_.url) return std::nullopt;
        return TabChatTarget{Uuid(), tab_.profile, tab_.navigation, *tab_.url};
    }
    const BrowserPreferences* preferences() const override {
        return tab_.window ? &tab_.preferences : nullptr;
    }
    void setPreferences(BrowserPreferences preferences) override {
        tab_.preferences = std::move(preferences);
    }
    SideChatAccess* access() override { return &tab_.access; }
    bool archive(const Uuid& id, const Uuid&, const std::vector<ChatTurn>& turns,
                 std::function<void(std::exception_ptr)> done) override {
        // As the saved chats answer: the end through `done`, a failure as its reason.
        if (tab_.archiveFailure) {
            done(std::make_exception_ptr(std::runtime_error(*tab_.archiveFailure)));
            return true;
        }
        if (!turns.empty()) tab_.archived.emplace_back(id, turns.size());
        done(nullptr);
        return true;
    }
    void scheduleSave() override { ++tab_.sessionSaves; }
    MainQueue& mainQueue() override { return tab_.queue; }
    std::vector<Uuid> attachedTabs(const std::vector<Uuid>& ids) const override {
        std::vector<Uuid> kept;
        for (const auto& id : tab_.liveTabs)
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) kept.push_back(id);
        return kept;
    }
    void readPage(const std::optional<Uuid>& tabID, const std::optional<std::string>& selection,
                  const std::optional<std::string>& question, PageRead done) override {
        tab_.reads.push_back({tabID, selection, question, std::move(done)});
    }
    void readSelection(std::function<void(std::optional<std::string>)> done) override {
        done(tab_.selectedText);
    }

private:
    TabStandIn& tab_;
};

// Answers that the test ends by hand.
struct HeldAnswers {
    std::vector<ChatAnswerStart> starts;
    ChatAnswerRunner runner() {
        return [this](ChatSession&, const ChatAnswerStart& start) -> std::function<void()> {
            starts.push_back(start);
            return [] {};
        };
    }
    void complete(ChatSession& session) {
        const auto& start = starts.back();
        session.updateTurn(start.turn.id, [](ChatTurn& turn) {
            turn.text = "done";
            turn.complete = true;
        });
        session.finishAnswer(start.generation);
    }
};

class SideChatTest : public ::testing::Test {
public:
    SideChatTest() { make(); }

    void make() {
        ChatSessionSettings settings;
        settings.selectedProvider = [this] { return tab.preferences.aiProvider; };
        settings.providerReady = [this](AIProvider, const std::optional<std::string>&) { return ready; };
        settings.enabled = [this] { return tab.alive && tab.window; };
        settings.currentAccountID = [this] { return account; };
        settings.currentModelAcceptsImages = [this] { return imagesAccepted; };
        chat =
            std::make_unique<SideChatState>(std::make_unique<StandInLink>(tab), settings, answers.runner());
    }
    // Sends a question with the page and answers the read.
    void ask(const std::string& question) {
        chat->session.draft = question;
        chat->submit(true);
        tab.answerRead("the page about " + question);
    }

    TabStandIn tab;
    HeldAnswers answers;
    bool ready = true;
    bool imagesAccepted = false;
    std::optional<std::string> account = std::string("acct-1");
    std::unique_ptr<SideChatState> chat;
};

}  // namespace

TEST(SideChatRules, ConsentIsNeededForPageMaterialSentOffThisComputer) {
    struct Case {
        SideChatConsentFacts facts;
        bool needed;
    };
    auto withPage = [](AIProvider provider, bool allowed, std::optional<AIProvider> permitted) {
        SideChatConsentFacts facts;
        facts.includePage = true;
        facts.provider = provider;
        facts.cloudSharingAllowed = allowed;
        facts.permittedCloudProvider = permitted;
        return facts;
    };
    SideChatConsentFacts plain;
    SideChatConsentFacts earlier;
    earlier.hasEarlierAttachments = true;
    SideChatConsentFacts image;
    image.hasImages = true;
    image.provider = AIProvider::claude;
    SideChatConsentFacts summary;
    summary.summaryPending = true;
    SideChatConsentFacts onDevice = withPage(AIProvider::onDevice, false, std::nullopt);
    onDevice.hasImages = onDevice.attachesTabs = onDevice.hasDocuments = true;
    const std::vector<Case> cases = {
        {plain, false},
        {earlier, true},
        {image, true},
        {summary, true},
        {onDevice, false},
        {withPage(AIProvider::privateCloud, false, std::nullopt), true},
        {withPage(AIProvider::chatgpt, true, AIProvider::chatgpt), false},
        {withPage(AIProvider::claude, true, AIProvider::chatgpt), true},
        {withPage(AIProvider::chatgpt, true, std::nullopt), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(needsCloudConsent(cases[i].facts), cases[i].needed) << i;
}

TEST(SideChatRules, SendingNeedsAQuestionWithinEightThousandBytes) {
    struct Case {
        std::string draft;
        bool summaryPending;
        bool hasImages;
        bool modelAcceptsImages;
        bool sendable;
    };
    const std::string eightThousand(8000, 'a');
    // 2,667 three-byte characters are 8,001 bytes.
    std::string multiByte;
    for (int i = 0; i < 2667; ++i) multiByte += "\u20ac";
    const std::vector<Case> cases = {
        {"a question", false, false, false, true},
        {eightThousand, false, false, false, true},
        {eightThousand + "b", false, false, false, false},
        {multiByte, false, false, false, false},
        {" \n\t ", false, false, false, false},
        {" \n\t ", true, false, false, true},
        {"look", false, true, false, false},
        {"look", false, true, true, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SideChatSendFacts facts;
        facts.providerReady = true;
        facts.draft = cases[i].draft;
        facts.summaryPending = cases[i].summaryPending;
        facts.hasImages = cases[i].hasImages;
        facts.modelAcceptsImages = cases[i].modelAcceptsImages;
        EXPECT_EQ(canSendSideChat(facts), cases[i].sendable) << i;
    }
    SideChatSendFacts refused;
    refused.providerReady = true;
    refused.draft = "a question";
    refused.busy = true;
    EXPECT_FALSE(canSendSideChat(refused));
    refused.busy = false;
    refused.needsConsent = true;
    refused.summaryPending = true;
    EXPECT_FALSE(canSendSideChat(refused));
}

TEST_F(SideChatTest, APageIsIncludedOnlyOnAWebPageWithAnAddress) {
    EXPECT_TRUE(chat->includePage.get());
    tab.webPage = false;
    make();
    EXPECT_FALSE(chat->includePage.get());
    tab.webPage = true;
    tab.url.reset();
    make();
    EXPECT_FALSE(chat->includePage.get());
}

TEST_F(SideChatTest, TenChangesWithinTheDelayMakeOneSaveAfterTheLast) {
    chat->setCloudSharingAllowed(true);
    ask("first");
    for (int i = 0; i < 10; ++i) {
        chat->session.updateTurn(answers.starts.back().turn.id, [&](ChatTurn& turn) { turn.text += "x"; });
        tab.queue.advance(std::chrono::milliseconds(60));
    }
    EXPECT_TRUE(tab.archived.empty());
    tab.queue.advance(std::chrono::milliseconds(539));
    EXPECT_TRUE(tab.archived.empty());
    tab.queue.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(tab.archived.size(), 1u);
    EXPECT_EQ(tab.archived[0].first, chat->savedChatID.get());
    EXPECT_EQ(tab.sessionSaves, 1);
}

TEST_F(SideChatTest, SavingKeepsPrivateChatsAndLostWindowsOutAndSaysWhatFailed) {
    chat->setCloudSharingAllowed(true);
    // Nothing to save counts as saved, even without a window.
    tab.window = false;
    EXPECT_TRUE(chat->saveChat());
    tab.window = true;
    ask("first");
    tab.privateProfile = true;
    EXPECT_TRUE(chat->saveChat());
    EXPECT_TRUE(tab.archived.empty());
    EXPECT_FALSE(chat->error.get());
    tab.privateProfile = false;
    tab.window = false;
    EXPECT_FALSE(chat->saveChat());
    tab.window = true;
    // The saved chats answer at the end of their write: the failure comes then.
    tab.archiveFailure = "the disk is full.";
    std::optional<bool> kept;
    EXPECT_TRUE(chat->saveChat([&](bool saved) { kept = saved; }));
    EXPECT_EQ(kept, false);
    const std::string failure =
        "chat couldn\u2019t be saved. your conversation is still here. the disk is full.";
    EXPECT_EQ(chat->error.get(), failure);
    EXPECT_EQ(chat->session.turns->size(), 1u);
    // Retiring a chat that can't be kept keeps it and says why; once kept, it starts over.
    std::string said;
    chat->retire([&](const std::string& reason) { said = reason; });
    EXPECT_EQ(said, failure);
    EXPECT_EQ(chat->session.turns->size(), 1u);
    tab.archiveFailure.reset();
    chat->retire();
    EXPECT_TRUE(chat->session.turns->empty());
    ASSERT_FALSE(tab.archived.empty());
    EXPECT_EQ(tab.archived.back().second, 1u);
}

TEST_F(SideChatTest, ADisconnectOfTheChatsProviderAbandonsItsWorkAndAReconnectClearsOnlyItsOwnText) {
    tab.preferences.aiProvider = AIProvider::claude;
    chat->setCloudSharingAllowed(true);
    chat->providerDisconnected(AIProvider::chatgpt);
    EXPECT_FALSE(chat->error.get());
    EXPECT_TRUE(chat->cloudSharingAllowed());

    chat->session.draft = "question";
    chat->submit(true);
    EXPECT_TRUE(chat->capturing.get());
    chat->providerDisconnected(AIProvider::claude);
    EXPECT_EQ(chat->error.get(),
              std::string("Claude disconnected. reconnect in intelligence settings to send again."));
    EXPECT_FALSE(chat->capturing.get());
    EXPECT_FALSE(chat->cloudSharingAllowed());
    EXPECT_FALSE(chat->permittedCloudProvider());
    // The read that was running comes back too late to send anything.
    tab.answerRead("page");
    EXPECT_TRUE(answers.starts.empty());

    chat->providerReconnected(AIProvider::claude);
    EXPECT_FALSE(chat->error.get());
    chat->providerDisconnected(AIProvider::claude);
    chat->error = std::string("something else");
    chat->providerReconnected(AIProvider::claude);
    EXPECT_EQ(chat->error.get(), std::string("something else"));
}

TEST_F(SideChatTest, ANewChatAsksForConsentAgainUnderANewSavedChat) {
    chat->setCloudSharingAllowed(true);
    EXPECT_EQ(chat->permittedCloudProvider(), AIProvider::chatgpt);
    EXPECT_FALSE(chat->needsCloudConsent());
    Uuid before = chat->savedChatID.get();
    chat->images = std::vector<ChatImageAttachment>{{Uuid::make(), "a.jpg", Bytes{"x"}, 1}};
    chat->startNewChat();
    EXPECT_NE(chat->savedChatID.get(), before);
    EXPECT_TRUE(chat->needsCloudConsent());
    EXPECT_TRUE(chat->images->empty());
    EXPECT_TRUE(chat->includePage.get());

    Uuid generation = chat->generation;
    chat->stop();
    EXPECT_NE(chat->generation, generation);
}

TEST_F(SideChatTest, ConsentForOneProviderIsMissingAfterSwitchingToAnother) {
    chat->setCloudSharingAllowed(true);
    EXPECT_FALSE(chat->needsCloudConsent());
    chat->selectProvider(AIProvider::claude);
    EXPECT_EQ(tab.preferences.aiProvider, AIProvider::claude);
    EXPECT_EQ(chat->session.currentProvider(), AIProvider::claude);
    EXPECT_TRUE(chat->needsCloudConsent());
    EXPECT_EQ(tab.sessionSaves, 1);
}

TEST_F(SideChatTest, AnEarlierPageNeedsConsentForAPlainQuestion) {
    chat->setCloudSharingAllowed(true);
    ask("first");
    answers.complete(chat->session);
    chat->includePage = false;
    EXPECT_FALSE(chat->needsCloudConsent());
    chat->setCloudSharingAllowed(false);
    EXPECT_TRUE(chat->needsCloudConsent());
}

TEST_F(SideChatTest, AQuestionGoesWithThePageItWasAskedOnAndItsSelection) {
    chat->captureSelection();
    tab.selectedText = "picked words";
    chat->captureSelection();
    EXPECT_EQ(chat->selection.get(), std::string("picked words"));
    chat->setCloudSharingAllowed(true);
    chat->session.draft = "what is this?";
    ASSERT_TRUE(chat->canSend());
    chat->submit(true);
    EXPECT_FALSE(chat->canSend());
    ASSERT_EQ(tab.reads.size(), 1u);
    EXPECT_EQ(tab.reads[0].selection, std::string("picked words"));
    EXPECT_EQ(tab.reads[0].question, std::string("what is this?"));
    tab.answerRead("page text");
    ASSERT_EQ(answers.starts.size(), 1u);
    const ChatTurn& turn = answers.starts[0].turn;
    EXPECT_EQ(turn.query, "what is this?");
    ASSERT_TRUE(turn.context);
    EXPECT_EQ(turn.context->text, "page text");
    EXPECT_TRUE(turn.captureTarget);
    EXPECT_EQ(chat->preview.get(), turn.context);
    EXPECT_FALSE(chat->capturing.get());
    EXPECT_EQ(chat->session.draft.get(), "");
}

TEST_F(SideChatTest, ASelectionOfAnEarlierPageIsNotSent) {
    tab.selectedText = "old words";
    chat->captureSelection();
    tab.navigation = Uuid::make();
    chat->setCloudSharingAllowed(true);
    chat->session.draft = "question";
    chat->submit(true);
    ASSERT_EQ(tab.reads.size(), 1u);
    EXPECT_FALSE(tab.reads[0].selection);
    chat->pageChanged();
    EXPECT_FALSE(chat->selection.get());
    EXPECT_FALSE(chat->selectionNavigation);
    EXPECT_FALSE(chat->selectionURL);
}

TEST_F(SideChatTest, ChangingTheChatWhileThePageIsReadSendsNothingAndKeepsTheQuestion) {
    struct Change {
        const char* name;
        std::function<void(SideChatTest&)> apply;
    };
    const std::vector<Change> changes = {
        {"model", [](SideChatTest& t) { t.chat->session.modelOverride = "other-model"; }},
        {"account", [](SideChatTest& t) { t.account = "acct-2"; }},
        {"provider", [](SideChatTest& t) { t.chat->session.providerOverride = AIProvider::claude; }},
        {"page", [](SideChatTest& t) { t.chat->includePage = false; }},
        {"consent", [](SideChatTest& t) { t.chat->setCloudSharingAllowed(false); }},
        {"AI off", [](SideChatTest& t) { t.tab.preferences.aiFeaturesEnabled = false; }},
    };
    for (const auto& change : changes) {
        make();
        account = "acct-1";
        chat->setCloudSharingAllowed(true);
        chat->session.draft = "keep me";
        chat->submit(true);
        change.apply(*this);
        tab.answerRead("page");
        EXPECT_EQ(chat->error.get(), std::string(SideChatState::settingsChangedMessage)) << change.name;
        EXPECT_TRUE(answers.starts.empty()) << change.name;
        EXPECT_EQ(chat->session.draft.get(), "keep me") << change.name;
        EXPECT_FALSE(chat->capturing.get()) << change.name;
        tab.preferences.aiFeaturesEnabled.reset();
    }
}

TEST_F(SideChatTest, AClosedTabOrAStoppedChatEndsTheReadWithoutAText) {
    chat->setCloudSharingAllowed(true);
    chat->session.draft = "question";
    chat->submit(true);
    tab.alive = false;
    tab.answerRead("page");
    EXPECT_TRUE(answers.starts.empty());
    EXPECT_FALSE(chat->error.get());

    tab.alive = true;
    chat->submit(true);
    chat->stop();
    tab.failRead(std::make_exception_ptr(ChatGPTFailure::message("couldn’t read")));
    EXPECT_FALSE(chat->error.get());
    EXPECT_FALSE(chat->capturing.get());

    chat->submit(true);
    tab.failRead(std::make_exception_ptr(ChatGPTFailure::message("this page can’t be read.")));
    EXPECT_EQ(chat->error.get(), std::string("this page can’t be read."));
    EXPECT_EQ(chat->session.draft.get(), "question");
}

TEST_F(SideChatTest, AttachedTabsAreReadInOrderAndStayAttached) {
    Uuid first = Uuid::make(), second = Uuid::make(), gone = Uuid::make();
    tab.liveTabs = {first, second};
    chat->attachedTabIDs = std::vector<Uuid>{second, gone, first};
    chat->includePage = false;
    chat->setCloudSharingAllowed(true);
    chat->session.draft = "compare";
    chat->submit(true);
    ASSERT_EQ(tab.reads.size(), 1u);
    EXPECT_EQ(tab.reads[0].tabID, first);
    tab.answerRead("one");
    ASSERT_EQ(tab.reads.size(), 1u);
    EXPECT_EQ(tab.reads[0].tabID, second);
    tab.answerRead("two");
    ASSERT_EQ(answers.starts.size(), 1u);
    const ChatTurn& turn = answers.starts[0].turn;
    EXPECT_FALSE(turn.context);
    ASSERT_EQ(turn.attachedPages.size(), 2u);
    EXPECT_EQ(turn.attachedPages[1].text, "two");
    EXPECT_EQ(chat->attachedTabIDs->size(), 3u);
}

TEST_F(SideChatTest, AQuestionTheSessionRefusesKeepsItsAttachments) {
    chat->setCloudSharingAllowed(true);
    imagesAccepted = true;
    chat->images = std::vector<ChatImageAttachment>{{Uuid::make(), "a.jpg", Bytes{"x"}, 1}};
    chat->session.draft = "look";
    chat->submit(true);
    // An answer that started while the page was read (a retry) makes the session refuse.
    chat->session.searching = true;
    tab.answerRead("page");
    EXPECT_TRUE(answers.starts.empty());
    EXPECT_EQ(chat->images->size(), 1u);
    EXPECT_EQ(chat->session.draft.get(), "look");
    EXPECT_EQ(chat->error.get(), std::string(SideChatState::notSentMessage));
}

TEST_F(SideChatTest, ASummaryStartsANewChatWaitsForConsentAndGivesTheDraftBack) {
    chat->setCloudSharingAllowed(true);
    ask("first");
    answers.complete(chat->session);
    Uuid earlier = chat->savedChatID.get();
    chat->session.draft = "half typed";
    chat->requestSummary();
    EXPECT_EQ(tab.archived.back().first, earlier);
    EXPECT_NE(chat->savedChatID.get(), earlier);
    EXPECT_TRUE(chat->session.turns->empty());
    EXPECT_TRUE(chat->summaryPending.get());
    EXPECT_TRUE(chat->needsCloudConsent());
    EXPECT_TRUE(tab.reads.empty());
    EXPECT_EQ(chat->session.modelOverride, std::string("mirl-default-zadu"));

    chat->allowCloudSharing();
    ASSERT_EQ(tab.reads.size(), 1u);
    EXPECT_FALSE(tab.reads[0].question);
    EXPECT_FALSE(tab.reads[0].selection);
    tab.answerRead("the page");
    ASSERT_EQ(answers.starts.size(), 2u);
    EXPECT_EQ(answers.starts[1].turn.query, "summarize this page");
    EXPECT_TRUE(answers.starts[1].turn.isSummary);
    EXPECT_FALSE(chat->summaryPending.get());
    EXPECT_EQ(chat->session.draft.get(), "half typed");
}

TEST_F(SideChatTest, ASummaryOfABuiltInPageOrAFailedSaveDoesNothing) {
    tab.webPage = false;
    chat->requestSummary();
    EXPECT_FALSE(chat->summaryPending.get());
    tab.webPage = true;
    chat->setCloudSharingAllowed(true);
    ask("first");
    tab.archiveFailure = "no room.";
    chat->requestSummary();
    EXPECT_FALSE(chat->summaryPending.get());
    EXPECT_EQ(chat->session.turns->size(), 1u);
}

TEST_F(SideChatTest, ALockedSideChatSendsNothing) {
    tab.preferences.requireSideChatPassword = true;
    chat->setCloudSharingAllowed(true);
    chat->session.draft = "question";
    chat->submit(true);
    EXPECT_TRUE(tab.reads.empty());
    tab.access.unlocked = true;
    chat->submit(true);
    EXPECT_EQ(tab.reads.size(), 1u);
}

TEST_F(SideChatTest, FileImportsTakeFourFilesAndAStopDropsThemSilently) {
    std::vector<std::function<void()>> pending;
    std::vector<std::shared_ptr<const CancellationToken>> cancels;
    SideChatState::FileLoad load = [&](std::vector<std::string> urls, std::vector<ChatImageAttachment> images,
                                       std::vector<ChatDocumentAttachment> documents, bool, auto done,
                                       std::shared_ptr<const CancellationToken> cancel) {
        cancels.push_back(cancel);
        pending.push_back([urls, images, documents, done]() mutable {
            for (const auto& url : urls) documents.push_back({Uuid::make(), url, "text", 4});
            done(ChatReply<std::pair<std::vector<ChatImageAttachment>,
                                     std::vector<ChatDocumentAttachment>>>::success({images, documents}));
        });
    };
    EXPECT_TRUE(
        chat->addDroppedFiles({"file:///1", "file:///2", "file:///3", "file:///4", "file:///5"}, load));
    EXPECT_EQ(chat->error.get(), std::string("attach up to 4 files."));
    EXPECT_TRUE(pending.empty());

    EXPECT_TRUE(chat->addDroppedFiles({"file:///1", "file:///2"}, load));
    EXPECT_FALSE(chat->error.get());
    EXPECT_TRUE(chat->importingFiles.get());
    EXPECT_FALSE(chat->addDroppedFiles({"file:///3"}, load));
    chat->session.draft = "question";
    EXPECT_FALSE(chat->canSend());
    pending[0]();
    EXPECT_EQ(chat->documents->size(), 2u);
    EXPECT_FALSE(chat->importingFiles.get());

    chat->importFiles({"file:///3"}, load);
    EXPECT_FALSE(cancels[1]->isCancelled());
    chat->stop();
    // The reading stops at its next file or page; what it still delivers is dropped.
    EXPECT_TRUE(cancels[1]->isCancelled());
    pending[1]();
    EXPECT_EQ(chat->documents->size(), 2u);
    EXPECT_FALSE(chat->error.get());
}

TEST_F(SideChatTest, OpeningASavedChatKeepsItsIdAndLeavesThePageOut) {
    Uuid saved = Uuid::make();
    ChatTurn turn(Uuid::make(), "old question");
    turn.text = "old answer";
    turn.complete = true;
    chat->openSavedChat(saved, {turn});
    EXPECT_EQ(chat->savedChatID.get(), saved);
    EXPECT_EQ(chat->session.turns->size(), 1u);
    EXPECT_FALSE(chat->includePage.get());
}

TEST(SideChatLinks, CitationsShowTheirPageAndOnlyPublicPagesOpen) {
    const std::string id = "0E5C7D3A-1B2C-4D5E-8F90-123456789ABC";
    EXPECT_EQ(chatContextID("mirl://chat-context/" + id), Uuid::fromString(id));
    struct Case {
        std::string address;
        SideChatLinkAction action;
    };
    const std::vector<Case> cases = {
        {"mirl://chat-context/" + id, SideChatLinkAction::contextPreview},
        {"mirl://chat-context/not-an-id", SideChatLinkAction::ignore},
        {"mirl://settings/" + id, SideChatLinkAction::ignore},
        {"https://chatgpt.com/settings/usage", SideChatLinkAction::openExternally},
        {"https://example.com/a?b", SideChatLinkAction::openTab},
        {"https://user:pass@example.com/", SideChatLinkAction::ignore},
        {"javascript:alert(1)", SideChatLinkAction::ignore},
        {"file:///etc/passwd", SideChatLinkAction::ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(sideChatLinkAction(c.address), c.action) << c.address;
}

TEST(SideChatComposerRules, AttachmentRowsNameThePageTabsFilesAndImagesInOrder) {
    struct DetailCase {
        std::optional<std::string> host;
        bool selection;
        const char* detail;
    };
    const DetailCase details[] = {
        {std::string("www.example.com"), false, "attached tab \u00b7 example.com"},
        {std::string("wwwexample.com"), false, "attached tab \u00b7 wwwexample.com"},
        {std::string("www.www.example.com"), true, "selected text \u00b7 www.example.com"},
        {std::string(""), false, "attached tab"},
        {std::nullopt, true, "selected text"},
    };
    for (const auto& c : details)
        EXPECT_EQ(sideChatAttachmentDetail(c.host, c.selection), c.detail) << c.host.value_or("none");

    SideChatAttachmentFacts facts;
    facts.includePage = true;
    facts.selection = true;
    facts.page = {Uuid::make(), "Otters", std::string("www.otters.example")};
    facts.tabs = {{Uuid::make(), "Beavers", std::nullopt}};
    facts.documents = {{Uuid::make(), "notes.txt", "text", 2048}};
    facts.images = {{Uuid::make(), "otter.jpg", {}, std::nullopt}};
    auto items = sideChatAttachmentItems(facts);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, SideChatAttachmentItem::Kind::selection);
    EXPECT_EQ(items[0].icon, MirlIcon::quote);
    EXPECT_EQ(items[0].detail, "selected text \u00b7 otters.example");
    EXPECT_EQ(items[0].removeLabel, "remove selection");
    EXPECT_EQ(items[0].removeHelp, std::string("use the page instead of the selection"));
    EXPECT_EQ(items[1].kind, SideChatAttachmentItem::Kind::tab);
    EXPECT_EQ(items[1].detail, "attached tab");
    EXPECT_EQ(items[1].removeLabel, "remove Beavers");
    EXPECT_FALSE(items[1].removeHelp);
    EXPECT_FALSE(items[1].previews);
    EXPECT_EQ(items[2].detail, "file \u00b7 2.0\u00a0kB");
    EXPECT_TRUE(items[2].previews);
    EXPECT_EQ(items[3].detail, "image");
    EXPECT_EQ(items[3].removeLabel, "remove otter.jpg");

    facts.selection = false;
    items = sideChatAttachmentItems(facts);
    EXPECT_EQ(items[0].kind, SideChatAttachmentItem::Kind::page);
    EXPECT_EQ(items[0].icon, MirlIcon::document);
    EXPECT_EQ(items[0].removeLabel, "remove attached page");
    EXPECT_EQ(items[0].removeHelp, std::string("remove page"));
    facts.includePage = false;
    facts.tabs.clear();
    EXPECT_EQ(sideChatAttachmentItems(facts).front().kind, SideChatAttachmentItem::Kind::document);
}

TEST(SideChatComposerRules, TheContextMenuFollowsItsLimitsAndTheChatsPermissions) {
    struct Case {
        SideChatContextMenuFacts facts;
        const char* toggle;
        bool toggleEnabled, attachTab, attachFiles, pageReadReset, captureReset;
    };
    const Case cases[] = {
        {{true, true, false, 0, 0, false, false, false}, "include this page", true, true, true, false, false},
        {{true, true, true, 4, 3, false, true, false},
         "include selected text",
         true,
         true,
         true,
         true,
         false},
        {{false, true, false, 5, 4, false, false, true},
         "include this page",
         false,
         false,
         false,
         false,
         true},
        {{true, false, false, 0, 1, true, false, false},
         "include this page",
         false,
         true,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        auto menu = sideChatContextMenu(c.facts);
        EXPECT_EQ(menu.pageToggleTitle, c.toggle);
        EXPECT_EQ(menu.pageToggleEnabled, c.toggleEnabled);
        EXPECT_EQ(menu.attachTabEnabled, c.attachTab) << c.facts.attachedTabs;
        EXPECT_EQ(menu.attachFilesEnabled, c.attachFiles) << c.facts.files;
        EXPECT_EQ(menu.pageReadReset, c.pageReadReset);
        EXPECT_EQ(menu.captureReset, c.captureReset);
    }

    Uuid own = Uuid::make(), library = Uuid::make(), blank = Uuid::make(), attached = Uuid::make(),
         first = Uuid::make(), second = Uuid::make();
    std::vector<SideChatTabCandidate> tabs = {{first, true, true, false},    {own, true, true, true},
                                              {library, false, true, false}, {blank, true, false, false},
                                              {attached, true, true, false}, {second, true, true, false}};
    EXPECT_EQ(sideChatAttachableTabs(tabs, {attached}), (std::vector<Uuid>{first, second}));
}

TEST_F(SideChatTest, TheComposerAttachesFiveTabsAndItsMenusChangeTheSideChatsChoices) {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(attachSideChatTab(*chat, Uuid::make()));
    EXPECT_FALSE(attachSideChatTab(*chat, Uuid::make()));
    EXPECT_EQ(chat->attachedTabIDs->size(), 5u);

    int saves = 0;
    ChatChoiceStore store{[this] { return tab.preferences; },
                          [this](BrowserPreferences p) { tab.preferences = std::move(p); }, [&] { ++saves; }};
    chat->session.hasAccountOverride = true;
    chat->session.accountOverride = std::string("acct-2");
    changeSideChatModel(store, *chat, AIProvider::claude, "claude-sonnet");
    EXPECT_EQ(tab.preferences.aiProvider, AIProvider::claude);
    EXPECT_EQ(tab.preferences.sideChatModelID, std::string("claude-sonnet"));
    EXPECT_EQ(chat->session.providerOverride.get(), AIProvider::claude);
    EXPECT_EQ(chat->session.modelOverride, std::string("claude-sonnet"));
    EXPECT_FALSE(chat->session.hasAccountOverride);
    EXPECT_FALSE(chat->session.accountOverride);
    EXPECT_GE(saves, 1);

    changeSideChatReasoningEffort(store, std::string("high"));
    EXPECT_EQ(tab.preferences.sideChatReasoningEffort, std::string("high"));

    chat->setCloudSharingAllowed(true);
    selectSideChatAutomaticModel(store, *chat);
    EXPECT_FALSE(tab.preferences.aiProvider);
    EXPECT_FALSE(tab.preferences.sideChatModelID);
    EXPECT_FALSE(chat->session.providerOverride.get());
    EXPECT_FALSE(chat->cloudSharingAllowed());
    EXPECT_TRUE(chatProviderAutomatic(chat->session));

    // The resets undo "allow for this chat" only; refusals stay.
    ChatSession& session = chat->session;
    session.allowedTools = {"search_web", "fetch_page"};
    session.deniedTools = {"search_web"};
    session.allowsAllPageReads = true;
    session.allowsAllCaptures = true;
    resetSideChatPageReadPermission(session);
    EXPECT_EQ(session.allowedTools, (std::set<std::string>{"search_web"}));
    EXPECT_FALSE(session.allowsAllPageReads.get());
    session.allowsAllPageReads = true;
    resetSideChatWebPermissions(session);
    EXPECT_TRUE(session.allowedTools.empty());
    EXPECT_FALSE(session.allowsAllPageReads.get());
    EXPECT_TRUE(session.allowsAllCaptures.get());
    resetSideChatScreenshotPermission(session);
    EXPECT_FALSE(session.allowsAllCaptures.get());
    EXPECT_EQ(session.deniedTools, (std::set<std::string>{"search_web"}));

    EXPECT_FALSE(sideChatDraftTooLong(std::string(8000, 'a')));
    EXPECT_TRUE(sideChatDraftTooLong(std::string(8001, 'a')));
    std::string wide;
    for (int i = 0; i < 3000; ++i) wide += "\u20ac";
    EXPECT_TRUE(sideChatDraftTooLong(wide));
}

TEST_F(SideChatTest, FilesAreReadOnTheWorkerAndAStopCancelsTheReading) {
    test::TempDir folder;
    for (const char* name : {"a.txt", "b.md"}) std::ofstream(folder / name) << "notes about otters";
    test::ManualBackgroundQueue background;
    auto load = backgroundFileLoad(background, tab.queue);
    chat->importFiles({"file://" + (folder / "a.txt").string(), "file://" + (folder / "b.md").string()},
                      load);
    EXPECT_TRUE(chat->importingFiles.get());
    // Nothing is read on the main thread.
    tab.queue.runUntilIdle();
    EXPECT_TRUE(chat->documents->empty());
    background.runAll();
    tab.queue.runUntilIdle();
    ASSERT_EQ(chat->documents->size(), 2u);
    EXPECT_EQ(chat->documents.get()[1].name, "b.md");
    EXPECT_FALSE(chat->importingFiles.get());

    // A file that isn't there says so and keeps what was attached.
    chat->importFiles({"file://" + (folder / "missing.txt").string()}, load);
    background.runAll();
    tab.queue.runUntilIdle();
    EXPECT_TRUE(chat->error.get());
    EXPECT_EQ(chat->documents->size(), 2u);

    std::ofstream(folder / "c.txt") << "more";
    chat->importFiles({"file://" + (folder / "c.txt").string()}, load);
    chat->stop();
    background.runAll();
    tab.queue.runUntilIdle();
    EXPECT_EQ(chat->documents->size(), 2u);
    EXPECT_FALSE(chat->error.get());
    EXPECT_FALSE(chat->importingFiles.get());
}

TEST(LiveAnswerProgressRules, TheDotsRunAWaveAndStandStillWithReducedMotion) {
    struct Case {
        int index;
        double seconds;
        bool reduceMotion;
        double opacity, offset;
    };
    const double quarter = 3.14159265358979 / 6;  // 3t = π/2
    const Case cases[] = {
        {0, 0, false, 0.7, 0},           {0, quarter, false, 1.0, -2},
        {0, 3 * quarter, false, 0.4, 2}, {1, quarter + 0.8 / 3, false, 1.0, -2},
        {2, 1234.5, true, 0.7, 0},
    };
    for (const auto& c : cases) {
        auto dot = liveAnswerDot(c.index, c.seconds, c.reduceMotion);
        EXPECT_NEAR(dot.opacity, c.opacity, 1e-9) << c.index << " " << c.seconds;
        EXPECT_NEAR(dot.offsetY, c.offset, 1e-9) << c.index << " " << c.seconds;
    }
}

TEST(LiveAnswerProgressRules, TheChipRowShowsFourTwoOrOneSources) {
    struct Case {
        std::vector<double> widths;
        double offered;
        std::size_t shown;
    };
    const std::vector<double> six = {50, 50, 50, 50, 50, 50};
    const Case cases[] = {
        {{}, 300, 0},  {six, 218, 4}, {six, 217, 2},           {six, 106, 2},
        {six, 105, 1}, {six, 10, 1},  {{80, 90, 100}, 282, 3}, {{80, 90, 100}, 281, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(liveAnswerChipCount(c.widths, c.offered), c.shown) << c.offered;
    EXPECT_EQ(liveAnswerChipLabel({"https://www.otters.example/a", "Otters"}), "www.otters.example");
    EXPECT_EQ(liveAnswerChipLabel({"urn:isbn:123", "A book"}), "A book");
    EXPECT_STREQ(answerPhaseText(AnswerPhase::complete), "answer ready");
}
