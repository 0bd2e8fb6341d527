#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AskPageFixture.h"
#include "RealKeyringArchive.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/ChatSession.h"
#include "core/base/AtomicFile.h"
#include "core/sync/SyncSealing.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatArchiveControls.h"
#include "gui/ai/ChatConnectionRecovery.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/ai/SavedChatHistory.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretKeychain.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/ChildProcesses.h"
#include "support/FakeChatProviders.h"
#include "support/FakeClaudeServer.h"

namespace mirl::test {
namespace {

void clickButton(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

Gtk::Widget* findWidgetNamed(Gtk::Widget& root, const std::string& name) {
    if (root.get_name().raw() == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidgetNamed(*child, name)) return found;
    return nullptr;
}

// The ask page answered by the real Claude client, which speaks to a fake Claude on 127.0.0.1.
class ClaudeAskPageTest : public AskPageTest {
protected:
    ClaudeAskPageTest() = default;
    explicit ClaudeAskPageTest(BrowserApplication::Options options) : AskPageTest(std::move(options)) {}
    void TearDown() override {
        if (session) session->stop(ChatSession::stoppedMessage);
        fake.release();
        AskPageTest::TearDown();
    }
    // Claude connected with a key, its model list read from the fake, and the page's chat on it.
    void connectClaude(ChatGPTSearchView& view) {
        defaults.setString(claudeOriginKey, fake.origin());
        fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-test", "claude-haiku-test"}));
        ClaudeAccount& claude = app.claudeAccount();
        claude.connect("sk-ant-ask");
        ASSERT_TRUE(runMainLoopUntil([&] { return !claude.checkingModels.get(); }, 60));
        session = &view.session();
        ChatSessionSettings settings = session->settings();
        settings.providerReady = [&claude](AIProvider provider, const std::optional<std::string>&) {
            return provider == AIProvider::claude && claude.connected.get();
        };
        session->setSettings(settings);
        session->providerOverride = AIProvider::claude;
        session->setAnswerRunner(chatAnswerRunner({nullptr, &claude, nullptr, &web}));
        session->objectWillChange.emit();
    }
    void ask(ChatGPTSearchView& view, const std::string& question) {
        view.draftEditor().textView().get_buffer()->set_text(question);
        view.submitDraft();
    }
    ChatAnswerRow* lastRow(ChatGPTSearchView& view) {
        return session->turns->empty() ? nullptr : view.row(session->turns.get().back().id);
    }
    // The ask page, its chat answered by Claude.
    ChatGPTSearchView* openClaude() {
        ChatGPTSearchView* view = openAsk();
        if (view) connectClaude(*view);
        return view;
    }
    // The last turn's row once `shown` holds for it, or null.
    ChatAnswerRow* waitForRow(ChatGPTSearchView& view, const std::function<bool(ChatAnswerRow&)>& shown) {
        ChatAnswerRow* row = nullptr;
        runMainLoopUntil(
            [&] {
                row = lastRow(view);
                return row && shown(*row);
            },
            60);
        return row && shown(*row) ? row : nullptr;
    }
    bool waitForCompleteAnswer() {
        return runMainLoopUntil(
            [&] {
                return !session->searching.get() && !session->turns->empty() &&
                       session->turns->back().complete;
            },
            60);
    }
    // The archive's file is the owner's alone, shows none of `hidden` in the clear and opens
    // with `key` into its chats.
    std::vector<SavedChat> sealedChats(const ChatArchive& archive, const std::optional<std::string>& key,
                                       std::initializer_list<const char*> hidden) {
        struct stat info {};
        EXPECT_EQ(::stat(archive.file().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string sealed = readFile(archive.file());
        for (const char* words : hidden) EXPECT_EQ(sealed.find(words), std::string::npos) << words;
        if (!key) {
            ADD_FAILURE() << "no key in the keyring";
            return {};
        }
        EXPECT_EQ(key->size(), 32u);
        auto plain = unsealSyncData(*key, sealed, "");
        if (!plain) {
            ADD_FAILURE() << "the file does not open with the key";
            return {};
        }
        return decodeSavedChats(*plain);
    }

    FakeClaudeServer fake;
    FakeWebTools web;
    ChatSession* session = nullptr;
};

TEST_F(ClaudeAskPageTest, AStreamedClaudeAnswerFillsItsRow) {
    auto* view = openClaude();
    ASSERT_TRUE(view);
    FakeClaudeReply reply;
    reply.pieces = claudeTextStream({"Passkeys replace ", "passwords with key pairs."});
    // The opening, the block's start and its first words; then the fake holds the stream open.
    std::vector<std::string> rest(reply.pieces.begin() + 3, reply.pieces.end());
    reply.pieces.resize(3);
    reply.holdOpen = true;
    fake.queueMessages(reply);
    ask(*view, "how do passkeys work?");
    ChatAnswerRow* row =
        waitForRow(*view, [&](ChatAnswerRow& shown) { return shown.answer().text() == "Passkeys replace "; });
    ASSERT_TRUE(row);
    EXPECT_EQ(view->sendButton().get_tooltip_text(), "stop answer");
    screenshotIfAsked("claude-streaming");

    // A stop closes the stream; the turn says so.
    clickButton(view->sendButton());
    EXPECT_EQ(row->error().get_text(), ChatSession::stoppedMessage);
    ASSERT_TRUE(runMainLoopUntil([&] { return fake.clientLeft(); }, 60));

    fake.queueAnswer({"Passkeys replace ", "passwords with key pairs."});
    ask(*view, "how do passkeys work?");
    row = waitForRow(*view, [&](ChatAnswerRow& shown) {
        return shown.answer().text() == "Passkeys replace passwords with key pairs." &&
               !session->searching.get();
    });
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->errorBox().get_visible());
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].apiKey, "sk-ant-ask");
    EXPECT_EQ(requests[1].version, "2023-06-01");
    EXPECT_EQ(requests[1].json["model"], JsonValue("claude-haiku-test"));
    screenshotIfAsked("claude-answer");
}

// The ask page with a page to open in a tab of its own while an answer streams.
class ClaudeAskPageBesideATabTest : public ClaudeAskPageTest {
protected:
    ClaudeAskPageBesideATabTest() {
        pages_["/tides"] =
            "<html><head><title>Tides</title></head><body><p>The moon pulls the sea.</p></body></html>";
    }
};

TEST_F(ClaudeAskPageBesideATabTest, AStopClosesTheConnectionThoughATabOpenedDuringTheStream) {
    auto* view = openClaude();
    ASSERT_TRUE(view);
    FakeClaudeReply reply;
    reply.pieces = claudeTextStream({"The moon ", "pulls the sea."});
    reply.pieces.resize(3);
    reply.holdOpen = true;
    fake.queueMessages(reply);
    ask(*view, "what makes the tides?");
    ASSERT_TRUE(
        waitForRow(*view, [&](ChatAnswerRow& shown) { return shown.answer().text() == "The moon "; }));

    // A tab opened now starts the engine's processes while the answer's connection is open.
    auto askTab = state().selectedTab();
    ASSERT_TRUE(askTab);
    auto tab = state().openTab(Url::parse(server.url("/tides")), profileID, false, nullptr, true);
    ASSERT_TRUE(waitForPage(*tab, "Tides"));
    const auto children = descendantProcessesNamed("");
    ASSERT_FALSE(children.empty());
    const int claudePort = std::stoi(fake.origin().substr(fake.origin().rfind(':') + 1));
    bool read = false;
    for (pid_t child : children) {
        read = read || !heldSockets(child).empty();
        EXPECT_EQ(sharedSockets(child, {server.port(), claudePort}), std::set<std::string>{}) << child;
    }
    EXPECT_TRUE(read);

    // Stopped, the answer lets go of its connection, and the service sees it close.
    // The ask page is built again for its tab.
    state().selectTab(*askTab);
    ASSERT_TRUE(runMainLoopUntil([&] {
        view = dynamic_cast<ChatGPTSearchView*>(window().rootView().pageArea().libraryPage());
        return view && view->get_mapped() && lastRow(*view);
    }));
    clickButton(view->sendButton());
    EXPECT_EQ(lastRow(*view)->error().get_text(), ChatSession::stoppedMessage);
    EXPECT_TRUE(runMainLoopUntil([&] { return fake.clientLeft(); }, 60));
}

TEST_F(ClaudeAskPageTest, ClaudesWebSearchWaitsForTheUsersApproval) {
    auto* view = openClaude();
    ASSERT_TRUE(view);
    web.results["passkey adoption 2026"] = {
        WebSearchResult{"https://a.example/adoption", "Adoption", "most sites offer passkeys", false}};
    fake.queueWebSearch("Let me check.", "passkey adoption 2026");
    fake.queueAnswer({"Most sites offer them [1]."});
    ask(*view, "how common are passkeys now?");

    ChatToolApprovalView* card = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (card = view->toolApproval()) != nullptr; }, 60));
    EXPECT_TRUE(web.searches.empty());
    EXPECT_EQ(fake.requests("/v1/messages").size(), 1u);
    screenshotIfAsked("claude-approval");
    clickButton(card->actions().button(PageReadDecision::allow));

    ChatAnswerRow* row = waitForRow(*view, [&](ChatAnswerRow&) { return !session->searching.get(); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->error().get_text(), "");
    EXPECT_EQ(web.searches, std::vector<std::string>{"passkey adoption 2026"});
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 2u);
    const JsonValue& result = requests[1].json["messages"].asArray().back()["content"][0];
    EXPECT_EQ(result["type"], JsonValue("tool_result"));
    EXPECT_NE(result["content"].asString().find("a.example"), std::string::npos);
    EXPECT_NE(row->answer().text().raw().find("Most sites offer them"), std::string::npos);
}

TEST_F(ClaudeAskPageTest, ARejectedKeyShowsClaudesText) {
    auto* view = openClaude();
    ASSERT_TRUE(view);
    FakeClaudeReply refused;
    refused.status = 401;
    refused.contentType = "application/json";
    refused.pieces = {R"({"type":"error","error":{"type":"authentication_error"}})"};
    fake.queueMessages(refused);
    ask(*view, "hello?");
    ChatAnswerRow* row =
        waitForRow(*view, [&](ChatAnswerRow& shown) { return shown.errorBox().get_visible(); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->error().get_text(),
              "Claude couldn’t authorize this API key. check the connection in intelligence settings.");
}

TEST_F(ClaudeAskPageTest, AChatWhoseClaudeKeyWentSaysHowToGoOn) {
    auto* view = openClaude();
    ASSERT_TRUE(view);
    auto* recovery =
        dynamic_cast<ChatConnectionRecovery*>(findWidgetNamed(*view, "chat-connection-recovery"));
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->get_visible());  // no turns yet
    fake.queueAnswer({"Hello."});
    ask(*view, "hi");
    ASSERT_TRUE(runMainLoopUntil([&] { return !session->searching.get() && !session->turns->empty(); }, 60));
    EXPECT_FALSE(recovery->get_visible());

    app.claudeAccount().disconnect();
    session->objectWillChange.emit();
    ASSERT_TRUE(runMainLoopUntil([&] { return recovery->get_mapped(); }));
    EXPECT_EQ(recovery->message().get_text(), "reconnect Claude to continue this chat.");
    screenshotIfAsked("claude-recovery");
}

TEST_F(ClaudeAskPageTest, TheProgramsChatAnswersThroughClaudeWhenTheRoutePicksIt) {
    // Nothing set by hand: the page's chat gets its providers and web tools from the program.
    defaults.setString(claudeOriginKey, fake.origin());
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-test", "claude-haiku-test"}));
    ClaudeAccount& claude = app.claudeAccount();
    claude.connect("sk-ant-route");
    ASSERT_TRUE(runMainLoopUntil([&] { return !claude.checkingModels.get(); }, 60));
    app.webTools = &web;
    BrowserPreferences preferences = app.preferences();
    preferences.quickSearchProvider = AIProvider::claude;
    app.setPreferences(preferences);
    auto* view = openAsk();
    ASSERT_TRUE(view);
    session = &view->session();
    EXPECT_EQ(session->currentProvider(), AIProvider::claude);

    web.results["tide times"] = {
        WebSearchResult{"https://tide.example/", "Tides", "high water at noon", false}};
    fake.queueWebSearch("Checking.", "tide times");
    fake.queueAnswer({"High water is at noon [1]."});
    ask(*view, "when is high water?");
    ChatToolApprovalView* card = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (card = view->toolApproval()) != nullptr; }, 60));
    clickButton(card->actions().button(PageReadDecision::allow));

    ChatAnswerRow* row = waitForRow(*view, [&](ChatAnswerRow&) { return !session->searching.get(); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->error().get_text(), "");
    EXPECT_NE(row->answer().text().raw().find("High water is at noon"), std::string::npos);
    EXPECT_EQ(web.searches, std::vector<std::string>{"tide times"});
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].apiKey, "sk-ant-route");
    EXPECT_EQ(requests[0].json["model"], JsonValue(claude.selectedModelID.get().value_or("none")));
    app.webTools = nullptr;

    // Removing the key stops the page from sending and says how to go on.
    auto* recovery =
        dynamic_cast<ChatConnectionRecovery*>(findWidgetNamed(*view, "chat-connection-recovery"));
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->get_visible());
    claude.disconnect();
    ASSERT_TRUE(runMainLoopUntil([&] { return recovery->get_mapped(); }));
    EXPECT_EQ(recovery->message().get_text(), "reconnect Claude to continue this chat.");
}

class RealKeyringAskPageTest : protected RealKeyringArchive, public ClaudeAskPageTest {
protected:
    RealKeyringAskPageTest() : ClaudeAskPageTest(archiveOptions()) {}
};

TEST_F(RealKeyringAskPageTest, AChatAnsweredByClaudeIsSavedUnderAKeyOfTheLoginKeyring) {
    std::filesystem::create_directories(archiveFolder / "mirl");
    auto* view = openAsk();
    ASSERT_TRUE(view);
    auto* controls = view->archiveControls();
    ASSERT_TRUE(controls);
    ChatArchive& archive = app.chatArchive();
    ASSERT_TRUE(runMainLoopUntil([&] { return archive.ready.get(); }));
    connectClaude(*view);
    fake.queueAnswer({"Merlins fly low ", "and fast over the heath."});
    ask(*view, "how do merlins hunt?");
    ASSERT_TRUE(waitForCompleteAnswer());
    ASSERT_TRUE(runMainLoopUntil([&] { return controls->saveButton().get_mapped(); }));
    clickButton(controls->saveButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return state().feedback.notice.get().has_value(); }, 60));
    EXPECT_EQ(state().feedback.notice.get()->text, "saved to chats");

    // Read back from the secret service by a keychain of its own, as the next start does.
    SecretKeychain reader;
    auto chats = sealedChats(archive, reader.read("app.quorvel.mirl.chat-vault.v1", archive.localAccount()),
                             {"heath", "merlins"});
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].id, session->archiveID.get());
    EXPECT_EQ(chats[0].profileID, profileID);
    ASSERT_EQ(chats[0].turns.size(), 1u);
    EXPECT_EQ(chats[0].turns[0].query, "how do merlins hunt?");
    EXPECT_EQ(chats[0].turns[0].text, "Merlins fly low and fast over the heath.");
    reader.remove("app.quorvel.mirl.chat-vault.v1", archive.localAccount());
}

TEST_F(ClaudeAskPageTest, AnAnsweredChatIsSavedSealedAndOpensAgainFromTheSavedChats) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    auto* controls = view->archiveControls();
    ASSERT_TRUE(controls);
    EXPECT_TRUE(controls->historyButton().get_visible());
    EXPECT_FALSE(controls->saveButton().get_visible());  // nothing to save yet
    connectClaude(*view);
    fake.queueAnswer({"Kestrels hover ", "by facing the wind."});
    ask(*view, "how do kestrels hover?");
    ASSERT_TRUE(waitForCompleteAnswer());
    ASSERT_TRUE(runMainLoopUntil([&] { return controls->saveButton().get_mapped(); }));
    // The archive opens its file and writes on its worker; the answer comes back on the main loop.
    auto archiveDone = [&](auto condition) {
        return runMainLoopUntil([&] {
            background.runAll();
            return condition();
        });
    };
    clickButton(controls->saveButton());
    ASSERT_TRUE(archiveDone([&] { return state().feedback.notice.get().has_value(); }));
    EXPECT_EQ(state().feedback.notice.get()->text, "saved to chats");
    screenshotIfAsked("saved-to-chats");

    // The file is the owner's alone, shows nothing in the clear and opens with the keyring's key.
    ChatArchive& archive = app.chatArchive();
    auto key = keychain.read("app.quorvel.mirl.chat-vault.v1", archive.localAccount());
    ASSERT_TRUE(key);
    auto chats = sealedChats(archive, key, {"facing the wind"});
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].id, session->archiveID.get());
    EXPECT_EQ(chats[0].profileID, profileID);
    EXPECT_EQ(chats[0].turns[0].text, "Kestrels hover by facing the wind.");
    const Uuid savedID = chats[0].id;

    // A new search, then the chat again from the list.
    clickButton(view->newSearchButton());
    EXPECT_TRUE(session->turns->empty());
    controls->historyButton().popup();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return controls->historyList() && controls->historyList()->get_mapped(); }));
    auto* list = controls->historyList();
    EXPECT_EQ(list->headings(), std::vector<std::string>{"today"});
    ASSERT_EQ(list->rows().size(), 1u);
    screenshotIfAsked("saved-chats-list");
    list->searchField().set_text("KESTREL");
    ASSERT_EQ(list->rows().size(), 1u);
    list->searchField().set_text("wind");  // only in the answer
    EXPECT_TRUE(list->rows().empty());
    EXPECT_EQ(list->emptyTitle().get_text(), "no matching chats");
    list->searchField().set_text("");
    clickButton(*list->rows().front());
    ASSERT_EQ(session->turns->size(), 1u);
    EXPECT_EQ(session->turns->front().query, "how do kestrels hover?");
    EXPECT_EQ(session->archiveID.get(), savedID);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controls->historyList(); }));

    // Saving again keeps one chat; deleting it starts a fresh chat, so the next save can't bring it back.
    state().feedback.notice = std::nullopt;
    clickButton(controls->saveButton());
    ASSERT_TRUE(archiveDone([&] { return state().feedback.notice.get().has_value(); }));
    EXPECT_EQ(archive.chats->size(), 1u);
    controls->deleteChat(archive.chats.get().front());
    ASSERT_TRUE(archiveDone([&] { return archive.chats->empty(); }));
    EXPECT_TRUE(session->turns->empty());
    EXPECT_NE(session->archiveID.get(), savedID);
    EXPECT_TRUE(decodeSavedChats(*unsealSyncData(*key, readFile(archive.file()), "")).empty());
}

TEST_F(ClaudeAskPageTest, APrivateProfileKeepsNoChats) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    auto* controls = view->archiveControls();
    ASSERT_TRUE(controls);
    connectClaude(*view);
    fake.queueAnswer({"Hello."});
    ask(*view, "hi");
    ASSERT_TRUE(runMainLoopUntil([&] { return !session->searching.get() && !session->turns->empty(); }, 60));
    EXPECT_TRUE(controls->saveButton().get_visible());
    app.updateProfile(profileID, [](Profile& profile) { profile.privateMode = true; });
    session->objectWillChange.emit();
    EXPECT_FALSE(controls->historyButton().get_visible());
    EXPECT_FALSE(controls->saveButton().get_visible());
    controls->save();
    EXPECT_TRUE(app.chatArchive().chats->empty());
    EXPECT_FALSE(std::filesystem::exists(app.chatArchive().file()));
}

}  // namespace
}  // namespace mirl::test
