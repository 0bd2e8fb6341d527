#include <gtest/gtest.h>
#include <gtkmm/expander.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "RealKeyringArchive.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/ChatGPTEndpoints.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/ai/tab/TabChat.h"
#include "core/app/Appearance.h"
#include "core/base/GLibHandle.h"
#include "core/sync/SyncSealing.h"
#include "core/windows/SideChatColumn.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/PagePreviews.h"
#include "gui/ai/SideChatPanel.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"
#include "gui/windows/WindowSheets.h"
#include "support/EncodedPictures.h"
#include "support/FakeChatGPTAuth.h"
#include "support/FakeChatProviders.h"
#include "support/FakeClaudeServer.h"
#include "support/FakeResponsesService.h"
#include "support/KeyPress.h"
#include "support/xinput/XPointer.h"

namespace mirl::test {
namespace {

void pressSideChatButton(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// A window with a loopback article beside which the side chat asks the real Claude client,
// which speaks to a fake Claude on 127.0.0.1.
class SideChatPanelTest : public ShellPageTest {
protected:
    SideChatPanelTest() : SideChatPanelTest(BrowserApplication::Options{}) {}
    explicit SideChatPanelTest(BrowserApplication::Options options) : ShellPageTest(std::move(options)) {
        pages_["/otters"] =
            "<html><head><meta charset=\"utf-8\"><title>Otters</title></head><body><h1>Sea otters</h1>"
            "<p>Sea otters hold hands while they sleep so that they don\u2019t drift apart.</p>"
            "</body></html>";
        pages_["/rivers"] = "<html><head><title>Rivers</title></head><body><p>Rivers run.</p></body></html>";
        pages_["/lakes"] = "<html><head><title>Lakes</title></head><body><p>Lakes rest.</p></body></html>";
    }
    void TearDown() override {
        if (chat) chat->stop();
        fake.release();
        ShellPageTest::TearDown();
    }
    // Claude connected with a key and chosen for side chats; `claudeDefaults` are the settings
    // the Claude account reads.
    void connectClaude() { connectClaude(defaults); }
    void connectClaude(UserDefaults& claudeDefaults) {
        claudeDefaults.setString(claudeOriginKey, fake.origin());
        fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-test"}));
        ClaudeAccount& claude = app.claudeAccount();
        claude.connect("sk-ant-side");
        ASSERT_TRUE(runMainLoopUntil([&] { return !claude.checkingModels.get(); }, 60));
        app.webTools = &web;
        auto changed = app.preferences();
        changed.aiProvider = AIProvider::claude;
        app.setPreferences(changed);
    }
    SideChatAccessPanel* area() { return window().rootView().sideChat(); }
    // The panel's tool card once it is on screen, or null.
    ChatToolApprovalView* waitForToolCard(SideChatPanel& panel) {
        ChatToolApprovalView* card = nullptr;
        runMainLoopUntil([&] { return (card = panel.toolApproval()) != nullptr && card->get_mapped(); }, 60);
        return card && card->get_mapped() ? card : nullptr;
    }
    // Toggle Side Chat from the menu, then the panel once it is on screen.
    SideChatPanel* openSideChat() {
        gtkApp->activate_action("sideChat");
        SideChatPanel* panel = nullptr;
        EXPECT_TRUE(runMainLoopUntil([&] {
            panel = area() ? area()->panel() : nullptr;
            return panel && panel->get_mapped() && panel->get_width() > 0;
        }));
        if (panel) chat = &panel->state();
        return panel;
    }
    bool enabled(const char* action) {
        auto found = gtkApp->lookup_action(action);
        return found && found->get_enabled();
    }
    // Claude chosen for summaries with an answer queued, "/otters" open in a window that has the
    // keyboard, and summarize asked from the menu: the panel once it asks to share the page, with
    // the keyboard in its question field; none, and a failure, where that never came.
    SideChatPanel* summarizeOttersFromTheMenu() {
        connectClaude();
        auto changed = app.preferences();
        changed.summaryProvider = AIProvider::claude;
        app.setPreferences(changed);
        fake.queueAnswer({"Otters ", "hold hands."});
        openPage("/otters", "Otters");
        if (!runMainLoopUntil([&] { return window().is_active() && XPointer::holdsKeyboard(window()); }, 10) ||
            !runMainLoopUntil([&] { return enabled("summarize"); })) {
            ADD_FAILURE() << "the window never got the keyboard with summarize enabled";
            return nullptr;
        }
        gtkApp->activate_action("summarize");
        SideChatPanel* panel = nullptr;
        if (!runMainLoopUntil([&] {
                panel = area() ? area()->panel() : nullptr;
                return panel && panel->get_mapped() && panel->consentRow().get_mapped();
            })) {
            ADD_FAILURE() << "summarize didn’t ask to share the page";
            return nullptr;
        }
        chat = &panel->state();
        if (!runMainLoopUntil([&] { return panel->draftEditor().textView().has_focus(); })) {
            ADD_FAILURE() << "the question field didn’t get the keyboard";
            return nullptr;
        }
        return panel;
    }
    void ask(SideChatPanel& panel, const std::string& question) {
        panel.draftEditor().textView().get_buffer()->set_text(question);
        panel.submitDraft();
    }

    FakeClaudeServer fake;
    FakeWebTools web;
    SideChatState* chat = nullptr;
};

// Claude's key and the saved chats' key in the session's real secret service, as the program
// keeps them.
struct RealKeyringSideChat : RealKeyringArchive {
    MemoryUserDefaults claudeDefaults;
    SystemClock claudeClock;

    BrowserApplication::Options realKeyringOptions() {
        auto options = archiveOptions();
        options.claudeAccount =
            std::make_unique<ClaudeAccount>(true, claudeDefaults, secrets, archiveQueue, claudeClock);
        return options;
    }
};

class RealKeyringSideChatTest : protected RealKeyringSideChat, public SideChatPanelTest {
protected:
    RealKeyringSideChatTest() : SideChatPanelTest(realKeyringOptions()) {}
    void TearDown() override {
        SideChatPanelTest::TearDown();
        SecretKeychain cleaner;
        cleaner.remove(claudeKeychainService, claudeKeychainAccount);
    }
};

}  // namespace

TEST_F(RealKeyringSideChatTest, AQuestionReadsThePageOnlyAfterConsentAndItsChatIsKeptSealed) {
    std::filesystem::create_directories(archiveFolder / "mirl");
    connectClaude(claudeDefaults);
    // The key went to the login keyring.
    EXPECT_EQ(SecretKeychain().read(claudeKeychainService, claudeKeychainAccount),
              std::optional<std::string>("sk-ant-side"));
    auto tab = openPage("/otters", "Otters");
    ASSERT_TRUE(runMainLoopUntil([&] { return enabled("sideChat") && enabled("summarize"); }));
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(tab->sideChatVisible.get());
    // The column stands beside the page.
    EXPECT_GE(panel->get_width(), 320);
    EXPECT_TRUE(panel->consentRow().get_visible());
    EXPECT_EQ(panel->allowSharingButton().get_tooltip_text(),
              "allow sharing this chat\u2019s attachments with Anthropic");
    screenshotIfAsked("side-chat-consent");

    ask(*panel, "why do otters hold hands?");
    EXPECT_TRUE(fake.requests("/v1/messages").empty());
    pressSideChatButton(panel->allowSharingButton());
    EXPECT_FALSE(panel->consentRow().get_visible());

    fake.queueAnswer({"So they ", "don\u2019t drift apart [page]."});
    // Sent with Return in the question field.
    panel->draftEditor().textView().get_buffer()->set_text("why do otters hold hands?");
    EXPECT_TRUE(pressCaptureKey(GTK_WIDGET(panel->draftEditor().textView().gobj()), GDK_KEY_Return));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !chat->session.searching.get() && !chat->capturing.get() && !chat->session.turns->empty();
        },
        60));
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].apiKey, "sk-ant-side");
    EXPECT_NE(requests[0].body.find("hold hands while they sleep"), std::string::npos);
    const ChatTurn& turn = chat->session.turns.get().back();
    ASSERT_TRUE(turn.context);
    SideChatTurnRow* row = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (row = panel->row(turn.id)) != nullptr; }));
    EXPECT_TRUE(runMainLoopUntil([&] {
        return row->answer() && row->answer()->text().raw().find("drift apart") != std::string::npos;
    }));
    EXPECT_FALSE(row->progress().get_visible());
    EXPECT_EQ(chat->session.draft.get(), "");
    // The model menu names Claude's model in the narrow column without running under the send
    // button: the name gives way.
    ChatModelMenu& menu = panel->modelMenu();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return menu.get_width() > 0 && panel->sendButton().get_width() > 0; }));
    graphene_rect_t menuBounds, sendBounds;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(menu.popUp().gobj()), GTK_WIDGET(panel->gobj()), &menuBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(panel->sendButton().gobj()), GTK_WIDGET(panel->gobj()),
                                          &sendBounds));
    EXPECT_LE(menuBounds.origin.x + menuBounds.size.width, sendBounds.origin.x);
    // It is cut in the middle only where its row has no room for the whole name.
    Gtk::Widget* controls = menu.get_ancestor(GTK_TYPE_SCROLLED_WINDOW)->get_parent();
    int rowMinimum = 0, rowNatural = 0, ignored = 0;
    controls->measure(Gtk::Orientation::HORIZONTAL, -1, rowMinimum, rowNatural, ignored, ignored);
    EXPECT_EQ(pango_layout_is_ellipsized(menu.popUp().label().get_layout()->gobj()) != 0,
              rowNatural > controls->get_width())
        << menu.popUp().label().get_text().raw() << " in " << controls->get_width() << " of " << rowNatural;
    screenshotIfAsked("side-chat-answer");
    if (std::getenv("MIRL_SCREENSHOTS")) {
        defaults.setString(appearanceChoiceKey, "dark");
        EXPECT_TRUE(runMainLoopUntil([&] { return window().has_css_class("mirl-dark"); }));
        screenshotIfAsked("side-chat-answer-dark");
        defaults.setString(appearanceChoiceKey, "light");
    }

    // 600 ms after the answer the chat is in the sealed archive, readable by its owner only; the
    // archive writes on its worker, whose jobs the test runs.
    ChatArchive& archive = app.chatArchive();
    const std::filesystem::path file = archive.file();
    EXPECT_EQ(file.filename(), "chats-v1.encrypted");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            background.runAll();
            for (const auto& saved : app.chatArchive().chats.get())
                if (saved.id == chat->savedChatID.get() && !saved.turns.empty() && saved.turns[0].complete)
                    return true;
            return false;
        },
        30));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find("otters"), std::string::npos);
    // It opens with the key the secret service holds, as the next start reads it.
    SecretKeychain reader;
    auto key = reader.read("app.quorvel.mirl.chat-vault.v1", archive.localAccount());
    ASSERT_TRUE(key);
    auto plain = unsealSyncData(*key, bytes.str(), "");
    ASSERT_TRUE(plain);
    auto saved = decodeSavedChats(*plain);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].turns.size(), 1u);
    EXPECT_EQ(saved[0].turns[0].query, "why do otters hold hands?");
    EXPECT_NE(saved[0].turns[0].text.find("drift apart"), std::string::npos);
    reader.remove("app.quorvel.mirl.chat-vault.v1", archive.localAccount());

    // Escape closes the chat when nothing runs.
    EXPECT_TRUE(panel->escape());
    EXPECT_FALSE(tab->sideChatVisible.get());
    ASSERT_TRUE(runMainLoopUntil([&] { return area() == nullptr; }));
    chat = nullptr;
}

TEST_F(SideChatPanelTest, EscapeStopsARunningAnswerBeforeItClosesTheChat) {
    connectClaude();
    auto tab = openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    pressSideChatButton(panel->allowSharingButton());
    FakeClaudeReply held;
    held.pieces = claudeTextStream({"They sleep ", "holding on."});
    held.pieces.resize(3);
    held.holdOpen = true;
    fake.queueMessages(held);
    ask(*panel, "what do otters do at night?");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return chat->session.searching.get() && !chat->session.turns->empty(); }, 60));
    SideChatTurnRow* row = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        row = panel->row(chat->session.turns.get().back().id);
        return row && row->progress().get_visible();
    }));
    screenshotIfAsked("side-chat-streaming");
    EXPECT_EQ(panel->sendButton().get_tooltip_text(), "stop answer");
    panel->escape();
    EXPECT_FALSE(chat->session.searching.get());
    EXPECT_TRUE(tab->sideChatVisible.get());
    EXPECT_EQ(chat->session.turns.get().back().error, std::string(ChatSession::stoppedMessage));
    panel->escape();
    EXPECT_FALSE(tab->sideChatVisible.get());
    chat = nullptr;
}

TEST_F(SideChatPanelTest, AWebSearchWaitsForItsCardAndARefusalGoesBackToTheModel) {
    connectClaude();
    openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    chat->includePage = false;
    fake.queueWebSearch("Let me look.", "otter sleep");
    fake.queueAnswer({"Without searching: they float together."});
    ask(*panel, "how do otters sleep?");
    ChatToolApprovalView* card = waitForToolCard(*panel);
    ASSERT_TRUE(card);
    // In the narrowest column the three answers stay inside their card.
    state().sideChat.width = SideChatColumn::minimumWidth;
    auto inside = [&](PageReadDecision decision) {
        graphene_rect_t bounds;
        Gtk::Button& button = card->actions().button(decision);
        return gtk_widget_compute_bounds(GTK_WIDGET(button.gobj()), GTK_WIDGET(card->gobj()), &bounds) &&
               bounds.origin.x >= 0 && bounds.origin.x + bounds.size.width <= card->get_width();
    };
    EXPECT_TRUE(runMainLoopUntil([&] {
        return panel->get_width() <= SideChatColumn::minimumWidth && inside(PageReadDecision::allow) &&
               inside(PageReadDecision::allowAll) && inside(PageReadDecision::deny);
    }));

    // The card makes room for its second row of answers: every answer stands above the composer.
    auto aboveComposer = [&](PageReadDecision decision) {
        graphene_rect_t button, surface;
        return gtk_widget_compute_bounds(GTK_WIDGET(card->actions().button(decision).gobj()),
                                         GTK_WIDGET(panel->gobj()), &button) &&
               gtk_widget_compute_bounds(GTK_WIDGET(panel->surface().gobj()), GTK_WIDGET(panel->gobj()),
                                         &surface) &&
               button.size.height > 0 && button.origin.y + button.size.height <= surface.origin.y;
    };
    EXPECT_TRUE(runMainLoopUntil([&] {
        return !card->actions().oneRow() && aboveComposer(PageReadDecision::allow) &&
               aboveComposer(PageReadDecision::allowAll) && aboveComposer(PageReadDecision::deny);
    }));
    screenshotIfAsked("side-chat-tool-card");
    pressSideChatButton(card->actions().button(PageReadDecision::deny));
    ASSERT_TRUE(runMainLoopUntil([&] { return !chat->session.searching.get(); }, 60));
    EXPECT_TRUE(web.searches.empty());
    auto requests = fake.requests("/v1/messages");
    ASSERT_EQ(requests.size(), 2u);
    const JsonValue& result = requests[1].json["messages"].asArray().back()["content"][0];
    EXPECT_EQ(result["type"], JsonValue("tool_result"));
}

TEST_F(SideChatPanelTest, TheTranscriptFollowsTheNewQuestionWhenAToolCardTakesRoom) {
    connectClaude();
    auto tab = openPage("/otters", "Otters");
    // A long answer before, so the transcript scrolls.
    std::string longAnswer;
    for (int i = 0; i < 40; ++i) longAnswer += "Otters rest in rafts on the water, wrapped in kelp. ";
    ChatTurn earlier(Uuid::make(), "where do otters sleep?");
    earlier.text = longAnswer;
    earlier.complete = true;
    earlier.phase = AnswerPhase::complete;
    TabChat::sideChatOf(*tab).session.restore({earlier});
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    chat->includePage = false;
    fake.queueWebSearch("Let me look.", "otter stones");
    fake.queueAnswer({"They do."});
    ask(*panel, "do otters keep stones?");
    ChatToolApprovalView* card = waitForToolCard(*panel);
    ASSERT_TRUE(card);
    const Uuid asked = chat->session.turns.get().back().id;
    Gtk::ScrolledWindow& transcript = panel->transcript();
    auto atEnd = [&] {
        auto adjustment = transcript.get_vadjustment();
        return adjustment->get_upper() - (adjustment->get_value() + adjustment->get_page_size()) < 1;
    };
    // The new question stands inside the transcript's visible part, and the list is at its end.
    auto questionShown = [&] {
        SideChatTurnRow* row = panel->row(asked);
        graphene_rect_t bounds;
        return row && row->question().get_mapped() &&
               gtk_widget_compute_bounds(GTK_WIDGET(row->question().gobj()), GTK_WIDGET(transcript.gobj()),
                                         &bounds) &&
               bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= transcript.get_height();
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return atEnd() && questionShown(); }));
    screenshotIfAsked("side-chat-tool-card-follows");
    pressSideChatButton(card->actions().button(PageReadDecision::deny));
    ASSERT_TRUE(runMainLoopUntil([&] { return !chat->session.searching.get(); }, 60));
}

TEST_F(SideChatPanelTest,
       ThreeWaitingRequestsStackTheirCardsAboveTheComposerAndTheScreenshotShowsItsPicture) {
    connectClaude();
    auto tab = openPage("/otters", "Otters");
    // A window 800 high, with an answer above the cards.
    int width = 0, height = 0;
    window().get_default_size(width, height);
    // The default size counts the window's frame too.
    const int frame = height - window().get_height();
    window().set_default_size(width, 800);
    ASSERT_TRUE(runMainLoopUntil([&] { return window().get_height() == 800 - frame; }));
    ChatTurn earlier(Uuid::make(), "where do otters sleep?");
    earlier.text = "In rafts on the water, wrapped in kelp.";
    earlier.complete = true;
    earlier.phase = AnswerPhase::complete;
    TabChat::sideChatOf(*tab).session.restore({earlier});
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    // A screenshot of 800 × 500 as the capture service keeps it.
    GLibHandle<GdkPixbuf, g_object_unref> pixels(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 800, 500));
    gdk_pixbuf_fill(pixels.get(), 0x3080c0ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &size, "jpeg", nullptr, nullptr));
    PageCaptureRequest capture;
    capture.id = Uuid::make();
    capture.reason = "to see the chart beside the article";
    capture.capture.title = "Otters";
    capture.capture.jpeg.value.assign(buffer, buffer + size);
    g_free(buffer);
    chat->session.toolRequest = ChatToolRequest{Uuid::make(), "fetch_page", "https://example.com/otters"};
    chat->session.pageReadRequest =
        PageReadRequest{Uuid::make(),
                        {{"https://example.com/a", "Otters at rest", "", false},
                         {"https://example.com/b", "Rafts of otters", "", false}}};
    chat->session.pageCaptureRequest = capture;
    PageCaptureApprovalView* shot = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        shot = panel->pageCaptureApproval();
        return shot && shot->get_mapped() && panel->toolApproval() && panel->pageReadApproval();
    }));
    // Tool, page read, screenshot, top to bottom; together taller than the room, they scroll
    // above the composer, which stays in the window.
    auto place = [&](Gtk::Widget& widget, Gtk::Widget& in) {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(widget.gobj()), GTK_WIDGET(in.gobj()), &bounds));
        return std::pair<float, float>(bounds.origin.y, bounds.origin.y + bounds.size.height);
    };
    auto top = [&](Gtk::Widget& widget) { return place(widget, *panel); };
    Gtk::ScrolledWindow& approvals = panel->approvals();
    auto scrolls = [&] {
        auto adjustment = approvals.get_vadjustment();
        return adjustment->get_upper() > adjustment->get_page_size() + 1;
    };
    EXPECT_TRUE(runMainLoopUntil([&] {
        const auto tool = top(*panel->toolApproval()), pages = top(*panel->pageReadApproval()),
                   screenshot = top(*shot);
        return tool.second <= pages.first && pages.second <= screenshot.first && scrolls() &&
               place(panel->surface(), window()).second <= window().get_height();
    }));
    EXPECT_LE(top(approvals).second, top(panel->surface()).first);
    // The cards took the room the transcript could give, and it kept its least height.
    int transcriptMinimum = 0, ignored = 0;
    panel->transcript().measure(Gtk::Orientation::VERTICAL, panel->transcript().get_width(),
                                transcriptMinimum, ignored, ignored, ignored);
    EXPECT_GE(transcriptMinimum, 100);
    EXPECT_EQ(panel->transcript().get_height(), transcriptMinimum);
    EXPECT_GT(approvals.get_height(), 300);
    // Two sources take 72 points.
    EXPECT_EQ(panel->pageReadApproval()->sourceList().get_height(), 72);
    screenshotIfAsked("side-chat-three-cards");

    // Tabbing to each card's answers scrolls them into view, above the composer.
    for (ChatApprovalActions* actions :
         {&panel->toolApproval()->actions(), &panel->pageReadApproval()->actions(), &shot->actions()})
        for (PageReadDecision decision :
             {PageReadDecision::deny, PageReadDecision::allow, PageReadDecision::allowAll}) {
            Gtk::Button& button = actions->button(decision);
            button.grab_focus();
            EXPECT_TRUE(runMainLoopUntil([&] {
                const auto shown = place(button, approvals);
                return button.has_focus() && shown.first >= 0 && shown.second <= approvals.get_height() &&
                       top(button).second <= top(panel->surface()).first;
            }));
        }
    screenshotIfAsked("side-chat-three-cards-scrolled");

    // The thumbnail opens the screenshot with its picture.
    ASSERT_TRUE(shot->thumbnail());
    EXPECT_LE(shot->thumbnail()->get_child()->get_height(), 100);
    pressSideChatButton(*shot->thumbnail());
    ASSERT_TRUE(runMainLoopUntil([&] { return shot->preview().get_mapped(); }));
    auto* preview = dynamic_cast<PageCapturePreview*>(shot->preview().get_child());
    ASSERT_TRUE(preview && preview->picture());
    EXPECT_TRUE(runMainLoopUntil([&] { return preview->picture()->get_height() > 100; }));
    EXPECT_LE(preview->picture()->get_height(), 280);
    screenshotIfAsked("side-chat-screenshot-preview");
    shot->preview().popdown();

    // A settled screenshot request takes its card away; the others stay, whole now that they fit.
    chat->session.pageCaptureRequest = std::nullopt;
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->pageCaptureApproval() == nullptr && !scrolls(); }));
    EXPECT_TRUE(panel->toolApproval());
    EXPECT_LE(top(panel->pageReadApproval()->actions().button(PageReadDecision::deny)).second,
              top(panel->surface()).first);
    chat->session.toolRequest = std::nullopt;
    chat->session.pageReadRequest = std::nullopt;
}

TEST_F(SideChatPanelTest, ACardThatGoesWithTheFocusLeavesTheWindowNoFreedWidgetToFocus) {
    openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    chat->session.toolRequest = ChatToolRequest{Uuid::make(), "fetch_page", "https://example.com/otters"};
    chat->session.pageReadRequest =
        PageReadRequest{Uuid::make(), {{"https://example.com/a", "Otters at rest", "", false}}};
    ASSERT_TRUE(runMainLoopUntil([&] {
        return panel->toolApproval() && panel->toolApproval()->get_mapped() && panel->pageReadApproval() &&
               panel->pageReadApproval()->get_mapped();
    }));
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(panel->gobj()));
    // Each card goes while one of its answers has the keyboard; the card is freed at the next
    // idle moment, which may come before the window's next frame.
    for (int round = 0; round < 2; ++round) {
        Gtk::Button& button = round == 0
                                  ? panel->toolApproval()->actions().button(PageReadDecision::allow)
                                  : panel->pageReadApproval()->actions().button(PageReadDecision::deny);
        button.grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return button.has_focus(); }));
        GtkWidget* focused = GTK_WIDGET(button.gobj());
        if (round == 0)
            chat->session.toolRequest = std::nullopt;
        else
            chat->session.pageReadRequest = std::nullopt;
        GtkWidget* focus = gtk_root_get_focus(root);
        EXPECT_NE(focus, focused) << round;
        // The first card's keyboard goes on to the card that is left.
        if (round == 0) {
            ASSERT_TRUE(panel->pageReadApproval());
            EXPECT_TRUE(focus &&
                        gtk_widget_is_ancestor(focus, GTK_WIDGET(panel->pageReadApproval()->gobj())));
        }
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return !panel->toolApproval() && !panel->pageReadApproval(); }));
}

TEST_F(SideChatPanelTest, ALongChatBuildsOnlyTheTurnsNearTheVisiblePart) {
    auto tab = openPage("/otters", "Otters");
    std::string answer;
    while (answer.size() < 2000)
        answer += "Sea otters wrap themselves in kelp so that the current doesn\u2019t carry them off.\n\n";
    std::vector<ChatTurn> turns;
    for (int i = 0; i < 100; ++i) {
        ChatTurn turn(Uuid::make(), "question " + std::to_string(i));
        turn.text = answer + "#" + std::to_string(i);
        turn.complete = true;
        turn.phase = AnswerPhase::complete;
        turns.push_back(std::move(turn));
    }
    TabChat::sideChatOf(*tab).session.restore(turns);
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    auto adjustment = panel->transcript().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] {
        return adjustment->get_upper() > adjustment->get_page_size() * 10 && panel->row(turns[0].id);
    }));
    // From the top, with only the turns near it made.
    EXPECT_EQ(adjustment->get_value(), 0);
    EXPECT_LT(panel->builtRows(), 10u);
    EXPECT_FALSE(panel->row(turns[50].id));

    // Scrolled to the end: the last answer is there, in view, and the middle still isn't made.
    Gtk::Widget& viewport = *panel->transcript().get_child();
    auto place = [&](Gtk::Widget& widget) {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), viewport.gobj(), &bounds));
        return std::pair<double, double>(bounds.origin.y, bounds.origin.y + bounds.size.height);
    };
    SideChatTurnRow* last = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        last = panel->row(turns[99].id);
        return last && last->answer() && last->answer()->get_mapped() && panel->row(turns[98].id);
    }));
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto [top, bottom] = place(*last);
        return top < adjustment->get_page_size() && bottom > 0;
    }));
    EXPECT_NE(last->answer()->text().raw().find("#99"), std::string::npos);
    EXPECT_FALSE(panel->row(turns[50].id));
    EXPECT_LT(panel->builtRows(), 20u);

    chat->stop();
}

// Every text the widget shows, its descendants' included.
std::vector<std::string> shownTexts(Gtk::Widget& widget) {
    std::vector<std::string> texts;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        for (auto& text : shownTexts(*child)) texts.push_back(std::move(text));
    return texts;
}

TEST_F(SideChatPanelTest, ThePanelFollowsThePreferencesAndTheTitlesOfTheTabsItCarries) {
    connectClaude();
    auto rivers = openPage("/rivers", "Rivers");
    auto otters = openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    panel->draftEditor().textView().get_buffer()->set_text("which one is wetter?");
    ASSERT_TRUE(panel->consentRow().get_visible());
    pressSideChatButton(panel->allowSharingButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return panel->sendButton().get_sensitive(); }, 10));

    // The provider is a preference: one that isn't connected can't be asked.
    auto changed = app.preferences();
    changed.aiProvider = AIProvider::chatgpt;
    app.setPreferences(changed);
    EXPECT_TRUE(runMainLoopUntil([&] { return !panel->sendButton().get_sensitive(); }, 10));
    changed.aiProvider = AIProvider::claude;
    app.setPreferences(changed);
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->sendButton().get_sensitive(); }, 10));

    // An attached tab's row shows its title, and the title it takes after another load.
    chat->attachedTabIDs = std::vector<Uuid>{rivers->id};
    auto rowShows = [&](const std::string& title) {
        for (auto* row : panel->attachmentRows())
            for (const auto& text : shownTexts(*row))
                if (text == title) return true;
        return false;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return rowShows("Rivers"); }, 10));
    rivers->load(*Url::parse(server.url("/lakes")));
    ASSERT_TRUE(waitForPage(*rivers, "Lakes"));
    EXPECT_TRUE(runMainLoopUntil([&] { return rowShows("Lakes"); }, 10));
    EXPECT_FALSE(rowShows("Rivers"));
    EXPECT_EQ(state().selectedTab(), otters);
}

TEST_F(SideChatPanelTest, SummarizePageWaitsForConsentWithItsRow) {
    connectClaude();
    auto tab = openPage("/otters", "Otters");
    ASSERT_TRUE(runMainLoopUntil([&] { return enabled("summarize"); }));
    gtkApp->activate_action("summarize");
    SideChatPanel* panel = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        panel = area() ? area()->panel() : nullptr;
        return panel && panel->get_mapped();
    }));
    chat = &panel->state();
    EXPECT_TRUE(tab->sideChatVisible.get());
    EXPECT_TRUE(chat->summaryPending.get());
    EXPECT_TRUE(panel->summaryRow().get_visible());
    EXPECT_TRUE(panel->consentRow().get_visible());
    screenshotIfAsked("side-chat-summary");
    pressSideChatButton(panel->cancelSummaryButton());
    EXPECT_FALSE(panel->summaryRow().get_visible());
}

// Summarize asked from the menu, then the keyboard taken back from the question field to the
// page's attachment and space on it: its preview is read while the field waits with the keyboard
// on the attachment's button, and the field's caret blink, still due then, may not take the
// program down. The summary, allowed afterwards, carries the page's text.
TEST_F(SideChatPanelTest, SummarizeThenTheKeyboardOnThePagesAttachmentKeepsTheProgramUp) {
    SideChatPanel* panel = summarizeOttersFromTheMenu();
    ASSERT_TRUE(panel);
    Gtk::TextView& field = panel->draftEditor().textView();
    auto focusedTooltip = [&] {
        auto* focus = window().get_focus();
        return focus ? std::string(focus->get_tooltip_text()) : std::string();
    };
    XPointer::shift(true);
    XPointer::typeKey(GDK_KEY_Tab);
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTooltip() == "remove page"; }, 10)) << focusedTooltip();
    XPointer::typeKey(GDK_KEY_Tab);
    XPointer::shift(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTooltip() == "preview this attachment"; }, 10))
        << focusedTooltip();
    bool waited = false;
    XPointer::typeKey(GDK_KEY_space);
    // The field waits while the preview is read, and takes text again after; the blink then due
    // has passed by the time the preview is read (it comes within a second).
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            if (!field.get_editable()) waited = true;
            return waited && !chat->busy() && field.get_editable();
        },
        30));
    EXPECT_TRUE(waited);
    EXPECT_TRUE(field.get_cursor_visible());
    EXPECT_TRUE(panel->consentRow().get_visible());

    pressSideChatButton(panel->allowSharingButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return !fake.requests("/v1/messages").empty(); }, 30));
    EXPECT_NE(fake.requests("/v1/messages")[0].body.find("hold hands while they sleep"), std::string::npos);
    EXPECT_TRUE(runMainLoopUntil([&] { return !chat->busy() && field.get_editable(); }, 30));
}

// Summarize asked from the menu, the sharing allowed from the keyboard: the allow button goes
// with its row while the summary is read and answered, and the keyboard comes back to the
// question field once the answer is in, so the next question is typed straight away.
TEST_F(SideChatPanelTest, AllowingTheSummaryFromTheKeyboardGivesTheKeyboardBackToTheField) {
    SideChatPanel* panel = summarizeOttersFromTheMenu();
    ASSERT_TRUE(panel);
    Gtk::TextView& field = panel->draftEditor().textView();
    // "allow" is fourth after the field: past "add context", the model and "cancel summary".
    for (int tab = 0; tab < 4; ++tab) XPointer::typeKey(GDK_KEY_Tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return panel->allowSharingButton().has_focus(); }, 10));
    XPointer::typeKey(GDK_KEY_space);
    ASSERT_TRUE(runMainLoopUntil([&] { return !fake.requests("/v1/messages").empty(); }, 30));
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !chat->busy() && field.get_editable() && field.has_focus(); }, 30))
        << "the keyboard is on "
        << (window().get_focus() ? G_OBJECT_TYPE_NAME(window().get_focus()->gobj()) : "nothing");
}

TEST_F(SideChatPanelTest, ALockedSideChatShowsTheLockScreenWhoseCloseButtonAsksNothing) {
    auto tab = openPage("/otters", "Otters");
    app.setRequireSideChatPassword(true);
    // The opening waits for the password; the user turns it down.
    gtkApp->activate_action("sideChat");
    ASSERT_TRUE(runMainLoopUntil([&] { return app.sideChatAccess().authenticating.get(); }));
    owner.answer(OwnerAuthentication::Outcome::cancelled);
    EXPECT_FALSE(tab->sideChatVisible.get());

    // Shown while locked (the lock closed again after it was open), the lock screen stands in.
    tab->sideChatVisible = true;
    state().objectWillChange.emit();
    ASSERT_TRUE(runMainLoopUntil([&] { return area() && area()->lockScreen().get_mapped(); }));
    EXPECT_FALSE(area()->panel());
    EXPECT_EQ(area()->unlockButton().get_label(), "unlock side chat");
    screenshotIfAsked("side-chat-locked");
    const std::size_t asked = owner.reasons.size();
    pressSideChatButton(area()->lockCloseButton());
    EXPECT_FALSE(tab->sideChatVisible.get());
    EXPECT_EQ(owner.reasons.size(), asked);
}

TEST_F(SideChatPanelTest, AnUnlockNoAgentCouldAskForShowsTheLockScreenWithItsFailure) {
    auto tab = openPage("/otters", "Otters");
    app.setRequireSideChatPassword(true);
    gtkApp->activate_action("sideChat");
    ASSERT_TRUE(runMainLoopUntil([&] { return app.sideChatAccess().authenticating.get(); }));
    owner.answer(OwnerAuthentication::Outcome::failed,
                 "your password can\u2019t be checked here: no polkit authentication agent answered.");
    ASSERT_TRUE(runMainLoopUntil([&] { return area() && area()->lockScreen().get_mapped(); }));
    EXPECT_TRUE(tab->sideChatVisible.get());
    EXPECT_FALSE(area()->panel());
    EXPECT_TRUE(area()->lockError().get_mapped());
    EXPECT_EQ(area()->lockError().get_text(), "couldn\u2019t unlock side chat. try again.");
    EXPECT_EQ(area()->unlockButton().get_label(), "unlock side chat");
    EXPECT_TRUE(area()->unlockButton().get_sensitive());
    screenshotIfAsked("side-chat-unlock-failed");
    // Trying again asks once more; given, the password opens the chat.
    pressSideChatButton(area()->unlockButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return app.sideChatAccess().authenticating.get(); }));
    EXPECT_FALSE(area()->lockError().get_visible());
    owner.answer(OwnerAuthentication::Outcome::success);
    EXPECT_TRUE(runMainLoopUntil([&] { return area() && area()->panel() && area()->panel()->get_mapped(); }));
}

TEST_F(SideChatPanelTest, FilesDroppedOnTheComposerShowAsRowsAndInTheContextCard) {
    connectClaude();
    openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(chat->includePage.get());
    ASSERT_EQ(panel->attachmentRows().size(), 1u);
    EXPECT_EQ(panel->draftEditor().placeholderLabel().get_text(), "ask anything\u2026");

    const std::filesystem::path notes = folder / "notes.txt";
    std::ofstream(notes) << "otters keep a favourite stone in a pouch under their arm";
    const std::string uri = "file://" + notes.string();
    EXPECT_TRUE(panel->dropFiles({uri}));
    // The files are read off the main thread; meanwhile nothing can be sent or removed.
    EXPECT_TRUE(panel->statusLine("reading files\u2026").get_visible());
    EXPECT_FALSE(panel->draftEditor().enabled());
    EXPECT_FALSE(panel->attachmentRows()[0]->removeButton().get_sensitive());
    ASSERT_TRUE(runMainLoopUntil([&] {
        background.runAll();
        return chat->documents->size() == 1 && panel->attachmentRows().size() == 2;
    }));
    EXPECT_FALSE(panel->statusLine("reading files\u2026").get_visible());
    EXPECT_TRUE(panel->draftEditor().enabled());
    EXPECT_EQ(chat->documents.get()[0].name, "notes.txt");

    // Five at once are too many: nothing changes but the error line.
    EXPECT_TRUE(panel->dropFiles({uri, uri, uri, uri, uri}));
    EXPECT_EQ(chat->error.get(), std::string("attach up to 4 files."));
    EXPECT_TRUE(panel->statusLine("attach up to 4 files.").get_visible());
    EXPECT_EQ(chat->documents->size(), 1u);

    // "review" reads the page into the card, which has a section per file.
    pressSideChatButton(panel->reviewButton());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return chat->preview.get().has_value() && panel->contextCard().get_mapped(); }, 60));
    bool fileSection = false;
    for (auto* child = panel->contextCardContent().get_first_child(); child;
         child = child->get_next_sibling())
        if (auto* section = dynamic_cast<Gtk::Expander*>(child))
            fileSection = section->get_label() == "notes.txt";
    EXPECT_TRUE(fileSection);
    screenshotIfAsked("side-chat-attachments");
    panel->contextCard().popdown();

    // A row's cross removes its file; the menu's toggle leaves the page out.
    pressSideChatButton(panel->attachmentRows()[1]->removeButton());
    EXPECT_TRUE(chat->documents->empty());
    panel->activate_action("side-chat.include-page");
    EXPECT_FALSE(chat->includePage.get());
    EXPECT_TRUE(panel->attachmentRows().empty());
    EXPECT_FALSE(panel->attachmentList().get_visible());
}

TEST_F(SideChatPanelTest, ChosenFilesAndAPictureGoToAnImageCapableChatGPTModel) {
    // ChatGPT signed in through its authorization server, with one model that takes images.
    FakeChatGPTAuth auth;
    FakeResponsesService api;
    api.setModels(R"({"data":[{"slug":"gpt-pictures","display_name":"GPT Pictures","visibility":"list",)"
                  R"("input_modalities":["text","image"]}]})");
    defaults.setString(ChatGPTEndpoints::authOriginKey, auth.origin());
    defaults.setString(ChatGPTEndpoints::apiOriginKey, api.origin());
    app.openChatGPTSignInPage = [&](const std::string& url) { return auth.browse(url); };
    ChatGPTAccount& account = app.chatGPTAccount();
    account.connect();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            background.runAll();
            return account.connected.get() && !account.models->empty() && !account.checkingModels.get();
        },
        60));
    ASSERT_EQ(account.selectedModelID.get(), std::string("gpt-pictures"));

    openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    panel->activate_action("side-chat.include-page");
    ASSERT_FALSE(chat->includePage.get());
    const std::filesystem::path picture = folder / "otter.png";
    std::ofstream(picture, std::ios::binary) << encodedPicture(40, 30);
    const std::filesystem::path notes = folder / "notes.txt";
    std::ofstream(notes) << "otters keep a favourite stone in a pouch under their arm";
    // The chooser answers with the toolkit's own file objects.
    auto chosen = GObjectRef<GListStore>::adopt(g_list_store_new(G_TYPE_FILE));
    for (const auto& path : {picture, notes}) {
        auto file = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
        g_list_store_append(chosen.get(), file.get());
    }
    panel->attachChosenFiles(Glib::wrap(G_LIST_MODEL(g_object_ref(chosen.get()))));
    ASSERT_TRUE(runMainLoopUntil([&] {
        background.runAll();
        return !chat->importingFiles.get();
    }));
    EXPECT_FALSE(chat->error.get()) << chat->error.get().value_or("");
    ASSERT_EQ(chat->images->size(), 1u);
    ASSERT_EQ(chat->documents->size(), 1u);
    EXPECT_EQ(chat->images.get()[0].name, "otter.png");
    screenshotIfAsked("side-chat-chosen-files");

    api.script({200,
                "text/event-stream",
                {},
                FakeResponsesService::textDelta("A stone.") + FakeResponsesService::completed("A stone.")});
    pressSideChatButton(panel->allowSharingButton());
    ask(*panel, "what does the otter keep?");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !chat->session.searching.get() && !chat->session.turns->empty() &&
                   chat->session.turns.get().back().complete;
        },
        60));
    auto received = api.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body["model"], JsonValue("gpt-pictures"));
    const std::string sent = writeJson(received[0].body);
    EXPECT_NE(sent.find("\"input_image\""), std::string::npos);
    // The picture goes re-encoded as a JPEG data address (the writer escapes its slashes).
    EXPECT_NE(sent.find(R"("image_url":"data:image\/jpeg;base64,)"), std::string::npos);
    EXPECT_NE(sent.find("a favourite stone in a pouch"), std::string::npos);
}

TEST_F(SideChatPanelTest, AnAnswerIsCopiedAndItsSavedChatReopensAndIsDeletedAfterTheQuestion) {
    connectClaude();
    openPage("/otters", "Otters");
    SideChatPanel* panel = openSideChat();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->historyButton().get_visible());
    pressSideChatButton(panel->allowSharingButton());
    fake.queueAnswer({"They hold ", "hands [page]."});
    ask(*panel, "why do otters hold hands?");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !chat->session.searching.get() && !chat->session.turns->empty(); }, 60));
    const ChatTurn turn = chat->session.turns.get().back();
    // The list may give the turn another row as it lays out: each check takes the turn's row then.
    auto shows = [&](const std::function<bool(SideChatTurnRow&)>& check) {
        return runMainLoopUntil([&] {
            SideChatTurnRow* row = panel->row(turn.id);
            return row && row->answerActions().get_mapped() && check(*row);
        });
    };
    EXPECT_TRUE(shows([&](SideChatTurnRow& row) {
        return turn.modelName && row.modelName().get_text().raw() == *turn.modelName;
    }));
    EXPECT_EQ(panel->draftEditor().placeholderLabel().get_text(), "ask a follow-up\u2026");

    // Copying puts the answer on the clipboard and marks the turn for 2 seconds.
    queue.holdTimers();
    panel->copyAnswer(turn.id);
    EXPECT_TRUE(shows([](SideChatTurnRow& row) { return row.copyButton().get_tooltip_text() == "copied"; }));
    auto clipboard = panel->get_display()->get_clipboard();
    std::optional<std::string> copied;
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = clipboard->read_text_finish(result).raw();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return copied.has_value(); }));
    EXPECT_NE(copied->find("They hold hands"), std::string::npos);
    queue.advance(std::chrono::seconds(2));
    EXPECT_TRUE(
        shows([](SideChatTurnRow& row) { return row.copyButton().get_tooltip_text() == "copy answer"; }));

    // The chat is kept; a new chat starts over and the saved one comes back from the list.
    pressSideChatButton(panel->newChatButton());
    ChatArchive& archive = app.chatArchive();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            background.runAll();
            return archive.chats.get().size() == 1 && chat->session.turns->empty();
        },
        30));
    const SavedChat saved = archive.chats.get().front();
    panel->historyButton().popup();
    ASSERT_TRUE(runMainLoopUntil([&] { return panel->historyButton().get_popover()->get_mapped(); }));
    screenshotIfAsked("side-chat-saved-chats");
    panel->openSavedChat(saved);
    EXPECT_EQ(chat->savedChatID.get(), saved.id);
    ASSERT_EQ(chat->session.turns->size(), 1u);
    EXPECT_FALSE(chat->includePage.get());

    // Deleting asks first; once deleted, the side chat that showed it starts over.
    panel->confirmDeletion(saved);
    DestructiveAlert* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* shown : Gtk::Window::list_toplevels())
            if (auto* found = dynamic_cast<DestructiveAlert*>(shown)) alert = found;
        return alert && alert->get_mapped();
    }));
    screenshotIfAsked("side-chat-delete");
    alert->respond(firstButtonResponse);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            background.runAll();
            return archive.chats.get().empty() && chat->session.turns->empty();
        },
        30));
    EXPECT_NE(chat->savedChatID.get(), saved.id);
}

}  // namespace mirl::test
