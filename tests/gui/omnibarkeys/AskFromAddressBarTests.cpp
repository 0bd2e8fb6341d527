#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatComposerRules.h"
#include "core/ai/ChatGPTEndpoints.h"
#include "core/ai/ChatSession.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/start/StartPage.h"
#include "gui/windows/WindowRootView.h"
#include "platform/SecretKeychain.h"
#include "support/FakeChatGPTAuth.h"
#include "support/FakeResponsesService.h"
#include "support/xinput/XPointer.h"

// After the toolkit and the test server: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

// The ask page reached the way its user reaches it: the address bar, "mirl://ask", Return; then
// the ChatGPT sign-in through a browser against loopback fakes of the service, and a question
// answered by its stream. Real keys, so in the binary whose windows take them.
namespace {

void collectTexts(Gtk::Widget& root, std::string& out) {
    if (!root.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out += label->get_text().raw() + "\n";
    if (auto* button = dynamic_cast<Gtk::Button*>(&root)) out += button->get_label().raw() + "\n";
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectTexts(*child, out);
}

// The shown button that holds a label of this text.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& text) {
    if (!root.get_visible()) return nullptr;
    if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
        std::string texts;
        collectTexts(*button, texts);
        if (texts.find(text + "\n") != std::string::npos) return button;
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = buttonLabelled(*child, text)) return found;
    return nullptr;
}

bool anyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::ifstream file(it->path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        if (content.str().find(text) != std::string::npos) return true;
    }
    return false;
}

class AskFromAddressBarTest : public test::ShellPageTest {
protected:
    AskFromAddressBarTest() {
        pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>";
    }

    ChatGPTSearchView* askPage() {
        return dynamic_cast<ChatGPTSearchView*>(window().rootView().pageArea().libraryPage());
    }
    std::string shownTexts() {
        std::string texts;
        if (auto* view = askPage()) collectTexts(*view, texts);
        return texts;
    }

    test::FakeChatGPTAuth auth;
    test::FakeResponsesService api;
};

// The same, with the sign-in kept in the session's real secret service.
class RealKeyringAskFromAddressBarTest : public AskFromAddressBarTest {
protected:
    RealKeyringAskFromAddressBarTest() {
        secrets.removeAll(chatGPTKeychainService);
        keychain.real = &secrets;
    }
    ~RealKeyringAskFromAddressBarTest() override { secrets.removeAll(chatGPTKeychainService); }

    SecretKeychain secrets;
};

}  // namespace

TEST_F(RealKeyringAskFromAddressBarTest, TheAddressBarOpensTheAskPageWhereChatGPTSignsInAndAnswers) {
    openPage("/one", "one", true);
    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().omnibar.visible.get(); }));
    test::XPointer::typeText("mirl://ask");
    test::XPointer::typeKey(XK_Return);
    ChatGPTSearchView* view = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        view = askPage();
        return view && view->get_mapped() && view->get_width() > 0;
    }));
    for (const char* text :
         {"ask mirl", "search, with an answer", "Continue with ChatGPT", "connect ChatGPT to search"})
        EXPECT_NE(shownTexts().find(std::string(text) + "\n"), std::string::npos) << text << " in\n"
                                                                                  << shownTexts();

    // The question field holds a whole line: opened from the address bar it stood 6 high, its
    // text view not yet laid out, with the line cut under the controls.
    ChatDraftEditor& draft = view->draftEditor();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return draft.get_mapped() && draft.get_height() > 0; }));
    EXPECT_GE(draft.get_height(), draft.editorHeight());
    EXPECT_GE(draft.editorHeight(), 2 * chatDraftVerticalInset + 12);
    // Continue with ChatGPT, the service on loopback and the browser a fake that follows its
    // redirect back to the program.
    defaults.setString(ChatGPTEndpoints::authOriginKey, auth.origin());
    defaults.setString(ChatGPTEndpoints::apiOriginKey, api.origin());
    app.openChatGPTSignInPage = [&](const std::string& url) { return auth.browse(url); };
    ASSERT_TRUE(view->chatGPTConnection());
    ChatGPTAccount& account = app.chatGPTAccount();
    // The stored connection is read off the main thread: until then the page shows no account,
    // and a click on "Continue with ChatGPT" waits for it.
    EXPECT_TRUE(account.restoring.get());
    EXPECT_FALSE(account.connected.get());
    g_signal_emit_by_name(view->chatGPTConnection()->connectButton().gobj(), "clicked");
    EXPECT_FALSE(account.connecting.get());
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        background.runAll();
        return !account.restoring.get();
    }));
    EXPECT_TRUE(account.connecting.get());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return account.connected.get() && !account.checkingModels.get(); }, 60))
        << account.error->value_or("");
    EXPECT_TRUE(auth.pkceHeld());
    EXPECT_NE(auth.shownPage().find("return to Mirl to finish connecting"), std::string::npos);
    // In the login keyring, as a keychain of its own reads it at the next start.
    SecretKeychain reader;
    auto stored = reader.read(chatGPTKeychainService, "registration");
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("access-0"), std::string::npos);
    EXPECT_TRUE(keychain.items.empty());
    app.saveAllNow();
    EXPECT_FALSE(anyFileHolds(folder.path(), "access-0"));
    EXPECT_FALSE(anyFileHolds(folder.path(), "refresh-0"));
    // Signed in, the page offers its examples and the footer the usage page.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return shownTexts().find("manage usage\n") != std::string::npos; }));

    std::string body;
    for (const char* words : {"Passkeys ", "replace ", "passwords."})
        body += test::FakeResponsesService::textDelta(words);
    body += test::FakeResponsesService::completed("Passkeys replace passwords.");
    api.script({200, "text/event-stream", {}, body});
    // One of the page's example questions, asked.
    ChatSession& session = view->session();
    Gtk::Button* example = buttonLabelled(*view, "how do passkeys work?");
    ASSERT_TRUE(example);
    g_signal_emit_by_name(example->gobj(), "clicked");
    EXPECT_EQ(session.draft.get(), "how do passkeys work?");
    view->submitDraft();
    ASSERT_FALSE(session.turns->empty());
    const Uuid turn = session.turns->back().id;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !session.searching.get(); }, 60));
    ChatAnswerRow* row = view->row(turn);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->answer().text(), "Passkeys replace passwords.");
    auto received = api.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].authorization, "Bearer access-0");
    EXPECT_EQ(received[0].body["model"].asString(), "gpt-test");
}

TEST_F(AskFromAddressBarTest, TurningAIFeaturesOffShowsTheStartPageInTheAskPagesTab) {
    openPage("/one", "one", true);
    test::XPointer::typeKey(XK_l, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state().omnibar.visible.get(); }));
    test::XPointer::typeText("mirl://ask");
    test::XPointer::typeKey(XK_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return askPage() && askPage()->get_mapped(); }));
    auto tab = state().selectedTab();
    app.setAIFeaturesEnabled(false);
    auto& area = window().rootView().pageArea();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return area.startPage() && area.startPage()->get_mapped(); }));
    EXPECT_FALSE(askPage());
    EXPECT_EQ(state().selectedTab(), tab);
}
