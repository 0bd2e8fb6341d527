#include <gtest/gtest.h>
#include <gtkmm/settings.h>

#include <filesystem>
#include <fstream>

#include "AskPageFixture.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatGPTAnswerLoop.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/ai/ChatSession.h"
#include "core/app/Appearance.h"
#include "core/base/AtomicFile.h"
#include "core/base/GLibHandle.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatComposerSurface.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatGPTCodeSnippet.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/ai/ChatModelMenu.h"
#include "gui/ai/ChatRowMotion.h"
#include "gui/ai/ClaudeConnectionView.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"
#include "support/EncodedPictures.h"
#include "support/FakeChatProviders.h"
#include "support/FakeResponsesService.h"
#include "support/FileDrops.h"
#include "support/KeyPress.h"
#include "support/ManualClock.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// What this program put on the clipboard last.
std::string clipboardText(Gtk::Widget& widget) {
    GdkClipboard* clipboard = gdk_display_get_clipboard(gtk_widget_get_display(widget.gobj()));
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    if (!content) return "";
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    std::string out;
    if (gdk_content_provider_get_value(content, &value, nullptr) && g_value_get_string(&value))
        out = g_value_get_string(&value);
    g_value_unset(&value);
    return out;
}

bool hasDescendantLabel(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root);
        label && label->get_mapped() && label->get_text().raw() == text)
        return true;
    if (auto* button = dynamic_cast<Gtk::Button*>(&root);
        button && button->get_mapped() && button->get_label().raw() == text)
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (hasDescendantLabel(*child, text)) return true;
    return false;
}

class ChatGPTSearchViewTest : public AskPageTest {
protected:
    // A running answer ends before the fake provider goes.
    void TearDown() override {
        for (auto* session : connected) session->stop(ChatSession::stoppedMessage);
        AskPageTest::TearDown();
    }
    // Lets the tab's chat answer through the fake ChatGPT, signed in.
    void connectFake(ChatSession& session) {
        ChatSessionSettings settings = session.settings();
        settings.providerReady = [](AIProvider provider, const std::optional<std::string>&) {
            return provider == AIProvider::chatgpt;
        };
        settings.currentAccountID = [] { return std::optional<std::string>("acct-1"); };
        settings.selectedModelID = [] { return std::optional<std::string>("gpt-test"); };
        session.setSettings(settings);
        session.setAnswerRunner(chatAnswerRunner({&chatGPT, nullptr, nullptr, &web}));
        connected.push_back(&session);
        session.objectWillChange.emit();
    }
    void type(ChatGPTSearchView& view, const std::string& text) {
        view.draftEditor().textView().get_buffer()->set_text(text);
    }
    // The ask page with the fake ChatGPT ready to answer.
    ChatGPTSearchView* openConnected() {
        ChatGPTSearchView* view = openAsk();
        if (view) connectFake(view->session());
        return view;
    }
    // A question typed into the draft and sent.
    void ask(ChatGPTSearchView& view, const std::string& question) {
        type(view, question);
        view.submitDraft();
    }
    // Ends the running answer with `update`, complete, and gives the row of the last turn.
    ChatAnswerRow* finishWith(ChatGPTSearchView& view, ChatGPTStreamUpdate update) {
        update.complete = true;
        update.phase = AnswerPhase::complete;
        chatGPT.last().request.progress(update);
        chatGPT.end(ChatReply<ChatDone>::success({}));
        return view.row(view.session().turns.get().back().id);
    }
    // Each question asked and answered "answer to <question>" in turn.
    void askAndAnswer(ChatGPTSearchView& view, std::initializer_list<const char*> questions) {
        for (const char* question : questions) {
            ask(view, question);
            chatGPT.finish(std::string("answer to ") + question);
        }
    }

    FakeChatGPT chatGPT;
    FakeWebTools web;
    std::vector<ChatSession*> connected;
};

TEST_F(ChatGPTSearchViewTest, TheEmptyPageInvitesToConnectChatGPT) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    EXPECT_TRUE(hasDescendantLabel(*view, "ask mirl"));
    EXPECT_TRUE(hasDescendantLabel(*view, "search, with an answer"));
    EXPECT_TRUE(hasDescendantLabel(*view, "web answers, with the sources attached."));
    EXPECT_TRUE(hasDescendantLabel(*view, "Continue with ChatGPT"));
    EXPECT_EQ(view->footer().get_text(), "connect ChatGPT to search");
    EXPECT_FALSE(view->newSearchButton().get_visible());
    EXPECT_FALSE(view->sendButton().get_sensitive());
    screenshotIfAsked("chat-empty");

    connectFake(view->session());
    EXPECT_TRUE(hasDescendantLabel(*view, "how do passkeys work?"));
    EXPECT_FALSE(hasDescendantLabel(*view, "Continue with ChatGPT"));
    EXPECT_EQ(view->footer().get_text(), "using ChatGPT plan");
}

// While the service refuses the account's tokens, the footer asks to connect instead of naming the
// plan, and the usage link goes.
TEST_F(ChatGPTSearchViewTest, AnExpiredConnectionAsksToConnectInsteadOfNamingThePlan) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatSessionSettings settings = view->session().settings();
    auto& account = app.chatGPTAccount();
    settings.currentAccount = [&account]() -> ChatGPTAccount* { return &account; };
    view->session().setSettings(settings);
    view->session().objectWillChange.emit();
    ASSERT_TRUE(runMainLoopUntil([&] { return view->footer().get_text() == "using ChatGPT plan"; }));
    account.error = std::string(chatGPTConnectionExpiredMessage);
    view->session().objectWillChange.emit();
    ASSERT_TRUE(runMainLoopUntil([&] { return view->footer().get_text() == "connect ChatGPT to search"; }))
        << view->footer().get_text();
    EXPECT_FALSE(view->usageLink().get_visible());
    account.error = std::nullopt;
    view->session().objectWillChange.emit();
    EXPECT_TRUE(runMainLoopUntil([&] { return view->footer().get_text() == "using ChatGPT plan"; }));
}

// Each provider's empty page says who answers and, until it can, how to get there.
TEST_F(ChatGPTSearchViewTest, TheEmptyPageSaysWhoAnswersAndWhatEachProviderStillNeeds) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    struct Case {
        AIProvider provider;
        const char* line;
        const char* reason;  // the on-device reason instead of a connection form
    };
    const Case cases[] = {
        {AIProvider::claude, "answers from Claude, with the sources attached.", nullptr},
        {AIProvider::onDevice, "web sources, summarized on this computer.",
         "This computer doesn’t support the on-device model."},
        {AIProvider::privateCloud, "web sources, summarized on this computer.",
         "This computer doesn’t support the private cloud model."},
        {AIProvider::chatgpt, "web answers, with the sources attached.", nullptr},
    };
    for (const auto& c : cases) {
        session.providerOverride = c.provider;
        const std::string name = toString(c.provider);
        ASSERT_TRUE(runMainLoopUntil([&] { return hasDescendantLabel(*view, c.line); })) << name;
        EXPECT_TRUE(hasDescendantLabel(*view, "search, with an answer")) << name;
        // Nobody is ready: no examples to try, and no account in the header.
        EXPECT_FALSE(hasDescendantLabel(*view, "how do passkeys work?")) << name;
        EXPECT_FALSE(view->accountButton().get_visible()) << name;
        const bool claudeForm = view->claudeConnection() && view->claudeConnection()->get_mapped();
        EXPECT_EQ(claudeForm, c.provider == AIProvider::claude) << name;
        if (claudeForm) {
            EXPECT_EQ(view->claudeConnection()->keyField().get_text(), "");
        }
        EXPECT_EQ(hasDescendantLabel(*view, "Continue with ChatGPT"), c.provider == AIProvider::chatgpt)
            << name;
        if (c.reason) {
            EXPECT_TRUE(hasDescendantLabel(*view, c.reason)) << name;
        }
        // A connection form stands in a card at most 460 wide inside its padding.
        Gtk::Widget* form = claudeForm ? static_cast<Gtk::Widget*>(view->claudeConnection())
                                       : static_cast<Gtk::Widget*>(view->chatGPTConnection());
        if (form && form->get_mapped()) {
            ASSERT_TRUE(runMainLoopUntil([&] { return form->get_width() > 0; })) << name;
            EXPECT_LE(form->get_parent()->get_width(), 460) << name;
            EXPECT_GE(form->get_parent()->get_width(), 400) << name;
        }
        // The model menu names the provider whole: it was as wide as its shorter items.
        PopUpButton& menuButton = view->modelMenu().popUp();
        Gtk::Label& menuTitle = menuButton.label();
        ASSERT_TRUE(runMainLoopUntil([&] {
            return menuTitle.get_text().raw() == view->modelMenu().menu().title &&
                   menuButton.get_width() == menuButton.preferredWidth();
        })) << name;
        EXPECT_FALSE(pango_layout_is_ellipsized(menuTitle.get_layout()->gobj()))
            << menuTitle.get_text().raw();
        screenshotIfAsked("chat-empty-" + name);
    }
    // A ready provider offers the two examples; one goes into the draft without being sent.
    connectFake(session);
    ASSERT_TRUE(runMainLoopUntil([&] { return hasDescendantLabel(*view, "what’s new in Linux?"); }));
    EXPECT_FALSE(hasDescendantLabel(*view, "Continue with ChatGPT"));
}

TEST_F(ChatGPTSearchViewTest, WithAIFeaturesOffTheAskPageIsTheStartPage) {
    ASSERT_TRUE(openAsk());
    app.setAIFeaturesEnabled(false);
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto& area = window().rootView().pageArea();
        return !area.libraryPage() && (area.startPage() || area.placeholderTitle() == "start page");
    }));
}

TEST_F(ChatGPTSearchViewTest, AnAnswerStreamsIntoItsRowAndSendTurnsIntoStop) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    type(*view, "what is new");
    EXPECT_TRUE(view->sendButton().get_sensitive());
    press(view->sendButton());
    ASSERT_EQ(chatGPT.requests.size(), 1u);
    const Uuid turnID = view->session().turns.get().back().id;
    ChatAnswerRow* row = view->row(turnID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->question().get_text(), "what is new");
    EXPECT_EQ(view->sendButton().get_tooltip_text(), "stop answer");
    EXPECT_TRUE(view->newSearchButton().get_visible());
    EXPECT_EQ(view->draftEditor().textView().get_buffer()->get_text(), "");

    // A streaming answer catches up every tenth of a second.
    queue.holdTimers();
    chatGPT.stream("the first words");
    EXPECT_EQ(view->row(turnID), row);  // the same row, changed in place
    EXPECT_EQ(row->answer().text(), "");
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(row->answer().text(), "the first words");
    chatGPT.finish("the first words and the rest");
    EXPECT_EQ(row->answer().text(), "the first words and the rest");
    EXPECT_EQ(view->sendButton().get_tooltip_text(), "send question (return)");
    EXPECT_TRUE(row->copyButton().get_visible());
    screenshotIfAsked("chat-answer");

    // Stop while the next answer runs: the turn says so and the button sends again.
    ask(*view, "and more");
    press(view->sendButton());
    ChatAnswerRow* second = view->row(view->session().turns.get().back().id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error().get_text(), ChatSession::stoppedMessage);
    EXPECT_TRUE(second->errorBox().get_visible());
    EXPECT_TRUE(second->retryButton().get_visible());

    press(view->newSearchButton());
    EXPECT_TRUE(view->session().turns.get().empty());
    EXPECT_FALSE(view->row(turnID));
    EXPECT_TRUE(view->emptyState().get_visible());
}

TEST_F(ChatGPTSearchViewTest, AnEditedQuestionStepsThroughItsVersions) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    askAndAnswer(*view, {"one", "two"});
    const Uuid second = session.turns.get()[1].id;
    session.submitEdit(second, "two, again");
    chatGPT.finish("again");
    session.submitEdit(session.turns.get()[1].id, "two, once more");
    chatGPT.finish("once more");
    ChatAnswerRow* row = view->row(session.turns.get()[1].id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->versionLabel().get_text(), "3 / 3");
    press(row->previousVersion());
    row = view->row(session.turns.get()[1].id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->versionLabel().get_text(), "2 / 3");
    EXPECT_EQ(row->question().get_text(), "two, again");
    screenshotIfAsked("chat-versions");
}

TEST_F(ChatGPTSearchViewTest, ReturnSendsAndShiftReturnBreaksTheLine) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    EXPECT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
    view->draftEditor().textView().grab_focus();
    type(*view, "first line");
    auto keys = view->draftEditor().textView().observe_controllers();
    GtkEventController* controller = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(keys->gobj()); ++i) {
        auto* item = GTK_EVENT_CONTROLLER(g_list_model_get_item(keys->gobj(), i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(item) && !controller) controller = item;
        g_object_unref(item);
    }
    ASSERT_TRUE(controller);
    gboolean handled = false;
    g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Return, 36u, GDK_SHIFT_MASK, &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(chatGPT.requests.empty());
    EXPECT_EQ(view->session().draft.get(), "first line\n");
    g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Return, 36u, (GdkModifierType)0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(chatGPT.requests.size(), 1u);
}

TEST_F(ChatGPTSearchViewTest, AModelsSearchWaitsForTheCardAndAStopTakesItAway) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    web.results["passkeys"] = {WebSearchResult{"https://a.example/", "A", "about passkeys", false}};
    ask(*view, "how do passkeys work?");
    std::optional<std::string> toolResult;
    auto askTool = [&] {
        chatGPT.last().request.toolCallback("search_web", "passkeys", [&](ChatReply<std::string> reply) {
            toolResult = reply.succeeded() ? reply.value() : "failed";
        });
    };
    askTool();
    ChatToolApprovalView* card = view->toolApproval();
    ASSERT_TRUE(card);
    EXPECT_TRUE(hasDescendantLabel(*card, "allow web search?"));
    EXPECT_TRUE(hasDescendantLabel(*card, "passkeys"));
    screenshotIfAsked("chat-approval");
    press(card->actions().button(PageReadDecision::allow));
    EXPECT_FALSE(view->toolApproval());
    ASSERT_TRUE(toolResult);
    EXPECT_NE(toolResult->find("https:\\/\\/a.example\\/"), std::string::npos);
    EXPECT_EQ(web.searches.size(), 1u);

    // The next card waits; a stop answers it, takes it away and marks the turn.
    toolResult.reset();
    askTool();
    ASSERT_TRUE(view->toolApproval());
    press(view->sendButton());
    EXPECT_FALSE(view->toolApproval());
    EXPECT_EQ(toolResult, "failed");
    ChatAnswerRow* row = view->row(session.turns.get().back().id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->error().get_text(), ChatSession::stoppedMessage);
    EXPECT_EQ(web.searches.size(), 1u);
}

TEST_F(ChatGPTSearchViewTest, FourSourcesShowAndTheirLinksOpenPublicPagesOnly) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ask(*view, "sources please");
    ChatGPTStreamUpdate update;
    update.text = "an answer with sources";
    // The sources live on the test's own server, so the tab a card opens loads from it.
    for (int i = 0; i < 5; ++i)
        update.citations.push_back(
            {server.url("/s" + std::to_string(i)), "source " + std::to_string(i), i, i + 1, std::nullopt});
    ChatAnswerRow* row = finishWith(*view, update);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sourceCards().size(), 4u);
    EXPECT_EQ(row->sourcesToggle().get_label(), "show all 5");
    press(row->sourcesToggle());
    EXPECT_EQ(row->sourceCards().size(), 5u);
    EXPECT_EQ(row->sourcesToggle().get_label(), "show fewer");
    // The grid springs open to the height of all five cards.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* fifth = row->sourceCards().back();
        graphene_rect_t bounds;
        return !row->sourcesSpring().moving() && fifth->get_height() > 0 &&
               gtk_widget_compute_bounds(GTK_WIDGET(fifth->gobj()), row->sourcesSpring().gobj(), &bounds) &&
               bounds.origin.y + bounds.size.height <= row->sourcesSpring().get_height();
    }));
    screenshotIfAsked("chat-sources");

    const std::size_t tabs = state().tabs().size();
    view->openLink("mailto:someone@example.com");
    view->openLink("http://user@example.com/");
    EXPECT_EQ(state().tabs().size(), tabs);
    press(*row->sourceCards()[2]);
    ASSERT_EQ(state().tabs().size(), tabs + 1);
    auto opened = state().selectedTab();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->url.get());
    EXPECT_EQ(opened->url.get()->absoluteString(), server.url("/s2"));
}

std::size_t entryIndex(const ChatModelMenuModel& menu, const std::string& title) {
    for (std::size_t i = 0; i < menu.entries.size(); ++i)
        if (menu.entries[i].title == title) return i;
    ADD_FAILURE() << "no entry " << title;
    return 0;
}

TEST_F(ChatGPTSearchViewTest, ModelMenuChoicesAreThePagesPreferencesInTheSessionFile) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    ChatSessionSettings settings = session.settings();
    settings.models = [](AIProvider provider) {
        std::vector<ChatModel> models;
        if (provider == AIProvider::chatgpt)
            models.push_back({"gpt-test", "GPT Test", true, {"low", "high"}});
        else
            models.push_back({"claude-test", "Claude Test", false, {}});
        return models;
    };
    session.setSettings(settings);
    connectFake(session);
    ChatModelMenu& menu = view->modelMenu();
    // Nothing chosen yet: neither the page nor the defaults name a provider.
    EXPECT_EQ(menu.popUp().shownTitle(), "automatic");

    menu.choose(entryIndex(menu.menu(), "Claude Test"));
    EXPECT_EQ(app.preferences().quickSearchProvider, AIProvider::claude);
    EXPECT_EQ(app.preferences().quickSearchModelID, "claude-test");
    EXPECT_EQ(session.providerOverride.get(), AIProvider::claude);
    EXPECT_EQ(menu.popUp().shownTitle(), "Claude · Claude Test");
    // The footer follows the chosen provider.
    EXPECT_EQ(view->footer().get_text(), "using Anthropic API");
    EXPECT_FALSE(view->usageLink().get_visible());

    menu.choose(entryIndex(menu.menu(), "automatic"));
    EXPECT_FALSE(app.preferences().quickSearchProvider);
    EXPECT_FALSE(session.providerOverride.get());
    EXPECT_EQ(menu.popUp().shownTitle(), "automatic");

    menu.choose(entryIndex(menu.menu(), "GPT Test"));
    menu.choose(entryIndex(menu.menu(), "high thinking"));
    EXPECT_EQ(app.preferences().quickSearchReasoningEffort, "high");
    EXPECT_EQ(menu.popUp().shownTitle(), "ChatGPT · GPT Test · high");
    EXPECT_TRUE(view->usageLink().get_visible());
    screenshotIfAsked("chat-model-menu-title");

    // While an answer runs the menu waits.
    ask(*view, "a question");
    EXPECT_FALSE(menu.get_sensitive());
    chatGPT.finish("done");
    EXPECT_TRUE(menu.get_sensitive());

    auto file = folder / "data" / "mirl" / "session.json";
    EXPECT_TRUE(runMainLoopUntil([&] {
        background.runAll();
        if (!std::filesystem::exists(file)) return false;
        std::string written = readFile(file);
        return written.find("\"quickSearchModelID\":\"gpt-test\"") != std::string::npos &&
               written.find("\"quickSearchReasoningEffort\":\"high\"") != std::string::npos &&
               written.find("\"quickSearchProvider\":\"chatgpt\"") != std::string::npos;
    }));
}

TEST_F(ChatGPTSearchViewTest, CopyingAnAnswerSaysSoForTwoSeconds) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    queue.holdTimers();
    askAndAnswer(*view, {"first", "second"});
    ChatAnswerRow* first = view->row(view->session().turns.get()[0].id);
    ChatAnswerRow* second = view->row(view->session().turns.get()[1].id);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->copyLabel().get_text(), "copy answer");
    press(first->copyButton());
    EXPECT_EQ(first->copyLabel().get_text(), "copied");
    ASSERT_TRUE(state().feedback.notice.get());
    EXPECT_EQ(state().feedback.notice.get()->text, "answer copied");
    EXPECT_EQ(state().feedback.notice.get()->kind, BrowserNotice::Kind::copied);
    // A later copy of another answer is not undone by the first one's reset.
    queue.advance(std::chrono::seconds(1));
    press(second->copyButton());
    EXPECT_EQ(first->copyLabel().get_text(), "copy answer");
    queue.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(second->copyLabel().get_text(), "copied");
    queue.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(second->copyLabel().get_text(), "copy answer");
    EXPECT_FALSE(state().feedback.notice.get());
}

TEST_F(ChatGPTSearchViewTest, LinksInAnAnswerOpenPublicPagesInATabOnly) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ask(*view, "links please");
    chatGPT.finish("see [the page](" + server.url("/linked") + "), write to mailto:me@example.com");
    ChatAnswerRow* row = view->row(view->session().turns.get().back().id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->answer().text(), "see the page, write to mailto:me@example.com");
    auto inlineAnswers = row->answer().inlineAnswers();
    ASSERT_EQ(inlineAnswers.size(), 1u);
    ChatGPTInlineAnswer& text = *inlineAnswers[0];
    EXPECT_EQ(text.linkAt(4), server.url("/linked"));
    EXPECT_FALSE(text.linkAt(0));
    const std::size_t tabs = state().tabs().size();
    for (const char* ignored : {"mailto:me@example.com", "http://user@example.com/", "file:///etc/passwd"}) {
        text.followLink(ignored);
        EXPECT_EQ(state().tabs().size(), tabs) << ignored;
    }
    text.followLink(server.url("/linked"));
    ASSERT_EQ(state().tabs().size(), tabs + 1);
    ASSERT_TRUE(state().selectedTab() && state().selectedTab()->url.get());
    EXPECT_EQ(state().selectedTab()->url.get()->absoluteString(), server.url("/linked"));
}

// ChatGPT whose answers go through the real client to the loopback service.
struct LoopbackChatGPT : FakeChatGPT {
    LoopbackChatGPT(MainQueue& queue, Clock& clock) : queue(queue), clock(clock) {}
    ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) override {
        ChatGPTAnswerContext context;
        context.responsesURL = *Url::parse(service.responsesURL());
        context.send = chatGPTResponseSender(queue, clock);
        context.freshToken = [](ChatCompletion<std::string> done) -> ChatCancel {
            done(ChatReply<std::string>::success("token"));
            return {};
        };
        context.today = "2026-12-19";
        return streamChatGPTAnswer(std::move(context), std::move(request), std::move(done));
    }
    MainQueue& queue;
    Clock& clock;
    FakeResponsesService service;
};

TEST_F(ChatGPTSearchViewTest, AQuestionIsAnsweredEndToEndByTheServiceStream) {
    auto* view = openAsk();
    ASSERT_TRUE(view);
    LoopbackChatGPT loopback(queue, clock);
    ChatSession& session = view->session();
    connectFake(session);
    session.setAnswerRunner(chatAnswerRunner({&loopback, nullptr, nullptr, nullptr}));
    std::string body;
    for (const char* words : {"Passkeys ", "replace ", "passwords ", "with ", "key pairs."})
        body += FakeResponsesService::textDelta(words);
    body += FakeResponsesService::completed("Passkeys replace passwords with key pairs.");
    loopback.service.script({200, "text/event-stream", {}, body});
    loopback.service.script(
        {429, "application/json", {{"Retry-After", "20"}}, R"({"error":{"code":"rate_limited"}})"});
    const std::string half = FakeResponsesService::textDelta("Half of it");
    loopback.service.script(
        {200, "text/event-stream", {}, half + "data: {\"type\":\"resp", half.size() + 10});

    ask(*view, "how do passkeys work?");
    const Uuid first = session.turns.get().back().id;
    ASSERT_TRUE(runMainLoopUntil([&] { return !session.searching.get(); }));
    ChatAnswerRow* row = view->row(first);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->answer().text(), "Passkeys replace passwords with key pairs.");
    EXPECT_TRUE(row->copyButton().get_visible());
    EXPECT_FALSE(row->errorBox().get_visible());
    auto received = loopback.service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].authorization, "Bearer token");
    EXPECT_EQ(received[0].body["model"].asString(), "gpt-test");
    screenshotIfAsked("chat-loopback-answer");

    struct Case {
        const char* question;
        const char* error;
        const char* text;
    };
    const Case failures[] = {
        {"and a limit?", "ChatGPT is limiting requests right now. review manage usage or try again shortly.",
         ""},
        {"and a cut?", "the answer was interrupted. retry this answer.", "Half of it"},
    };
    for (const auto& c : failures) {
        ask(*view, c.question);
        const Uuid id = session.turns.get().back().id;
        ASSERT_TRUE(runMainLoopUntil([&] { return !session.searching.get(); })) << c.question;
        ChatAnswerRow* failed = view->row(id);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->error().get_text(), c.error) << c.question;
        EXPECT_TRUE(failed->errorBox().get_visible());
        // What came before the cut stays.
        EXPECT_EQ(failed->answer().text(), c.text) << c.question;
        EXPECT_TRUE(failed->retryButton().get_visible());
    }
    // A limit isn't retried by itself.
    EXPECT_EQ(loopback.service.received().size(), 3u);
}

TEST_F(ChatGPTSearchViewTest, AnAnswerShowsHeadingsListsCodeCardsAndCitationChips) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    queue.holdTimers();
    ask(*view, "how do passkeys work?");
    const std::string cited = server.url("/cited");
    const std::string text =
        "## Passkeys\n"
        "Passkeys replace **passwords** with `key pairs` [1].\n"
        "- phishing resistant\n"
        "2. synced *across* devices\n"
        "```swift\n"
        "let key = Passkey()\n"
        "```";
    // "[1]" stands at scalars 60 to 63.
    ChatGPTStreamUpdate update;
    update.text = text;
    update.citations = {ChatGPTCitation{cited, "Cited page", 60, 63, std::nullopt}};
    ChatAnswerRow* row = finishWith(*view, update);
    ASSERT_TRUE(row);
    ChatGPTAnswerBody& body = row->answer();
    EXPECT_EQ(body.markers(), (std::vector<std::string>{"•", "2."}));
    // The four text blocks before the code share one text view.
    auto views = body.inlineAnswers();
    ASSERT_EQ(views.size(), 1u);
    ChatGPTInlineAnswer& blocks = *views[0];
    EXPECT_EQ(blocks.blockTexts(),
              (std::vector<std::string>{"Passkeys", "Passkeys replace passwords with key pairs 127.0.0.1.",
                                        "phishing resistant", "synced across devices"}));
    EXPECT_EQ(body.text(),
              "Passkeys\nPasskeys replace passwords with key pairs 127.0.0.1.\n• phishing resistant\n"
              "2. synced across devices\nlet key = Passkey()");
    ASSERT_EQ(blocks.chips().size(), 1u);
    Gtk::Button& chip = *blocks.chips()[0];
    auto buffer = blocks.get_buffer();
    EXPECT_EQ(chip.get_tooltip_text().raw(), cited);
    auto snippets = body.codeSnippets();
    ASSERT_EQ(snippets.size(), 1u);
    ChatGPTCodeSnippet& card = *snippets[0];
    EXPECT_EQ(card.languageLabel().get_text(), "swift");
    EXPECT_EQ(card.codeLabel().get_text(), "let key = Passkey()");
    ASSERT_TRUE(runMainLoopUntil([&] { return chip.get_mapped() && card.get_mapped(); }));
    // The text ends where its last line does: a chip adds nothing under it.
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(blocks.gobj()), 2));
    int lastLineTop = 0, lastLineHeight = 0;
    blocks.get_line_yrange(buffer->end(), lastLineTop, lastLineHeight);
    EXPECT_EQ(blocks.get_height(), lastLineTop + lastLineHeight);
    // Dark appearance as well, for a look at both.
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_application_prefer_dark_theme() = true;
    screenshotIfAsked("chat-answer-rich-dark");
    settings->property_gtk_application_prefer_dark_theme() = false;
    screenshotIfAsked("chat-answer-rich");

    // The code card copies the code itself, line break included, and says so for 1.5 s.
    press(card.copyButton());
    EXPECT_EQ(clipboardText(*view), "let key = Passkey()\n");
    EXPECT_TRUE(card.copied());
    queue.advance(std::chrono::milliseconds(1000));
    press(card.copyButton());
    queue.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(card.copied());
    queue.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(card.copied());

    // A selection over the chip copies its label, one into a list item its marker; the whole
    // answer copies as Markdown.
    Gtk::TextIter with, unused, lineEnd;
    ASSERT_TRUE(buffer->begin().forward_search("with", Gtk::TextSearchFlags::TEXT_ONLY, with, unused));
    lineEnd = with;
    lineEnd.forward_to_line_end();
    buffer->select_range(with, lineEnd);
    g_signal_emit_by_name(blocks.gobj(), "copy-clipboard");
    EXPECT_EQ(clipboardText(*view), "with key pairs 127.0.0.1.");
    lineEnd.forward_line();
    lineEnd.forward_to_line_end();
    buffer->select_range(with, lineEnd);
    g_signal_emit_by_name(blocks.gobj(), "copy-clipboard");
    EXPECT_EQ(clipboardText(*view), "with key pairs 127.0.0.1.\n• phishing resistant");
    press(row->copyButton());
    const std::string copied = clipboardText(*view);
    EXPECT_NE(copied.find("`key pairs` [127.0.0.1](" + cited + ")."), std::string::npos) << copied;
    EXPECT_NE(copied.find("```swift\nlet key = Passkey()\n```"), std::string::npos) << copied;

    // The chip opens its source in a tab of this window. (A change of appearance made it anew.)
    const std::size_t tabs = state().tabs().size();
    ASSERT_EQ(blocks.chips().size(), 1u);
    press(*blocks.chips()[0]);
    ASSERT_EQ(state().tabs().size(), tabs + 1);
    EXPECT_EQ(state().selectedTab()->url.get()->absoluteString(), cited);
}

// The colour a character is drawn in: that of its strongest tag with one.
std::optional<Gdk::RGBA> drawnColour(ChatGPTInlineAnswer& text, int offset) {
    std::optional<Gdk::RGBA> colour;
    int priority = -1;
    for (const auto& tag : text.get_buffer()->get_iter_at_offset(offset).get_tags())
        if (tag->property_foreground_set().get_value() && tag->get_priority() > priority) {
            priority = tag->get_priority();
            colour = tag->property_foreground_rgba().get_value();
        }
    return colour;
}

bool light(const std::optional<Gdk::RGBA>& colour) {
    return colour &&
           0.299 * colour->get_red() + 0.587 * colour->get_green() + 0.114 * colour->get_blue() > 0.5;
}

TEST_F(ChatGPTSearchViewTest, AFinishedAnswerTakesTheColoursOfTheAppearanceChosenAfterIt) {
    defaults.setString(appearanceChoiceKey, "light");
    auto* view = openAsk();
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return window().has_css_class("mirl-light"); }));
    connectFake(view->session());
    ask(*view, "colours");
    const std::string cited = server.url("/cited");
    // "[1]" stands at scalars 18 to 21.
    ChatGPTStreamUpdate update;
    update.text = "- plain words and [1] then a [link](" + cited + ").";
    update.citations = {ChatGPTCitation{cited, "Cited page", 18, 21, std::nullopt}};
    ChatAnswerRow* row = finishWith(*view, update);
    ASSERT_TRUE(row);
    auto views = row->answer().inlineAnswers();
    ASSERT_EQ(views.size(), 1u);
    ChatGPTInlineAnswer& text = *views[0];
    ASSERT_TRUE(runMainLoopUntil([&] { return text.get_mapped(); }));
    ASSERT_EQ(text.chips().size(), 1u);
    Gtk::TextIter marker, words, link, unused;
    auto buffer = text.get_buffer();
    ASSERT_TRUE(buffer->begin().forward_search("\u2022", Gtk::TextSearchFlags::TEXT_ONLY, marker, unused));
    ASSERT_TRUE(buffer->begin().forward_search("plain", Gtk::TextSearchFlags::TEXT_ONLY, words, unused));
    ASSERT_TRUE(buffer->begin().forward_search("link", Gtk::TextSearchFlags::TEXT_ONLY, link, unused));
    ASSERT_TRUE(text.linkAt(link.get_offset()));
    const std::vector<int> offsets = {marker.get_offset(), words.get_offset(), link.get_offset()};
    for (int offset : offsets) EXPECT_FALSE(light(drawnColour(text, offset))) << offset;
    EXPECT_TRUE(text.chips()[0]->has_css_class("light"));

    // Switched to dark after the answer: its words, marker, link and chip turn light on dark.
    defaults.setString(appearanceChoiceKey, "dark");
    ASSERT_TRUE(runMainLoopUntil([&] { return window().has_css_class("mirl-dark"); }));
    EXPECT_TRUE(runMainLoopUntil([&] {
        return std::all_of(offsets.begin(), offsets.end(),
                           [&](int offset) { return light(drawnColour(text, offset)); });
    }));
    ASSERT_EQ(text.chips().size(), 1u);
    EXPECT_TRUE(text.chips()[0]->has_css_class("dark"));
    EXPECT_FALSE(text.chips()[0]->has_css_class("light"));
    EXPECT_EQ(text.plainText(), "\u2022 plain words and 127.0.0.1 then a link.");
    screenshotIfAsked("chat-answer-turned-dark");

    // And back.
    defaults.setString(appearanceChoiceKey, "light");
    EXPECT_TRUE(runMainLoopUntil([&] {
        return std::none_of(offsets.begin(), offsets.end(),
                            [&](int offset) { return light(drawnColour(text, offset)); });
    }));
    EXPECT_TRUE(text.chips()[0]->has_css_class("light"));
}

// An answer alone in a window, as in a transcript: inside what scrolls, not what scrolls itself.
struct AnswerInWindow {
    AnswerInWindow(WindowContext& window, int height) : body(window, false, {}) {
        toplevel.set_default_size(600, height);
        content.append(body);
        scroller.set_child(content);
        toplevel.set_child(scroller);
        toplevel.present();
    }
    Gtk::Window toplevel;
    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::Orientation::VERTICAL};
    ChatGPTAnswerBody body;
};

TEST_F(ChatGPTSearchViewTest, ALongAnswerDrawsTheRowsScrolledIntoSight) {
    AnswerInWindow shown(state(), 300);
    Gtk::ScrolledWindow& scroller = shown.scroller;
    ChatGPTAnswerBody& body = shown.body;
    ChatTurn turn(Uuid::make(), "a long one");
    for (int i = 0; i < 60; ++i) turn.text += "paragraph " + std::to_string(i) + " of a long answer\n\n";
    turn.text += "the last paragraph";
    turn.complete = true;
    body.setTurn(turn);
    // The paragraphs share text views, a run of them each.
    auto views = body.inlineAnswers();
    ASSERT_EQ(views.size(), (61 + ChatGPTAnswerBody::blocksPerText - 1) / ChatGPTAnswerBody::blocksPerText);
    EXPECT_EQ(views.back()->blockTexts().back(), "the last paragraph");
    ChatGPTInlineAnswer& last = *views.back();
    ASSERT_TRUE(runMainLoopUntil([&] { return last.get_mapped() && last.get_height() > 0; }));
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(scroller.gobj()), 2));

    // The window drew only the top; scrolled to the end, the last paragraphs show.
    auto adjustment = scroller.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    graphene_rect_t bounds;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return gtk_widget_compute_bounds(GTK_WIDGET(last.gobj()), GTK_WIDGET(scroller.gobj()), &bounds) &&
               bounds.origin.y < 0 && bounds.origin.y + bounds.size.height <= scroller.get_height();
    }));
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(scroller.gobj()), 2));
    const WidgetPixels pixels = widgetPixels(GTK_WIDGET(scroller.gobj()));
    ASSERT_GT(pixels.width, 0);
    const int left = static_cast<int>(bounds.origin.x), top = 0;
    // The short paragraphs leave the right part of the view bare.
    const auto paper = pixels.at(left + static_cast<int>(bounds.size.width) * 3 / 4, top);
    // Its words stand at its start, away from the scroll bar.
    int inked = 0;
    for (int y = top; y < static_cast<int>(bounds.origin.y + bounds.size.height) && y < pixels.height; ++y)
        for (int x = left; x < left + static_cast<int>(bounds.size.width) / 2 && x < pixels.width; ++x)
            if (pixels.at(x, y) != paper) ++inked;
    EXPECT_GT(inked, 50);
}

TEST_F(ChatGPTSearchViewTest, AStreamedAnswersTextIsDrawnAtItsWholeHeightInEveryFrame) {
    AnswerInWindow shown(state(), 400);
    Gtk::ScrolledWindow& scroller = shown.scroller;
    ChatGPTAnswerBody& body = shown.body;
    queue.holdTimers();
    ChatTurn turn(Uuid::make(), "a growing one");
    turn.text = "the first paragraph\n\n";
    body.setTurn(turn);
    queue.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainLoopUntil([&] { return body.get_mapped() && body.get_height() > 0; }));
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(scroller.gobj()), 2));

    // In every frame drawn, each text view stands as high as its text: none is drawn first at
    // its old height, or at none while it is new, to grow a frame later.
    struct Drawn {
        ChatGPTAnswerBody* body;
        int frames = 0;
        int short_ = 0;
    } drawn{&body};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(scroller.gobj()));
    ASSERT_TRUE(clock);
    auto onPaint = +[](GdkFrameClock*, Drawn* d) {
        ++d->frames;
        for (auto* view : d->body->inlineAnswers()) {
            int y = 0, height = 0;
            view->get_line_yrange(view->get_buffer()->end(), y, height);
            if (view->get_mapped() && view->get_height() < y + height) ++d->short_;
        }
    };
    const gulong painted = g_signal_connect(clock, "paint", G_CALLBACK(onPaint), &drawn);
    // Forty paragraphs, one an update: three text views, two of them made on the way.
    for (int i = 0; i < 40; ++i) {
        turn.text += "paragraph " + std::to_string(i) + " of an answer that grows as it streams in\n\n";
        body.setTurn(turn);
        queue.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(waitForFrames(GTK_WIDGET(scroller.gobj()), 2));
    }
    g_signal_handler_disconnect(clock, painted);
    EXPECT_EQ(body.inlineAnswers().size(), 3u);
    EXPECT_GE(drawn.frames, 40);
    EXPECT_EQ(drawn.short_, 0) << "of " << drawn.frames << " frames";
}

TEST_F(ChatGPTSearchViewTest, CodeWiderThanItsCardScrollsSidewaysAndShortCodeNeedsNoScroller) {
    AnswerInWindow shown(state(), 400);
    ChatGPTAnswerBody& body = shown.body;
    ChatTurn turn(Uuid::make(), "two snippets");
    turn.text = "```\nshort()\n```\n\n```js\n" + std::string(300, 'x') + "()\n```";
    turn.complete = true;
    body.setTurn(turn);
    auto cards = body.codeSnippets();
    ASSERT_EQ(cards.size(), 2u);
    ChatGPTCodeSnippet& wide = *cards[1];
    ASSERT_TRUE(runMainLoopUntil([&] { return wide.sidewaysScroller() && wide.sidewaysScroller()->get_mapped(); }));
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(shown.scroller.gobj()), 2));
    // The card keeps to the window; its code goes on past it, to be scrolled to.
    EXPECT_LE(wide.get_width(), shown.scroller.get_width());
    auto sideways = wide.sidewaysScroller()->get_hadjustment();
    EXPECT_GT(sideways->get_upper(), sideways->get_page_size() + 100);
    EXPECT_EQ(wide.codeLabel().get_text().raw(), std::string(300, 'x') + "()");
    EXPECT_EQ(cards[0]->sidewaysScroller(), nullptr);
    EXPECT_EQ(cards[0]->codeLabel().get_text(), "short()");
    EXPECT_TRUE(cards[0]->codeLabel().get_mapped());
}

TEST_F(ChatGPTSearchViewTest, AFinishedAnswerKeepsWhatItShowedAndMendsWhatStreamingRepaired) {
    AnswerInWindow shown(state(), 400);
    ChatGPTAnswerBody& body = shown.body;
    queue.holdTimers();
    ChatTurn turn(Uuid::make(), "a cited one");
    // "[1]" stands at scalars 27 to 30. The second paragraph ends in an asterisk, which a
    // streaming block drops as half-written markup.
    turn.text = "passkeys replace passwords [1].\n\nthree times four*\n\nthe end";
    turn.citations = {ChatGPTCitation{server.url("/cited"), "Cited page", 27, 30, std::nullopt}};
    body.setTurn(turn);
    queue.advance(std::chrono::milliseconds(100));
    auto views = body.inlineAnswers();
    ASSERT_EQ(views.size(), 1u);
    ChatGPTInlineAnswer& text = *views[0];
    EXPECT_EQ(text.blockTexts(), (std::vector<std::string>{"passkeys replace passwords 127.0.0.1.",
                                                           "three times four", "the end"}));
    ASSERT_EQ(text.chips().size(), 1u);
    Gtk::Button* chip = text.chips()[0];

    // Finished, the paragraph that read the same stays as it was built, chip and all.
    turn.complete = true;
    body.setTurn(turn);
    ASSERT_EQ(body.inlineAnswers(), views);
    EXPECT_EQ(text.blockTexts(), (std::vector<std::string>{"passkeys replace passwords 127.0.0.1.",
                                                           "three times four*", "the end"}));
    ASSERT_EQ(text.chips().size(), 1u);
    EXPECT_EQ(text.chips()[0], chip);
}

TEST_F(ChatGPTSearchViewTest, TheTranscriptAndTheComposerKeepToACentredColumnOf760) {
    window().set_default_size(1400, 800);
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ask(*view, "wide");
    chatGPT.finish("an answer");
    ChatAnswerRow* row = view->row(view->session().turns.get().back().id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->get_width() > 900 && row->get_width() > 0; }));
    for (Gtk::Widget* part :
         {static_cast<Gtk::Widget*>(row), static_cast<Gtk::Widget*>(&view->composerSurface())}) {
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(part->gobj(), GTK_WIDGET(view->gobj()), &bounds));
        EXPECT_EQ(bounds.size.width, 760);
        EXPECT_NEAR(bounds.origin.x, (view->get_width() - 760) / 2.0, 1);
    }
}

TEST_F(ChatGPTSearchViewTest, AGrowingAnswerIsFollowedInEveryFrameAndLetGoWhenScrolledUp) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    queue.holdTimers();
    ask(*view, "a long answer");
    const Uuid turnID = view->session().turns.get().back().id;
    auto adjustment = view->transcript().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->scrolling(); }));

    // Every frame drawn while the answer is followed shows the transcript's end: none shows the
    // grown text with the view still where it was.
    struct Drawn {
        Glib::RefPtr<Gtk::Adjustment> adjustment;
        bool following = true;
        int frames = 0;
        int behind = 0;
    } drawn{adjustment};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->gobj()));
    ASSERT_TRUE(clock);
    const gulong painted = g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, Drawn* d) {
                                                if (!d->following) return;
                                                ++d->frames;
                                                const double end = std::max(
                                                    d->adjustment->get_lower(),
                                                    d->adjustment->get_upper() - d->adjustment->get_page_size());
                                                if (std::abs(d->adjustment->get_value() - end) > 1) ++d->behind;
                                            }),
                                            &drawn);
    // Nor does the page, while it follows, ever step back towards the top for a frame.
    double lastValue = adjustment->get_value();
    bool following = true;
    std::vector<std::pair<double, double>> steppedBack;
    auto moved = adjustment->signal_value_changed().connect([&] {
        if (following && adjustment->get_value() < lastValue)
            steppedBack.emplace_back(lastValue, adjustment->get_value());
        lastValue = adjustment->get_value();
    });

    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "paragraph " + std::to_string(i) + " of an answer that grows as it streams in\n\n";
        chatGPT.stream(text);
        queue.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(waitForFrames(GTK_WIDGET(view->gobj()), 2));
    }
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(view->gobj()), 2));
    EXPECT_GT(adjustment->get_upper(), 2 * adjustment->get_page_size());
    EXPECT_TRUE(view->followsAnswer());
    EXPECT_NEAR(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size(), 1);
    EXPECT_GE(drawn.frames, 30);
    EXPECT_EQ(drawn.behind, 0) << "of " << drawn.frames << " frames";
    EXPECT_TRUE(steppedBack.empty()) << "from " << steppedBack.front().first << " to "
                                     << steppedBack.front().second;
    following = false;
    drawn.following = false;

    // Scrolled up by more than 90 points, the view stays where the reader put it.
    const double readerAt = adjustment->get_value() - 200;
    adjustment->set_value(readerAt);
    EXPECT_FALSE(view->followsAnswer());
    for (int i = 30; i < 35; ++i) {
        text += "paragraph " + std::to_string(i) + " of an answer that grows as it streams in\n\n";
        chatGPT.stream(text);
        queue.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(waitForFrames(GTK_WIDGET(view->gobj()), 2));
    }
    EXPECT_DOUBLE_EQ(adjustment->get_value(), readerAt);
    EXPECT_NE(view->row(turnID), nullptr);

    moved.disconnect();
    g_signal_handler_disconnect(clock, painted);
}

TEST_F(ChatGPTSearchViewTest, NewWordsFadeInUnlessAnimationsAreOff) {
    auto settings = Gtk::Settings::get_default();
    const bool animated = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = true;
    auto* view = openConnected();
    ASSERT_TRUE(view);
    queue.holdTimers();
    ask(*view, "fade");
    chatGPT.stream("one two three");
    queue.advance(std::chrono::milliseconds(100));
    ChatAnswerRow* row = view->row(view->session().turns.get().back().id);
    ASSERT_TRUE(row);
    auto blocks = row->answer().inlineAnswers();
    ASSERT_EQ(blocks.size(), 1u);
    ChatGPTInlineAnswer& text = *blocks[0];
    EXPECT_EQ(text.reveal().reveals().size(), 3u);
    // A look at the words half faded in.
    if (g_getenv("MIRL_SCREENSHOTS")) {
        runMainLoopUntil([&] {
            auto clock = text.get_frame_clock();
            return !text.reveal().active() ||
                   (clock &&
                    StreamingAnswerReveal::opacity(text.reveal().reveals().back(),
                                                   static_cast<double>(clock->get_frame_time()) / 1e6) > 0.3);
        });
        captureScreen(window(), "chat-answer-fading", 1);
    }
    // The frame clock brings every word to full opacity and then stops.
    EXPECT_TRUE(runMainLoopUntil([&] { return !text.reveal().active(); }));

    chatGPT.stream("one two three four five");
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(text.reveal().reveals().size(), 2u);
    EXPECT_EQ(text.reveal().reveals()[0].start, 14u);
    settings->property_gtk_enable_animations() = false;
    chatGPT.stream("one two three four five six");
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(text.reveal().active());
    EXPECT_EQ(text.plainText(), "one two three four five six");
    settings->property_gtk_enable_animations() = animated;
}

TEST_F(ChatGPTSearchViewTest, WordsOutOfSightShowWholeAndFadeInOnceScrolledTo) {
    auto settings = Gtk::Settings::get_default();
    const bool animated = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = true;
    AnswerInWindow shown(state(), 300);
    ChatGPTAnswerBody& body = shown.body;
    queue.holdTimers();
    ChatTurn turn(Uuid::make(), "a long one");
    for (int i = 0; i < 40; ++i) turn.text += "paragraph " + std::to_string(i) + " of an answer that grows\n\n";
    turn.text += "the last one";
    body.setTurn(turn);
    queue.advance(std::chrono::milliseconds(100));
    ChatGPTInlineAnswer& last = *body.inlineAnswers().back();
    ASSERT_TRUE(runMainLoopUntil([&] { return last.get_mapped() && last.get_height() > 0; }));
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(shown.scroller.gobj()), 2));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(last.gobj()), GTK_WIDGET(shown.scroller.gobj()), &bounds));
    ASSERT_GT(bounds.origin.y, shown.scroller.get_height());

    // Below the window, new words are there at once.
    turn.text += " grows";
    body.setTurn(turn);
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(last.blockTexts().back(), "the last one grows");
    EXPECT_FALSE(last.reveal().active());

    // Scrolled to, they fade in.
    auto adjustment = shown.scroller.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(runMainLoopUntil([&] {
        return gtk_widget_compute_bounds(GTK_WIDGET(last.gobj()), GTK_WIDGET(shown.scroller.gobj()), &bounds) &&
               bounds.origin.y < shown.scroller.get_height();
    }));
    turn.text += " further";
    body.setTurn(turn);
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(last.reveal().active());
    EXPECT_TRUE(runMainLoopUntil([&] { return !last.reveal().active(); }));
    settings->property_gtk_enable_animations() = animated;
}

// How much ink a widget's picture holds: how far its pixels are from the paper, which its last
// pixel shows.
long inkOf(Gtk::Widget& widget) {
    if (!waitForFrames(widget.gobj(), 2)) return -1;
    const WidgetPixels pixels = widgetPixels(widget.gobj());
    if (pixels.width == 0) return -1;
    const auto paper = pixels.at(pixels.width - 1, pixels.height - 1);
    long ink = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto pixel = pixels.at(x, y);
            int far = 0;
            for (int c = 0; c < 4; ++c) far = std::max(far, std::abs(pixel[c] - paper[c]));
            ink += far;
        }
    return ink;
}

TEST_F(ChatGPTSearchViewTest, AFadingWordIsDrawnAtItsOpacityAndNothingBeforeItStarts) {
    auto settings = Gtk::Settings::get_default();
    const bool animated = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = true;
    ManualClock clock;
    Gtk::Window toplevel;
    toplevel.set_default_size(500, 200);
    ChatGPTInlineAnswer text({}, clock);
    toplevel.set_child(text);
    toplevel.present();
    auto show = [&](const std::string& answer) {
        ChatTurn turn(Uuid::make(), "question");
        turn.text = answer;
        text.update(ChatGPTAnswerContent::blocks(turn), {}, true, false);
    };
    show("- settled words");
    ASSERT_TRUE(runMainLoopUntil([&] { return text.get_mapped() && text.get_height() > 0; }));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return !text.reveal().active(); }));
    const long settled = inkOf(text);
    ASSERT_GT(settled, 0);

    // Three new words: none has started at the moment they arrive, so none shows yet.
    show("- settled words and three more");
    ASSERT_EQ(text.reveal().reveals().size(), 3u);
    const long arrived = inkOf(text);
    EXPECT_NEAR(static_cast<double>(arrived), static_cast<double>(settled),
                0.02 * static_cast<double>(settled));

    // 0.1 s on, each is partly there.
    clock.advance(std::chrono::milliseconds(100));
    const long fading = inkOf(text);
    ASSERT_TRUE(text.reveal().active());

    // And then whole, with the fade stopped.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return !text.reveal().active(); }));
    const long whole = inkOf(text);
    EXPECT_GT(fading, settled + (whole - settled) / 5);
    EXPECT_LT(fading, whole - (whole - settled) / 10);
    EXPECT_EQ(text.plainText(), "\u2022 settled words and three more");
    settings->property_gtk_enable_animations() = animated;
}

// Where a widget stands in the visible part of the transcript, top and bottom.
std::pair<double, double> placeIn(Gtk::Widget& widget, Gtk::Widget& content) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), content.gobj(), &bounds)) return {-1, -1};
    return {bounds.origin.y, bounds.origin.y + bounds.size.height};
}

class LongChatTest : public ChatGPTSearchViewTest {
protected:
    // A chat of `count` answered turns, a few of them to a screen.
    void fill(ChatSession& chat, int count) {
        std::string answer;
        while (answer.size() < 200)
            answer +=
                "Passkeys replace **passwords** with key pairs; the private key stays on the device.\n\n"
                "- phishing resistant\n- synced across devices\n\n";
        for (int i = 0; i < count; ++i) {
            chat.draft = "question " + std::to_string(i);
            chat.send();
            chatGPT.finish(answer + " #" + std::to_string(i));
        }
    }
    std::size_t builtRows(ChatGPTSearchView& view) {
        std::size_t built = 0;
        for (const auto& turn : view.session().turns.get())
            if (view.row(turn.id) && view.row(turn.id)->built()) ++built;
        return built;
    }
    // Runs frames until the transcript has built and laid out what it will: two frames in a row
    // begin with no building queued by the one before and no scroll under way.
    bool transcriptSettled(ChatGPTSearchView& view) {
        return waitForSteadyFrames(GTK_WIDGET(view.transcript().gobj()),
                                   [&] { return !view.buildingRows() && !view.scrolling(); });
    }
};

TEST_F(LongChatTest, ALongChatShowsFromItsTopBuildingOnlyWhatIsNearAndShowsItsLastTurnWhenScrolledTo) {
    auto* page = openAsk();
    ASSERT_TRUE(page);
    ChatSession& chat = page->session();
    connectFake(chat);
    fill(chat, 100);
    const auto turns = chat.turns.get();
    ASSERT_EQ(turns.size(), 100u);

    // The page shown again, as when its tab comes back: a fresh view of the same chat.
    Gtk::Window toplevel;
    toplevel.set_default_size(1000, 800);
    auto view = std::make_unique<ChatGPTSearchView>(state(), chat, windowActions(state()));
    toplevel.set_child(*view);
    toplevel.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return view->get_mapped() && view->transcript().get_height() > 0; }));
    auto adjustment = view->transcript().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() * 10; }));
    ASSERT_TRUE(transcriptSettled(*view));
    // From the top, with only the rows near it made.
    EXPECT_EQ(adjustment->get_value(), 0);
    EXPECT_TRUE(view->row(turns[0].id)->built());
    EXPECT_FALSE(view->row(turns[50].id)->built());
    EXPECT_FALSE(view->row(turns[99].id)->built());
    EXPECT_LT(builtRows(*view), 10u);
    EXPECT_FALSE(view->focused());

    // Scrolled to the end: the last turn's answer is there, in view.
    Gtk::Widget& viewport = *view->transcript().get_child();
    auto lastRow = view->row(turns[99].id);
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Until the last rows are made and laid out, each frame may make the transcript taller.
        const double end = adjustment->get_upper() - adjustment->get_page_size();
        const bool there = view->row(turns[98].id)->built() && lastRow->built() &&
                           lastRow->answer().get_mapped() && lastRow->answer().get_height() > 0 &&
                           adjustment->get_value() >= end - 1;
        adjustment->set_value(end);
        return there;
    }));
    ASSERT_TRUE(transcriptSettled(*view));
    auto [top, bottom] = placeIn(*lastRow, viewport);
    EXPECT_LT(top, adjustment->get_page_size());
    EXPECT_GT(bottom, 0);
    EXPECT_NE(lastRow->answer().text().raw().find("#99"), std::string::npos);
    EXPECT_FALSE(view->row(turns[50].id)->built());
    screenshotIfAsked("chat-long-end");

    // Scrolled up until the first made row with none made above stands at the top: the row
    // made above it leaves it where it is.
    std::size_t unbuilt = 97;
    while (view->row(turns[unbuilt].id)->built()) --unbuilt;
    ChatAnswerRow* shown = view->row(turns[unbuilt + 1].id);
    adjustment->set_value(adjustment->get_value() + placeIn(*shown, viewport).first);
    ASSERT_TRUE(runMainLoopUntil([&] { return view->row(turns[unbuilt].id)->built(); }));
    ASSERT_TRUE(transcriptSettled(*view));
    EXPECT_NEAR(placeIn(*shown, viewport).first, 0, 2.0);

    // A new question jumps to its own turn at once with animations off.
    auto settings = Gtk::Settings::get_default();
    const bool animated = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = false;
    adjustment->set_value(0);
    chat.draft = "one more";
    view->submitDraft();
    const Uuid added = chat.turns.get().back().id;
    ASSERT_TRUE(view->row(added) && view->row(added)->built());
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->scrolling() && view->row(added)->get_height() > 0; }));
    auto [addedTop, addedBottom] = placeIn(*view->row(added), viewport);
    EXPECT_LT(addedTop, adjustment->get_page_size());
    EXPECT_GT(addedBottom, 0);
    EXPECT_TRUE(view->followsAnswer());
    settings->property_gtk_enable_animations() = animated;
    toplevel.unset_child();
    view.reset();
}

// As the user goes: the page shows a long chat from its top; a question typed into the composer
// and sent with Return takes the view to its row at the end, and the answer is followed there as
// it streams. With animations (a glide to the question) and without (a jump).
TEST_F(LongChatTest, AQuestionSentFromALongChatsTopShowsItsRowAndTheAnswerAsItStreams) {
    auto* page = openAsk();
    ASSERT_TRUE(page);
    ChatSession& chat = page->session();
    connectFake(chat);
    fill(chat, 100);
    auto settings = Gtk::Settings::get_default();
    const bool animated = settings->property_gtk_enable_animations().get_value();
    for (const bool animations : {true, false}) {
        SCOPED_TRACE(animations ? "animated" : "without animations");
        settings->property_gtk_enable_animations() = animations;
        Gtk::Window toplevel;
        toplevel.set_default_size(1000, 800);
        auto view = std::make_unique<ChatGPTSearchView>(state(), chat, windowActions(state()));
        toplevel.set_child(*view);
        toplevel.present();
        auto adjustment = view->transcript().get_vadjustment();
        ASSERT_TRUE(runMainLoopUntil([&] {
            return view->get_mapped() && adjustment->get_upper() > adjustment->get_page_size() * 10;
        }));
        ASSERT_TRUE(transcriptSettled(*view));
        ASSERT_EQ(adjustment->get_value(), 0);

        const std::string question = animations ? "one more, gliding" : "one more, at once";
        type(*view, question);
        ASSERT_TRUE(pressCaptureKey(GTK_WIDGET(view->draftEditor().textView().gobj()), GDK_KEY_Return));
        ASSERT_EQ(chat.turns.get().back().query, question);
        ChatAnswerRow* row = view->row(chat.turns.get().back().id);
        ASSERT_TRUE(row && row->built());
        Gtk::Widget& viewport = *view->transcript().get_child();
        const double pageSize = adjustment->get_page_size();
        auto atEnd = [&] { return adjustment->get_value() >= adjustment->get_upper() - pageSize - 1; };
        auto inView = [&](const Gtk::Widget& part) {
            auto [top, bottom] = placeIn(const_cast<Gtk::Widget&>(part), viewport);
            return part.get_height() > 0 && top >= -1 && bottom <= pageSize + 1;
        };
        // The question's row, short while its answer waits, stands at the end, in view.
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->scrolling() && inView(row->question()); }));
        ASSERT_TRUE(transcriptSettled(*view));
        auto where = [&] {
            auto [top, bottom] = placeIn(const_cast<Gtk::Label&>(row->question()), viewport);
            return "question " + std::to_string(top) + ".." + std::to_string(bottom) + ", view at " +
                   std::to_string(adjustment->get_value()) + " of " + std::to_string(adjustment->get_upper()) +
                   " showing " + std::to_string(pageSize);
        };
        EXPECT_TRUE(inView(row->question())) << where();
        EXPECT_TRUE(atEnd()) << where();
        EXPECT_TRUE(view->followsAnswer());

        // The answer grows past the page; its newest text is in view at each step.
        std::string text;
        for (int i = 0; i < 20; ++i) {
            for (int line = 0; line < 2; ++line)
                text += "paragraph " + std::to_string(2 * i + line) + " of an answer that grows as it streams\n\n";
            chatGPT.stream(text);
            ASSERT_TRUE(runMainLoopUntil([&] {
                const auto texts = row->answer().inlineAnswers();
                if (row->answer().displayedText() != text || texts.empty() || view->buildingRows() || !atEnd())
                    return false;
                auto [top, bottom] = placeIn(*texts.back(), viewport);
                return texts.back()->get_height() > 0 && bottom > 0 && bottom <= pageSize + 1;
            })) << "step " << i;
        }
        ASSERT_TRUE(transcriptSettled(*view));
        auto [answerTop, answerBottom] = placeIn(row->answer(), viewport);
        EXPECT_LT(answerTop, 0);
        EXPECT_GT(answerBottom, pageSize / 2);
        EXPECT_LE(answerBottom, pageSize + 1);
        EXPECT_TRUE(atEnd());
        EXPECT_TRUE(view->followsAnswer());
        EXPECT_NE(row->answer().text().raw().find("paragraph 39 of"), std::string::npos);
        chatGPT.finish(text);
        toplevel.unset_child();
        view.reset();
    }
    settings->property_gtk_enable_animations() = animated;
}

// The page shown again while an answer streams opens at the chat's top, as always: a long chat
// stays where the user reads it, and a chat that fits in the page follows its answer as before.
TEST_F(LongChatTest, APageShownAgainWhileAnAnswerStreamsFollowsItOnlyWhenItsTopIsNearTheEnd) {
    auto* page = openAsk();
    ASSERT_TRUE(page);
    ChatSession& chat = page->session();
    connectFake(chat);
    for (const int earlier : {100, 0}) {
        SCOPED_TRACE(std::to_string(earlier) + " turns before");
        chat.startNewChat();
        fill(chat, earlier);
        chat.draft = "the one that streams";
        chat.send();
        std::string text = "first words\n\n";
        chatGPT.stream(text);

        Gtk::Window toplevel;
        toplevel.set_default_size(1000, 800);
        auto view = std::make_unique<ChatGPTSearchView>(state(), chat, windowActions(state()));
        toplevel.set_child(*view);
        toplevel.present();
        auto adjustment = view->transcript().get_vadjustment();
        ASSERT_TRUE(runMainLoopUntil([&] { return view->get_mapped() && adjustment->get_page_size() > 0; }));
        ASSERT_TRUE(transcriptSettled(*view));
        ASSERT_EQ(adjustment->get_value(), 0);

        ChatAnswerRow* row = view->row(chat.turns.get().back().id);
        ASSERT_TRUE(row);
        for (int i = 0; i < 30; ++i) {
            text += "paragraph " + std::to_string(i) + " of an answer that grows as it streams\n\n";
            chatGPT.stream(text);
            ASSERT_TRUE(runMainLoopUntil([&] { return row->answer().displayedText() == text; })) << "step " << i;
        }
        ASSERT_TRUE(transcriptSettled(*view));
        ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size() * 1.5);
        const double end = adjustment->get_upper() - adjustment->get_page_size();
        if (earlier) {
            EXPECT_EQ(adjustment->get_value(), 0);
            EXPECT_FALSE(view->followsAnswer());
        } else {
            EXPECT_GE(adjustment->get_value(), end - 1);
            EXPECT_TRUE(view->followsAnswer());
        }
        chatGPT.finish(text);
        toplevel.unset_child();
        view.reset();
    }
}

TEST_F(ChatGPTSearchViewTest, AQuestionIsEditedIntoANewVersionAndTheEditorKeepsItsRules) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    askAndAnswer(*view, {"one", "two"});
    const Uuid first = session.turns.get()[0].id;
    const Uuid second = session.turns.get()[1].id;
    ChatAnswerRow* row = view->row(second);
    ASSERT_TRUE(row && row->built());
    EXPECT_TRUE(row->question().has_css_class("mirl-chat-question"));
    EXPECT_FALSE(row->question().has_css_class("first"));
    EXPECT_TRUE(view->row(first)->question().has_css_class("first"));
    EXPECT_FALSE(row->versionLabel().get_parent()->get_visible());
    // The turn names its model.
    EXPECT_EQ(row->providerLine().get_text(), "· GPT Test");

    // Editing the second question: its text in the editor, the composer disabled.
    press(row->editButton());
    ASSERT_EQ(view->editingTurnID(), second);
    ASSERT_TRUE(row->editor());
    EXPECT_EQ(row->editor()->get_buffer()->get_text(), "two");
    EXPECT_FALSE(row->editor()->has_css_class("first"));
    EXPECT_FALSE(view->draftEditor().enabled());
    EXPECT_FALSE(view->canSend());
    screenshotIfAsked("chat-editing");

    // Empty after trimming, or 8001 bytes: "save & submit" waits.
    struct Case {
        std::string text;
        bool submits;
    };
    const Case cases[] = {{" \n ", false},
                          {std::string(8001, 'a'), false},
                          {std::string(8000, 'a'), true},
                          {"two, again", true}};
    for (const auto& c : cases) {
        row->editor()->get_buffer()->set_text(c.text);
        EXPECT_EQ(row->submitEditButton().get_sensitive(), c.submits) << c.text.size();
    }

    // Escape cancels; the text stays for next time only until the next edit replaces it.
    auto keyOf = [](Gtk::Widget& widget) {
        auto list = widget.observe_controllers();
        GtkEventController* found = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(list->gobj()); ++i) {
            auto* item = GTK_EVENT_CONTROLLER(g_list_model_get_item(list->gobj(), i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(item) && !found) found = item;
            g_object_unref(item);
        }
        return found;
    };
    GtkEventController* keys = keyOf(*row->editor());
    ASSERT_TRUE(keys);
    gboolean handled = false;
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 9u, (GdkModifierType)0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(view->editingTurnID());
    EXPECT_TRUE(view->draftEditor().enabled());
    EXPECT_TRUE(chatGPT.requests.size() == 2u);

    // Ctrl+Return submits: the edit is a second version, answered at once.
    press(row->editButton());
    EXPECT_EQ(row->editor()->get_buffer()->get_text(), "two");
    row->editor()->get_buffer()->set_text("two, again");
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Return, 36u, GDK_CONTROL_MASK, &handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(view->editingTurnID());
    ASSERT_EQ(chatGPT.requests.size(), 3u);
    const Uuid edited = session.turns.get()[1].id;
    ChatAnswerRow* editedRow = view->row(edited);
    ASSERT_TRUE(editedRow && editedRow->built());
    EXPECT_EQ(editedRow->question().get_text(), "two, again");
    EXPECT_EQ(editedRow->versionLabel().get_text(), "2 / 2");
    // While it is answered, neither the edit nor the version buttons work.
    EXPECT_FALSE(editedRow->editButton().get_sensitive());
    EXPECT_FALSE(editedRow->previousVersion().get_sensitive());
    EXPECT_EQ(editedRow->progress().get_text(), "connecting…");
    EXPECT_TRUE(editedRow->progress().get_visible());
    chatGPT.finish("again");
    EXPECT_FALSE(editedRow->progress().get_visible());
    EXPECT_TRUE(editedRow->previousVersion().get_sensitive());
    EXPECT_FALSE(editedRow->nextVersion().get_sensitive());

    // A version step, or a new search, ends an edit without submitting it.
    press(editedRow->editButton());
    ASSERT_TRUE(view->editingTurnID());
    press(editedRow->previousVersion());
    EXPECT_FALSE(view->editingTurnID());
    EXPECT_EQ(chatGPT.requests.size(), 3u);
    ChatAnswerRow* older = view->row(session.turns.get()[1].id);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->versionLabel().get_text(), "1 / 2");
    press(older->editButton());
    press(view->newSearchButton());
    EXPECT_FALSE(view->editingTurnID());
    EXPECT_TRUE(view->draftEditor().enabled());
    EXPECT_TRUE(session.turns.get().empty());
}

TEST_F(ChatGPTSearchViewTest, AFailedTurnOffersRetryUsageAndTheSearchEngine) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ask(*view, "why is the sky blue");
    chatGPT.stream("Partly");
    chatGPT.fail(ChatGPTFailure::message("the connection went away."));
    ChatAnswerRow* row = view->row(view->session().turns.get().back().id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->errorBox().get_visible());
    EXPECT_TRUE(row->answer().get_visible());
    EXPECT_FALSE(row->copyButton().get_visible());
    EXPECT_TRUE(row->retryButton().get_sensitive());
    EXPECT_TRUE(row->usageLink().get_visible());
    ASSERT_TRUE(row->searchEngineButton().get_visible());
    screenshotIfAsked("chat-error");
    const std::size_t tabs = state().tabs().size();
    press(row->searchEngineButton());
    ASSERT_EQ(state().tabs().size(), tabs + 1);
    const std::string opened = state().selectedTab()->url.get()->absoluteString();
    EXPECT_NE(opened.find("sky"), std::string::npos) << opened;
}

TEST_F(ChatGPTSearchViewTest, TheFooterAndTheSendButtonFollowTheDraftsLength) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    struct Case {
        std::string draft;
        bool sends;
        const char* footer;
    };
    const Case cases[] = {
        {std::string(8000, 'a'), true, "using ChatGPT plan"},
        {std::string(8001, 'a'), false, "shorten your question to continue"},
        {std::string(7999, 'a') + "é", false, "shorten your question to continue"},
        {" \n\n ", false, "using ChatGPT plan"},
    };
    for (const auto& c : cases) {
        type(*view, c.draft);
        EXPECT_EQ(view->sendButton().get_sensitive(), c.sends) << c.draft.size();
        EXPECT_EQ(view->footer().get_text(), c.footer) << c.draft.size();
    }
    // Return with a draft that can't go starts nothing and keeps the text.
    ask(*view, std::string(8001, 'a'));
    EXPECT_TRUE(chatGPT.requests.empty());
    EXPECT_EQ(view->session().draft.get().size(), 8001u);
}

TEST_F(ChatGPTSearchViewTest, TheAccountButtonOfAConnectedAccountOpensItsPanelOverTheConversation) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatSession& session = view->session();
    ChatGPTAccount& account = app.chatGPTAccount();
    EXPECT_FALSE(view->accountButton().get_visible());
    account.email = std::string("someone@example.com");
    account.models = std::vector<ChatModel>{{"gpt-test", "GPT Test", true, {}}};
    account.connected = true;
    EXPECT_TRUE(view->accountButton().get_visible());
    EXPECT_FALSE(view->connectionPanel());

    // Three turns: one with its sources, one asked again in another form, one that failed.
    ask(*view, "how do passkeys work?");
    ChatGPTStreamUpdate update;
    update.text = "Passkeys replace passwords with a key pair; the private key stays on your device.";
    for (int i = 0; i < 5; ++i)
        update.citations.push_back({"https://example" + std::to_string(i) + ".com/passkeys",
                                    "passkeys explained, part " + std::to_string(i + 1),
                                    static_cast<std::int64_t>(update.text.size()),
                                    static_cast<std::int64_t>(update.text.size()), std::nullopt});
    finishWith(*view, update);
    ask(*view, "are they safe");
    chatGPT.finish("Yes: a passkey can’t be phished, since it only works on the site it was made for.");
    const Uuid second = session.turns.get().back().id;
    ASSERT_TRUE(session.canEdit(second));
    session.submitEdit(second, "are passkeys safer than passwords");
    chatGPT.finish("They are: there is no secret for a site to leak.");
    ask(*view, "which sites take them");
    chatGPT.stream("Many large");
    chatGPT.fail(ChatGPTFailure::message("the connection went away."));
    ASSERT_EQ(session.turns.get().size(), 3u);

    press(view->accountButton());
    ChatGPTConnectionView* panel = view->connectionPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->get_mapped(); }));
    for (const char* text : {"someone@example.com", "using ChatGPT plan", "1 models"})
        EXPECT_TRUE(hasDescendantLabel(*panel, text)) << text;
    // With the account's model picker and where questions go.
    ASSERT_TRUE(panel->modelPicker());
    EXPECT_EQ(panel->modelPicker()->shownTitle(), "choose a model");
    EXPECT_TRUE(panel->modelPicker()->get_sensitive());
    account.selectModel("gpt-test");
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->modelPicker()->shownTitle() == "GPT Test"; }));
    EXPECT_TRUE(panel->privacyNote().get_mapped());
    ChatAnswerRow* edited = view->row(session.turns.get()[1].id);
    ASSERT_TRUE(edited && edited->built());
    EXPECT_EQ(edited->versionLabel().get_text(), "2 / 2");
    // The panel stands above the first question.
    auto adjustment = view->transcript().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->scrolling(); }));
    adjustment->set_value(0);
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_application_prefer_dark_theme() = true;
    screenshotIfAsked("chat-connection-panel-dark");
    settings->property_gtk_application_prefer_dark_theme() = false;
    screenshotIfAsked("chat-connection-panel");

    // The end of the conversation: the versions and the error box.
    adjustment->set_value(adjustment->get_upper());
    settings->property_gtk_application_prefer_dark_theme() = true;
    screenshotIfAsked("chat-three-turns-dark");
    settings->property_gtk_application_prefer_dark_theme() = false;
    screenshotIfAsked("chat-three-turns");

    // Pressed again, the panel goes; a disconnect takes the button away.
    press(view->accountButton());
    EXPECT_FALSE(view->connectionPanel());
    account.connected = false;
    EXPECT_FALSE(view->accountButton().get_visible());
}

// A card kept hidden and empty until the panel went in stayed as tall as the panel with its note
// on one line (190 at every width) while the wrapped note needed 221–237.
TEST_F(ChatGPTSearchViewTest, TheConnectionPanelsCardHoldsItsPrivacyNoteAtEveryWidth) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    ChatGPTAccount& account = app.chatGPTAccount();
    account.email = std::string("someone@example.com");
    account.models = std::vector<ChatModel>{{"gpt-test", "GPT Test", true, {}}};
    account.connected = true;
    // A conversation long enough to scroll stands under the panel.
    for (int i = 0; i < 3; ++i) {
        ask(*view, "question " + std::to_string(i));
        chatGPT.finish(std::string(600, 'a') + " an answer long enough to take several lines.");
    }
    press(view->accountButton());
    ChatGPTConnectionView* panel = view->connectionPanel();
    ASSERT_TRUE(panel);
    Gtk::Widget* card = panel;
    EXPECT_TRUE(card->has_css_class("mirl-chat-card"));
    const Gtk::Widget& note = panel->privacyNote();
    // Narrow widths wrap the note onto more lines; each must stand inside the card.
    for (int width : {0, 1200, 820, 1000}) {
        // A shown window keeps its size: it is shown again at the new one.
        if (width == 0) {
            width = window().get_width();
        } else {
            window().hide();
            window().set_default_size(width, 800);
            window().present();
        }
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return note.get_mapped() && note.get_height() > 0 &&
                       std::abs(window().get_width() - width) <= 20;
            },
            30))
            << width << " " << window().get_width();
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(note.gobj()), card->gobj(), &bounds));
        EXPECT_LE(bounds.origin.y + bounds.size.height, card->get_height()) << width;
        // The panel stands above the conversation.
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->scrolling(); }));
        view->transcript().get_vadjustment()->set_value(0);
        auto settings = Gtk::Settings::get_default();
        settings->property_gtk_application_prefer_dark_theme() = true;
        screenshotIfAsked("chat-connection-card-" + std::to_string(width) + "-dark");
        settings->property_gtk_application_prefer_dark_theme() = false;
        screenshotIfAsked("chat-connection-card-" + std::to_string(width));
    }
}

// Every drop target in `root` that would take a file list, the field's own among them.
void fileDropTargets(Gtk::Widget& root, std::vector<GtkDropTarget*>& found) {
    GListModel* controllers = gtk_widget_observe_controllers(root.gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto controller = GObjectRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers, i)));
        if (GTK_IS_DROP_TARGET(controller.get()) &&
            gdk_content_formats_contain_gtype(gtk_drop_target_get_formats(GTK_DROP_TARGET(controller.get())),
                                              GDK_TYPE_FILE_LIST))
            found.push_back(GTK_DROP_TARGET(controller.get()));
    }
    g_object_unref(controllers);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        fileDropTargets(*child, found);
}

// The ask page's questions are text: a file list or a picture, pasted into the field or dropped on
// the composer, attaches nothing, leaves the question as it was and sends no attachment.
TEST_F(ChatGPTSearchViewTest, FilesAndPicturesPastedOrDroppedOnTheComposerAreNotTaken) {
    auto* view = openConnected();
    ASSERT_TRUE(view);
    const std::filesystem::path notes = folder / "notes.txt";
    std::ofstream(notes) << "otters keep a favourite stone in a pouch under their arm";
    const std::filesystem::path picture = folder / "otter.png";
    std::ofstream(picture, std::ios::binary) << encodedPicture(40, 30);
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view->draftEditor().textView().gobj()));
    auto paste = [&](GdkContentProvider* provider) {
        gdk_clipboard_set_content(clipboard, provider);
        g_object_unref(provider);
        g_signal_emit_by_name(view->draftEditor().textView().gobj(), "paste-clipboard");
    };
    auto drop = [&](const std::vector<std::filesystem::path>& paths) {
        std::vector<GtkDropTarget*> targets;
        fileDropTargets(*view, targets);
        EXPECT_FALSE(targets.empty());
        std::vector<GFile*> files;
        for (const auto& path : paths) files.push_back(g_file_new_for_path(path.c_str()));
        for (auto* target : targets) EXPECT_FALSE(dropFileList(target, files));
        for (auto* file : files) g_object_unref(file);
    };
    struct Case {
        const char* name;
        std::function<void()> offer;
    };
    const Case cases[] = {
        {"pasted file list",
         [&] {
             GSList* list = nullptr;
             for (const auto& path : {notes, picture})
                 list = g_slist_append(list, g_file_new_for_path(path.c_str()));
             paste(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list));
             g_slist_free_full(list, g_object_unref);
         }},
        {"pasted picture",
         [&] {
             std::string pixels(20 * 20 * 4, '\x80');
             GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(pixels.data(), pixels.size()));
             auto texture = GObjectRef<GdkTexture>::adopt(
                 gdk_memory_texture_new(20, 20, GDK_MEMORY_R8G8B8A8, bytes.get(), 20 * 4));
             paste(gdk_content_provider_new_typed(GDK_TYPE_TEXTURE, texture.get()));
         }},
        {"dropped file list",
         [&] {
             drop({notes, picture});
         }},
        {"dropped picture", [&] { drop({picture}); }},
    };
    const std::string question = "what does the otter keep?";
    for (const auto& c : cases) {
        type(*view, question);
        c.offer();
        // Let a clipboard read or a picture's write finish, had the field started one.
        for (int i = 0; i < 20; ++i) {
            background.runAll();
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
        EXPECT_EQ(view->draftEditor().text(), question) << c.name;
        EXPECT_EQ(view->session().draft.get(), question) << c.name;
        EXPECT_TRUE(view->sendButton().get_sensitive()) << c.name;
    }
    press(view->sendButton());
    ASSERT_EQ(chatGPT.requests.size(), 1u);
    const ChatGPTAnswerRequest& sent = chatGPT.last().request;
    EXPECT_TRUE(sent.images.empty());
    ASSERT_FALSE(sent.input.empty());
    for (const auto& message : sent.input) {
        const std::string text = writeJson(message.content);
        EXPECT_EQ(text.find("favourite stone"), std::string::npos) << text;
        EXPECT_EQ(text.find("notes.txt"), std::string::npos) << text;
        EXPECT_EQ(text.find("otter.png"), std::string::npos) << text;
        EXPECT_EQ(text.find("Untrusted attached files"), std::string::npos) << text;
    }
    const ChatTurn& turn = view->session().turns.get().back();
    EXPECT_EQ(turn.query, question);
    EXPECT_TRUE(turn.images.empty());
    EXPECT_FALSE(turn.documents.has_value());
    chatGPT.finish("A stone.");
}

}  // namespace
}  // namespace mirl::test
