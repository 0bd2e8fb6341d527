#include <gtest/gtest.h>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatGPTEndpoints.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/settings/SettingsRoot.h"
#include "gui/ai/ChatGPTConnectionView.h"
#include "gui/ai/ClaudeConnectionView.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/settings/AISettingsView.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsView.h"
#include "support/FakeChatGPTAuth.h"
#include "support/FakeClaudeServer.h"
#include "support/FakeResponsesService.h"
#include "support/ViewChanges.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

namespace mirl::test {
namespace {

void clickPaneButton(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

bool showsTextWithin(Gtk::Widget& root, const std::string& text) {
    if (!root.get_visible()) return false;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text) return true;
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && button->get_label().raw() == text)
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (showsTextWithin(*child, text)) return true;
    return false;
}

// Collects every label's text under a widget.
void collectTexts(Gtk::Widget& root, std::string& out) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out += label->get_text().raw() + "\n";
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectTexts(*child, out);
}

class IntelligencePaneTest : public ShellPageTest {
protected:
    void SetUp() override {
        ShellPageTest::SetUp();
        defaults.setString(claudeOriginKey, fake.origin());
    }
    void TearDown() override {
        settings.set_visible(false);
        ShellPageTest::TearDown();
    }
    // Until the form says Claude is connected and its models are read in.
    bool waitUntilConnected(ClaudeConnectionView& form) {
        return runMainLoopUntil(
            [&] {
                return showsTextWithin(form, "Claude connected") &&
                       !app.claudeAccount().checkingModels.get() && form.modelPicker().get_sensitive();
            },
            60);
    }
    AISettingsView* open() {
        settings.showSection(state(), windowActions(state()), "intelligence");
        settings.present();
        AISettingsView* pane = nullptr;
        EXPECT_TRUE(runMainLoopUntil([&] {
            pane = dynamic_cast<AISettingsView*>(settings.view()->pane());
            return pane && pane->get_mapped();
        }));
        return pane;
    }

    // The key the keyring holds for Claude; empty for none.
    std::string storedKey() {
        auto item = keychain.items.find({claudeKeychainService, claudeKeychainAccount});
        return item == keychain.items.end() ? std::string() : item->second;
    }

    // The settings window as it drew itself, for looking at.
    void pictureIfAsked(const std::string& name, Gtk::Widget* showing = nullptr) {
        const char* target = g_getenv("MIRL_SCREENSHOTS");
        if (!target) return;
        waitForFrames(GTK_WIDGET(settings.gobj()), 5);
        graphene_rect_t bounds;
        auto& scroller = settings.view()->scroller();
        if (showing && gtk_widget_compute_bounds(showing->gobj(), scroller.get_child()->gobj(), &bounds))
            scroller.get_vadjustment()->set_value(bounds.origin.y - 60);
        waitForFrames(GTK_WIDGET(settings.gobj()), 20);
        if (GdkTexture* texture = renderWidget(GTK_WIDGET(settings.gobj()))) {
            gdk_texture_save_to_png(texture, (std::string(target) + "/" + name + ".png").c_str());
            g_object_unref(texture);
        }
    }

    FakeClaudeServer fake;
    MirlSettingsWindow settings;
};

TEST_F(IntelligencePaneTest, TheChatGPTPanelUpdatesForTheConnectionItShowsAndNotForTheReasoningEffort) {
    auto& account = app.chatGPTAccount();
    ChatGPTConnectionView view(account, [](const std::string&) {}, true);
    ASSERT_FALSE(view.updatePending());
    ChatModel model;
    model.id = "gpt-test";
    model.name = "test model";

    const std::vector<ViewChange> changes = {
        {"signing in", [&] { account.connecting = true; }, true},
        {"signed in", [&] {
             account.connecting = false;
             account.connected = true;
         }, true},
        {"the account's address", [&] { account.email = std::string("someone@example.com"); }, true},
        {"the models", [&] { account.models = std::vector<ChatModel>{model}; }, true},
        {"the model chosen", [&] { account.selectedModelID = model.id; }, true},
        {"an error", [&] { account.error = std::string("offline"); }, true},
        {"the plan notice", [&] { account.showPlanWelcome = true; }, true},
        {"the reasoning effort", [&] { account.reasoningEffort = std::string("high"); }, false},
        {"the keyring read", [&] { account.restoring = !account.restoring.get(); }, false},
    };
    expectUpdatesFor(changes, [&] { return view.updatePending(); });
    // What it heard shows: the account's address and its error.
    EXPECT_TRUE(showsTextWithin(view, "someone@example.com"));
    EXPECT_NE(view.errorLabel().get_text().raw().find("offline"), std::string::npos);
}

TEST_F(IntelligencePaneTest, ConnectingClaudeStoresTheKeyAndChoosesTheHaikuModel) {
    auto* pane = open();
    ASSERT_TRUE(pane);
    ClaudeConnectionView& form = pane->claudeConnection();
    EXPECT_TRUE(form.keyField().get_visible());
    EXPECT_FALSE(form.connectButton().get_sensitive());
    EXPECT_TRUE(showsTextWithin(*pane, "automatic · prefer on-device"));
    pictureIfAsked("intelligence-empty");
    pictureIfAsked("intelligence-claude-empty", &form);

    // Return in the field neither connects nor empties it.
    form.keyField().set_text("sk-ant-pane");
    EXPECT_TRUE(form.connectButton().get_sensitive());
    g_signal_emit_by_name(form.keyField().gobj(), "activate");
    EXPECT_FALSE(app.claudeAccount().connected.get());
    EXPECT_EQ(form.keyField().get_text(), "sk-ant-pane");

    fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-9", "claude-haiku-9"}));
    clickPaneButton(form.connectButton());
    EXPECT_EQ(form.keyField().get_text(), "");
    ASSERT_TRUE(waitUntilConnected(form));
    EXPECT_EQ(storedKey(), "sk-ant-pane");
    EXPECT_EQ(app.claudeAccount().selectedModelID.get(), "claude-haiku-9");
    EXPECT_EQ(form.modelPicker().get_selected(), 1u);
    auto page = fake.requests("/v1/models").at(0);
    EXPECT_EQ(page.apiKey, "sk-ant-pane");
    EXPECT_EQ(page.version, "2023-06-01");
    pictureIfAsked("intelligence-claude-connected", &form);

    // The model picker writes the account's choice.
    form.modelPicker().set_selected(0);
    EXPECT_EQ(app.claudeAccount().selectedModelID.get(), "claude-sonnet-9");

    clickPaneButton(form.disconnectButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return form.keyField().get_mapped(); }));
    EXPECT_TRUE(keychain.items.empty());
}

TEST_F(IntelligencePaneTest, AnInvalidKeyShowsItsErrorUnderTheNote) {
    auto* pane = open();
    ASSERT_TRUE(pane);
    ClaudeConnectionView& form = pane->claudeConnection();
    form.keyField().set_text("   ");
    EXPECT_TRUE(form.connectButton().get_sensitive());
    clickPaneButton(form.connectButton());
    EXPECT_EQ(form.keyField().get_text(), "");
    ASSERT_TRUE(runMainLoopUntil([&] { return form.errorLabel().get_mapped(); }));
    EXPECT_EQ(form.errorLabel().get_text(), "enter a valid Claude API key.");
    pictureIfAsked("intelligence-claude-error", &form);
}

TEST_F(IntelligencePaneTest, ThePaneSpeaksOfThisComputer) {
    auto* pane = open();
    ASSERT_TRUE(pane);
    std::string texts;
    collectTexts(*pane, texts);
    for (const char* foreign : {"Keychain", "this Mac", "Touch ID", "Apple Intelligence", "iCloud"})
        EXPECT_EQ(texts.find(foreign), std::string::npos) << foreign;
    EXPECT_NE(texts.find("login keyring"), std::string::npos);
}

// The display keeps a destroyed window's surface until the server confirms it, and the toolkit
// leaves one of the window's handlers on it: an event already on its way (here the pane's first
// layout) reached a freed window on the next turn of the main loop.
TEST_F(IntelligencePaneTest, AClosedSettingsWindowStaysUntilItsSurfaceGoes) {
    auto window = std::make_unique<MirlSettingsWindow>();
    window->showSection(state(), windowActions(state()), "intelligence");
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* pane = window->view()->pane();
        return pane && pane->get_mapped();
    }));
    GObject* toolkitWindow = G_OBJECT(window->gobj());
    GObject* surface = G_OBJECT(gtk_native_get_surface(GTK_NATIVE(window->gobj())));
    ASSERT_TRUE(surface);
    g_object_add_weak_pointer(toolkitWindow, reinterpret_cast<gpointer*>(&toolkitWindow));
    g_object_add_weak_pointer(surface, reinterpret_cast<gpointer*>(&surface));
    window->set_visible(false);
    window.reset();
    EXPECT_TRUE(!surface || toolkitWindow) << "the surface outlived its window";
    // Both go once the server has confirmed the surface's end: the window isn't kept for good.
    EXPECT_TRUE(runMainLoopUntil([&] { return !surface && !toolkitWindow; }));
    if (surface) g_object_remove_weak_pointer(surface, reinterpret_cast<gpointer*>(&surface));
    if (toolkitWindow) g_object_remove_weak_pointer(toolkitWindow, reinterpret_cast<gpointer*>(&toolkitWindow));
}

TEST_F(IntelligencePaneTest, TurningTheFeaturesOffHidesTheConnections) {
    auto* pane = open();
    ASSERT_TRUE(pane);
    ClaudeConnectionView& form = pane->claudeConnection();
    EXPECT_TRUE(form.get_mapped());
    app.setAIFeaturesEnabled(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !form.get_mapped(); }));
    EXPECT_EQ(app.preferences().aiFeaturesEnabled, false);
}

TEST_F(IntelligencePaneTest, SearchingClaudeWithAStoredKeyShowsItConnectedOnTheHaikuModel) {
    // A key kept from an earlier run: the account reads it when it is first made.
    keychain.items[{claudeKeychainService, claudeKeychainAccount}] = "sk-ant-kept";
    fake.queueModels(FakeClaudeServer::modelsPage({"claude-sonnet-9", "claude-haiku-9"}));
    settings.showSection(state(), windowActions(state()), "general");
    settings.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return settings.is_active() && settings.view()->get_mapped(); }, 30));
    XPointer::typeText("claude");
    ASSERT_TRUE(runMainLoopUntil([&] { return settings.view()->root().state().query == "claude"; }, 10));
    XPointer::typeKey(GDK_KEY_Return);
    AISettingsView* pane = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            pane = dynamic_cast<AISettingsView*>(settings.view()->pane());
            return settings.section() == "intelligence" && pane && pane->get_mapped();
        },
        10));
    EXPECT_EQ(settings.view()->root().state().selectedSetting,
              std::optional<std::string>("claude-connection"));
    ClaudeConnectionView& form = pane->claudeConnection();
    ASSERT_TRUE(waitUntilConnected(form));
    EXPECT_EQ(app.claudeAccount().selectedModelID.get(), "claude-haiku-9");
    auto page = fake.requests("/v1/models").at(0);
    EXPECT_EQ(page.apiKey, "sk-ant-kept");
    EXPECT_EQ(page.version, "2023-06-01");
    EXPECT_TRUE(showsTextWithin(*pane, "automatic · prefer on-device"));
    std::string texts;
    collectTexts(*pane, texts);
    for (const char* foreign : {"Keychain", "this Mac", "Touch ID", "Apple Intelligence"})
        EXPECT_EQ(texts.find(foreign), std::string::npos) << foreign;
    pictureIfAsked("intelligence-claude-searched", &form);
}

TEST_F(IntelligencePaneTest, ChatGPTConnectionsAreAddedSignedInAndRemovedFromThePane) {
    FakeChatGPTAuth auth;
    FakeResponsesService api;
    defaults.setString(ChatGPTEndpoints::authOriginKey, auth.origin());
    defaults.setString(ChatGPTEndpoints::apiOriginKey, api.origin());
    std::vector<std::string> opened;
    app.openChatGPTSignInPage = [&](const std::string& url) {
        opened.push_back(url);
        return opened.size() == 1 ? true : auth.browse(url);
    };
    auto* pane = open();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->chatGPTConnections().size(), 1u);
    EXPECT_FALSE(pane->removeConnectionButtons()[0]->get_visible());
    EXPECT_TRUE(showsTextWithin(*pane, "quick search account"));
    EXPECT_TRUE(showsTextWithin(*pane, "first connected account"));
    pictureIfAsked("intelligence-chatgpt-signed-out", pane->chatGPTConnections()[0].get());

    // A second connection starts its sign-in at once; nothing more is added meanwhile.
    clickPaneButton(pane->addChatGPTButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return pane->chatGPTConnections().size() == 2; }));
    ChatGPTAccount* added = app.chatGPTAccounts().accounts()[1];
    // Its sign-in starts once the keyring has been read for it, off the main thread.
    ASSERT_TRUE(runMainLoopUntil([&] {
        background.runAll();
        return !added->restoring.get();
    }));
    EXPECT_TRUE(added->connecting.get());
    EXPECT_EQ(defaults.stringArray("mirl.chatgpt.connections"),
              std::vector<std::string>{added->connectionID});
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane->addChatGPTButton().get_sensitive(); }));
    clickPaneButton(pane->chatGPTConnections()[1]->cancelButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return pane->removeConnectionButtons()[1]->get_mapped(); }));

    // The first connection signs in through the browser.
    clickPaneButton(pane->chatGPTConnections()[0]->connectButton());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return app.chatGPTAccount().connected.get() && showsTextWithin(*pane, "someone@example.com"); },
        60));
    EXPECT_TRUE(keychain.read(chatGPTKeychainService, "registration"));
    pictureIfAsked("intelligence-chatgpt-connected", pane->chatGPTConnections()[0].get());

    // Removing the signed-out one forgets the task that named it.
    BrowserPreferences p = state().preferences();
    p.sideChatAccountID = added->connectionID;
    p.sideChatModelID = "kept";
    app.setPreferences(p);
    clickPaneButton(*pane->removeConnectionButtons()[1]);
    ASSERT_TRUE(runMainLoopUntil([&] { return pane->chatGPTConnections().size() == 1; }));
    EXPECT_EQ(defaults.stringArray("mirl.chatgpt.connections"), std::vector<std::string>{});
    EXPECT_FALSE(state().preferences().sideChatAccountID);
    EXPECT_EQ(state().preferences().sideChatModelID, "kept");
}

// A connection whose refresh token the service refuses stays listed with its account, but the pane
// says it expired, raises no plan notice and offers to reconnect.
TEST_F(IntelligencePaneTest, AnExpiredChatGPTConnectionSaysSoInsteadOfThePlan) {
    FakeChatGPTAuth auth;
    FakeChatGPTAuth::Settings refusing;
    // Tokens that need a refresh at once, and a service that refuses it.
    refusing.expiresIn = 30;
    refusing.refuseRefresh = true;
    auth.configure(refusing);
    FakeResponsesService api;
    defaults.setString(ChatGPTEndpoints::authOriginKey, auth.origin());
    defaults.setString(ChatGPTEndpoints::apiOriginKey, api.origin());
    app.openChatGPTSignInPage = [&](const std::string& url) { return auth.browse(url); };
    auto* pane = open();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->chatGPTConnections().size(), 1u);
    auto& view = *pane->chatGPTConnections()[0];
    clickPaneButton(view.connectButton());
    auto& account = app.chatGPTAccount();
    // The keyring is read off the main thread first.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            background.runAll();
            return account.connected.get() && !account.connecting.get() && auth.refreshGrants() > 0;
        },
        60))
        << "connected " << account.connected.get() << ", connecting " << account.connecting.get() << ", "
        << auth.refreshGrants() << " refreshes, code grants " << auth.authorizationCodeGrants() << ", error "
        << account.error.get().value_or("none");
    ASSERT_TRUE(runMainLoopUntil([&] { return showsTextWithin(view, chatGPTConnectionExpiredMessage); }));
    EXPECT_TRUE(showsTextWithin(view, "someone@example.com"));
    EXPECT_TRUE(showsTextWithin(view, "connection expired"));
    EXPECT_FALSE(showsTextWithin(view, "using ChatGPT plan"));
    EXPECT_FALSE(view.planNotice().get_visible());
    EXPECT_FALSE(showsTextWithin(view, "you’re using your ChatGPT plan"));
    EXPECT_EQ(view.connectButton().get_label().raw(), "reconnect with ChatGPT");
    pictureIfAsked("intelligence-chatgpt-expired", &view);

    // Once the service takes a refresh again, the plan is back.
    FakeChatGPTAuth::Settings taking;
    taking.expiresIn = 30;
    auth.configure(taking);
    clickPaneButton(view.refreshButton().button());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !account.checkingModels.get() && showsTextWithin(view, "using ChatGPT plan"); }, 60));
    EXPECT_FALSE(showsTextWithin(view, chatGPTConnectionExpiredMessage));

    // An answer the service refuses for the tokens, which the answer reports to the accounts,
    // shows here too.
    app.chatGPTAccounts().connectionExpired(std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsTextWithin(view, "connection expired"); }));
    EXPECT_TRUE(showsTextWithin(view, chatGPTConnectionExpiredMessage));
}

}  // namespace
}  // namespace mirl::test
