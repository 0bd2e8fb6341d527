/*
 * Opens page dialogs, a sign-in sheet and upload panels over a window and checks what they show
 * and how they answer. GtkPageSheets finds the parent window by calling back with an id, and the
 * show calls return a handle whose end() closes the sheet from outside. A sheet answers through
 * the callback given when it was shown, be it by a button, by end() or because its window went,
 * and it must do so just once. Answers are checked straight away, while windows leaving the screen
 * are waited for in the main loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/tabs/PageSheets.h"
#include "gui/ui/DialogWindowFrame.h"
#include "support/MainLoop.h"
#include "support/ObjectFreed.h"

namespace mirl {
namespace {

// The dialog windows transient for `parent`.
std::vector<Gtk::Window*> dialogsOf(Gtk::Window& parent) {
    // Hidden windows are left out, so an empty result means that the dialog was closed, whether or
    // not its object is freed yet. The pointers are borrowed and hold only as long as the windows
    // do.
    std::vector<Gtk::Window*> found;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_visible()) found.push_back(window);
    return found;
}

// Searches depth first, the root included, so the first match in child order wins; null when
// nothing matches.
Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root)) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget(*child, match)) return found;
    return nullptr;
}

// Matches the whole label exactly and gives null when no button has it, which is why tests check
// the result before they use it.
Gtk::Button* button(Gtk::Window& dialog, const std::string& label) {
    return dynamic_cast<Gtk::Button*>(findWidget(dialog, [&](Gtk::Widget& widget) {
        auto* b = dynamic_cast<Gtk::Button*>(&widget);
        return b && b->get_label().raw() == label;
    }));
}

// The window is declared before the sheets, so it is destroyed after them and the lookup never
// meets a window that is already gone. The lookup knows one id; for others it returns null.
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

// A page's dialogs are sheets of their window: the window manager may move and close them but
// draws no title bar of its own and offers no minimising, maximising or resizing.
TEST_F(PageSheetsTest, APagesDialogIsFramedAsASheetOfItsWindow) {
    // These are the bits of the Motif window hints, in two separate sets: the value 1 << 3 means
    // minimise among the functions but title among the decorations. The "all" bit turns the others
    // into exclusions, so it has to be clear for the rest to be read as a plain list of what is
    // allowed.
    constexpr unsigned long resize = 1 << 1, move = 1 << 2, minimize = 1 << 3, maximize = 1 << 4,
                            close = 1 << 5, all = 1 << 0;
    constexpr unsigned long border = 1 << 1, handles = 1 << 2, title = 1 << 3, minimizeButton = 1 << 5,
                            maximizeButton = 1 << 6;
    auto dialog = makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::alert, "hello",
                                           DialogFrame{"https://a.test", true}, std::nullopt, false);
    auto shown = sheets.showDialog(windowID, dialog, [](const SheetAnswer&) {});
    ASSERT_TRUE(shown);
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    // The hints are read from the window on the display, so the dialog has to be mapped first.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dialogs[0]->get_mapped(); }));
    auto hints = dialogFrameHints(*dialogs[0]);
    ASSERT_TRUE(hints) << "not on X11";
    EXPECT_EQ(hints->functions & (all | resize | minimize | maximize), 0u) << hints->functions;
    // Move and close are 4 and 32, so of the six function bits named above exactly these two are
    // set, 36 in all.
    EXPECT_EQ(hints->functions & (move | close), move | close);
    EXPECT_EQ(hints->decorations & (all | handles | title | minimizeButton | maximizeButton), 0u)
        << hints->decorations;
    EXPECT_EQ(hints->decorations & border, border);
    shown->end(sheetResponse::abort);
}

TEST_F(PageSheetsTest, APromptShowsTheSiteAndAnswersTheTypedText) {
    auto dialog = makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::prompt, "your name?",
                                           DialogFrame{"https://a.test", true}, "ann", false);
    // Empty until the callback runs, which tells "not answered yet" from an answer with empty
    // text.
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
    // Emitting the signal runs the button's handler before the call returns, so the answer can be
    // checked on the next line without running the main loop.
    g_signal_emit_by_name(button(*dialogs[0], "ok")->gobj(), "clicked");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response, sheetResponse::first);
    EXPECT_EQ(answer->text, "bob");
    // Unlike the answer, the window's leaving may take some turns of the main loop.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return dialogsOf(window).empty(); }));
}

TEST_F(PageSheetsTest, TheLeavePageQuestionAndEndingASheetFromOutside) {
    auto dialog = makeLeavePageDialog(LeaveReason::close, DialogFrame{"https://a.test", true}, false);
    // A list rather than a single value, so that a second answer would show.
    std::vector<int> responses;
    auto shown =
        sheets.showDialog(windowID, dialog, [&](const SheetAnswer& a) { responses.push_back(a.response); });
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(button(*dialogs[0], "close tab"));
    ASSERT_TRUE(button(*dialogs[0], "keep page open"));
    // The answer the page would take has the focus, not the title (which would show selected).
    EXPECT_EQ(dialogs[0]->get_focus(), button(*dialogs[0], "close tab"));
    auto* title = dynamic_cast<Gtk::Label*>(findWidget(*dialogs[0], [](Gtk::Widget& w) {
        auto* label = dynamic_cast<Gtk::Label*>(&w);
        return label && label->get_text() == "close this tab?";
    }));
    ASSERT_TRUE(title);
    int start = 0, end = 0;
    EXPECT_FALSE(title->get_selection_bounds(start, end));
    // The first end() answers with abort; the second, though it carries another response, must add
    // nothing.
    shown->end(sheetResponse::abort);
    shown->end(sheetResponse::first);
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
    // The lookup returns null for a fresh id, and without a parent window no sheet is made.
    EXPECT_FALSE(sheets.showDialog(Uuid::make(), dialog, [](const SheetAnswer&) {}));
}

TEST_F(PageSheetsTest, TheSignInSheetReadsBothFields) {
    std::optional<SheetAnswer> answer;
    auto shown = sheets.showSignIn(windowID, "sign in to a.test", [&](const SheetAnswer& a) { answer = a; });
    auto dialogs = dialogsOf(window);
    ASSERT_EQ(dialogs.size(), 1u);
    // Gtk::PasswordEntry is not derived from Gtk::Entry, so the two searches can't return the same
    // field.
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
    // Held by pointer so that the test can destroy the window while its sheet is open.
    auto parent = std::make_unique<Gtk::Window>();
    parent->present();
    Uuid parentID = Uuid::make();
    // reset() clears the pointer before it deletes the window, so a lookup made while the window
    // is being destroyed already gets null.
    GtkPageSheets own([&](const Uuid& id) -> Gtk::Window* { return id == parentID ? parent.get() : nullptr; });
    auto dialog = makeSiteJavaScriptDialog(SiteJavaScriptDialog::Kind::alert, "hello",
                                           DialogFrame{"https://a.test", true}, std::nullopt, false);
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watched = held;
    std::vector<int> responses;
    // The shared value is moved into the callback, which leaves the callback and its copies as its
    // sole owners. When `watched` expires, the callback has been let go.
    auto shown = own.showDialog(parentID, dialog, [&responses, held = std::move(held)](const SheetAnswer& a) {
        responses.push_back(a.response);
    });
    ASSERT_TRUE(shown);
    ASSERT_EQ(dialogsOf(*parent).size(), 1u);
    parent.reset();
    // The abort arrives while the window is being destroyed, before the main loop runs again.
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return watched.expired(); }, 10));
    // The handle outlives the dialog and may still be used; ending it now must not answer a second
    // time.
    shown->end(sheetResponse::first);
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
}

// The upload panel too: its window going ends it with nothing chosen, takes the chooser off the
// screen and lets go of what its answer holds (the page's waiting request); once the panel goes,
// the toolkit's chooser window is gone too.
TEST_F(PageSheetsTest, AnUploadPanelWhoseWindowGoesAnswersAndLetsGo) {
    // Looked up through the toolkit itself: a C++ wrapper made for a window the toolkit made would
    // outlive that window.
    auto shownChoosers = [] {
        // Returns borrowed pointers. The list belongs to the toolkit and is not released, but the
        // items read from it come with a reference, which is dropped at once so that this lookup
        // keeps no chooser alive.
        std::vector<GtkWidget*> shown;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
            if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) shown.push_back(window);
            g_object_unref(window);
        }
        return shown;
    };
    auto choosersShown = [&] { return shownChoosers().size(); };
    auto parent = std::make_unique<Gtk::Window>();
    parent->present();
    Uuid parentID = Uuid::make();
    GtkPageSheets own([&](const Uuid& id) -> Gtk::Window* { return id == parentID ? parent.get() : nullptr; });
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watched = held;
    std::vector<SheetAnswer> answers;
    auto shown = own.showOpenPanel(parentID, OpenPanelOptions{true, false},
                                   [&answers, held = std::move(held)](const SheetAnswer& a) { answers.push_back(a); });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return choosersShown() == 1; }, 10)) << "no chooser on screen";
    // Set up while the chooser is still known to exist, because its pointer can't be used once the
    // window goes.
    auto freed = test::watchFreed(shownChoosers().front());
    parent.reset();
    ASSERT_EQ(answers.size(), 1u);
    // The answer carries no file list at all, which differs from a list with nothing in it.
    EXPECT_EQ(answers[0].response, sheetResponse::abort);
    EXPECT_FALSE(answers[0].files);
    // Checked without running the main loop: for the panel, the callback has to be gone by the
    // time the window is.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return choosersShown() == 0; }, 10));
    shown->end(sheetResponse::first);
    // Dropping the handle is the last step before the chooser must be freed, so the wait for
    // `*freed` comes after it.
    shown.reset();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return *freed; }, 10)) << "the chooser was never freed";
}

// Ended from outside (the tab went), the panel answers once and leaves the screen.
TEST_F(PageSheetsTest, AnUploadPanelEndedFromOutsideAnswersOnce) {
    std::vector<int> responses;
    auto shown = sheets.showOpenPanel(windowID, OpenPanelOptions{},
                                      [&](const SheetAnswer& a) { responses.push_back(a.response); });
    ASSERT_TRUE(shown);
    // Ended straight after it was made, without waiting for it to appear, so closing has to work
    // at that early point too.
    shown->end(sheetResponse::abort);
    shown->end(sheetResponse::first);
    shown.reset();
    EXPECT_EQ(responses, std::vector<int>{sheetResponse::abort});
    EXPECT_TRUE(test::runMainLoopUntil([&] { return dialogsOf(window).empty(); }, 10));
}

}  // namespace
}  // namespace mirl
