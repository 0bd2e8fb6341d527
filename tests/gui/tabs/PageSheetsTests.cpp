#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/tabs/PageSheets.h"
#include "support/MainLoop.h"

namespace mirl {
namespace {

// The dialog windows transient for `parent`.
std::vector<Gtk::Window*> dialogsOf(Gtk::Window& parent) {
    std::vector<Gtk::Window*> found;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_visible()) found.push_back(window);
    return found;
}

Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget(*child, match)) return found;
    return nullptr;
}

Gtk::Button* button(Gtk::Window& dialog, const std::string& label) {
    return dynamic_cast<Gtk::Button*>(findWidget(dialog, [&](Gtk::Widget& widget) {
        auto* b = dynamic_cast<Gtk::Button*>(&widget);
        return b && b->get_label().raw() == label;
    }));
}

class PageSheetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    PageSheetsTest()
        : sheets([this](const Uuid& id) -> Gtk::Window* { return id == windowID ? &window : nullptr; }) {
        window.present();
    }
    ~PageSheetsTest() override { window.set_visible(false); }

    Gtk::Window window;
    Uuid windowID = Uuid::make();
    GtkPageSheets sheets;
};

TEST_F(PageSheetsTest, APromptShowsTheSiteAndAnswersTheTypedText) {
    auto dialog = makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::prompt, "your name?",
                                           DialogFrame{"https://a.test", true}, "ann", false);
    std::optional<SheetAnswer> answer;
    auto shown = sheets.showDialog(windowID, dialog, [&](const SheetAnswer& a) { answer = a; });
    ASSERT_TRUE(shown);
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->get_title(), "website prompt");
    EXPECT_TRUE(dialogs[0]->get_modal());
    EXPECT_TRUE(findWidget(*dialogs[0], [](Gtk::Widget& w) {
        auto* label = dynamic_cast<Gtk::Label*>(&w);
        return label && label->get_text() == "website · https://a.test";
    }));
    auto* field = dynamic_cast<Gtk::Entry*>(
        findWidget(*dialogs[0], [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get_text(), "ann");
    field->set_text("bob");
    ASSERT_TRUE(button(*dialogs[0], "ok"));
    g_signal_emit_by_name(button(*dialogs[0], "ok")->gobj(), "clicked");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response, sheetResponse::first);
    EXPECT_EQ(answer->text, "bob");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return dialogsOf(window).empty(); }));
}

TEST_F(PageSheetsTest, TheLeavePageQuestionAndEndingASheetFromOutside) {
    auto dialog = makeLeavePageDialog(LeaveReason::close, DialogFrame{"https://a.test", true}, false);
    std::vector<int> responses;
    auto shown =
        sheets.showDialog(windowID, dialog, [&](const SheetAnswer& a) { responses.push_back(a.response); });
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(button(*dialogs[0], "close tab"));
    ASSERT_TRUE(button(*dialogs[0], "keep page open"));
    shown->end(sheetResponse::abort);
    shown->end(sheetResponse::first);
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
    EXPECT_FALSE(sheets.showDialog(Uuid::make(), dialog, [](const SheetAnswer&) {}));
}

TEST_F(PageSheetsTest, TheSignInSheetReadsBothFields) {
    std::optional<SheetAnswer> answer;
    auto shown = sheets.showSignIn(windowID, "sign in to a.test", [&](const SheetAnswer& a) { answer = a; });
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    auto* user = dynamic_cast<Gtk::Entry*>(
        findWidget(*dialogs[0], [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
    auto* password = dynamic_cast<Gtk::PasswordEntry*>(findWidget(
        *dialogs[0], [](Gtk::Widget& w) { return dynamic_cast<Gtk::PasswordEntry*>(&w) != nullptr; }));
    ASSERT_TRUE(user && password);
    user->set_text("ann");
    password->set_text("pw");
    g_signal_emit_by_name(button(*dialogs[0], "sign in")->gobj(), "clicked");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->user, "ann");
    EXPECT_EQ(answer->password, "pw");
}

// A browser window can go while one of its sheets is open (a quit, or the window closed from
// elsewhere): the sheet then answers "abort" and lets go of itself and of what its answer holds,
// so the page that asked is not left waiting for good.
TEST_F(PageSheetsTest, ASheetWhoseWindowGoesAnswersAndLetsGo) {
    auto parent = std::make_unique<Gtk::Window>();
    parent->present();
    Uuid parentID = Uuid::make();
    GtkPageSheets own([&](const Uuid& id) -> Gtk::Window* { return id == parentID ? parent.get() : nullptr; });
    auto dialog = makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::alert, "hello",
                                           DialogFrame{"https://a.test", true}, std::nullopt, false);
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watched = held;
    std::vector<int> responses;
    auto shown = own.showDialog(parentID, dialog, [&responses, held = std::move(held)](const SheetAnswer& a) {
        responses.push_back(a.response);
    });
    ASSERT_TRUE(shown);
    ASSERT_EQ(dialogsOf(*parent).size(), 1u);
    parent.reset();
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return watched.expired(); }, 10));
    shown->end(sheetResponse::first);
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
}

}  // namespace
}  // namespace mirl
