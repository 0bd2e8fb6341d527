#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordVault.h"
#include "gui/app/ApplicationActivityFeed.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/passwords/PasswordEditorView.h"
#include "gui/passwords/PasswordImportView.h"
#include "gui/passwords/PasswordSettingsView.h"
#include "gui/passwords/PasswordVaultPanel.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "support/FakePasswordSaving.h"
#include "support/MainLoop.h"
#include "support/PasswordFakes.h"
#include "support/TempDir.h"
#include "support/ToolkitLeaks.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

namespace mirl::test {
namespace {

using Keys = XPointer;
using namespace std::chrono_literals;

// The settings window's passwords section as the program shows it: a window of a real
// application whose activity the desktop model follows, under the session's window manager.
// Each second window the section opens takes the keyboard from it; the application must stay
// active all along, or the logins lock.
class PasswordWindows : public WindowTest {
protected:
    static void SetUpTestSuite() {
        // As the program's run of its application names it: the file chooser notes the chosen
        // file under that name.
        g_set_prgname("mirl");
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    PasswordWindows() {
        // One application id per test: a process registers an id once.
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.passwordwindows.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        feed = std::make_unique<ApplicationActivityFeed>(gtkApp, env.desktop, env.mainQueue);
        resigned = env.desktop.applicationDidResignActive.connect([this] { ++resignations; });
        gtkApp->add_window(settings);
        settings.showSection(*window, windowActions(*window), "passwords");
        settings.present();
        EXPECT_TRUE(runMainLoopUntil([&] { return settings.is_active() && settings.passwords(); }, 60));
        EXPECT_TRUE(env.desktop.applicationActive);
    }
    ~PasswordWindows() override {
        resigned.disconnect();
        settings.set_visible(false);
        gtkApp->remove_window(settings);
        feed.reset();
        for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns)
            g_main_context_iteration(nullptr, FALSE);
    }

    PasswordSettingsView& pane() { return *settings.passwords(); }
    PasswordManager& manager() { return pane().manager(); }
    bool settleUntil(const std::function<bool()>& done) {
        return runMainLoopUntil(
            [&] {
                env.settle();
                return done();
            },
            60);
    }
    void store(const std::string& origin, const std::string& username, const std::string& password) {
        PasswordVault::write(env.logins, passwordOffer(first, origin, username, password), false);
    }
    void unlock() {
        manager().unlock();
        env.owner.answer(OwnerAuthentication::Outcome::success);
        ASSERT_TRUE(settleUntil([&] { return manager().unlocked.get(); }));
    }
    // Lets the time pass in which the application would count as inactive, had no window of it
    // the keyboard: it is still active and the logins are still open.
    void expectStillActive(const char* when) {
        Keys::settle();
        env.clock.advance(2 * ApplicationActivityFeed::settle);
        env.settle();
        EXPECT_TRUE(env.desktop.applicationActive) << when;
        EXPECT_TRUE(manager().unlocked.get()) << when;
        EXPECT_EQ(resignations, 0) << when;
    }
    // Waits until the window has the keyboard, then checks that it is the application's.
    void expectActiveWindowOfTheApplication(Gtk::Window& second, const char* what) {
        ASSERT_TRUE(runMainLoopUntil([&] { return second.is_active(); }, 30))
            << what << " never had the keyboard";
        EXPECT_EQ(second.get_application(), gtkApp) << what;
        EXPECT_FALSE(settings.is_active()) << what;
        expectStillActive(what);
    }
    // The screen point at the widget's centre once its window's layout has settled: the same
    // over two frames.
    XPointer::Point settledCentreOf(Gtk::Widget& widget) {
        std::optional<XPointer::Point> last;
        for (int frames = 0; frames < 100; ++frames) {
            waitForFrames(GTK_WIDGET(widget.get_root()->gobj()), 1);
            if (!widget.is_drawable() || widget.get_width() <= 0) continue;
            auto now = Keys::centreOf(widget);
            if (last == now) return now;
            last = now;
        }
        ADD_FAILURE() << "the widget never settled";
        return last.value_or(XPointer::Point{0, 0});
    }
    void click(Gtk::Widget& widget) {
        Keys::move(settledCentreOf(widget));
        Keys::click();
    }
    // Clicks the field with the real pointer and types over its text.
    void typeInto(Gtk::Entry& field, const std::string& text) {
        click(field);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(field.get_root()->gobj()));
                return focus && (focus == GTK_WIDGET(field.gobj()) ||
                                 gtk_widget_is_ancestor(focus, GTK_WIDGET(field.gobj())));
            },
            10));
        Keys::typeKey(GDK_KEY_a, true);
        Keys::typeText(text);
        ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text().raw() == text; }, 10))
            << field.get_text().raw();
    }

    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<ApplicationActivityFeed> feed;
    MirlSettingsWindow settings;
    sigc::connection resigned;
    int resignations = 0;
};

TEST_F(PasswordWindows, TheEditorAddsALoginTypedIntoIt) {
    unlock();
    click(pane().panel().emptyAddButton());
    ASSERT_TRUE(settleUntil([&] { return pane().editor() && pane().editor()->get_visible(); }));
    auto& editor = *pane().editor();
    EXPECT_EQ(editor.titleLabel().get_text().raw(), "add a password");
    expectActiveWindowOfTheApplication(editor, "the editor");

    typeInto(editor.websiteField(), "https://typed.example");
    typeInto(editor.usernameField(), "ann");
    typeInto(editor.passwordField(), "typed-secret");
    expectStillActive("typing in the editor");
    // Return saves, as its default button does.
    Keys::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(settleUntil([&] { return !pane().editor(); }));
    EXPECT_EQ(PasswordVault::readSecret(env.logins, first, "https://typed.example", "ann").password,
              "typed-secret");
    ASSERT_TRUE(runMainLoopUntil([&] { return settings.is_active(); }, 30))
        << "the settings window came not back";
    expectStillActive("after saving");
}

TEST_F(PasswordWindows, TheEditorChangesASavedLogin) {
    store("https://example.com", "ann", "old");
    unlock();
    ASSERT_TRUE(settleUntil([&] { return pane().panel().editButton().is_drawable(); }));
    click(pane().panel().editButton());
    ASSERT_TRUE(settleUntil([&] { return pane().editor() && pane().editor()->get_visible(); }));
    auto& editor = *pane().editor();
    EXPECT_EQ(editor.titleLabel().get_text().raw(), "edit password");
    expectActiveWindowOfTheApplication(editor, "the editor");
    typeInto(editor.passwordField(), "new-secret");
    click(editor.saveButton());
    ASSERT_TRUE(settleUntil([&] { return !pane().editor(); }));
    EXPECT_EQ(PasswordVault::readSecret(env.logins, first, "https://example.com", "ann").password,
              "new-secret");
    expectStillActive("after saving");
}

TEST_F(PasswordWindows, TheChooserTakesATypedPathAndTheReviewSheetImports) {
    unlock();
    TempDir folder;
    const auto csv = folder / "logins.csv";
    std::ofstream(csv)
        << "url,username,password\nhttps://one.example/login,ann,first\nhttps://two.example,bob,second\n";

    toolkitFileChooserShown();
    click(pane().panel().emptyImportButton());
    // The toolkit's own file chooser: a window of the process, though not one the program made.
    // Its windows are looked at through the toolkit alone: a gtkmm wrapper made for a window the
    // toolkit made stays behind once that window is gone.
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(settleUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            auto* candidate = GTK_WINDOW(item->data);
            const char* title = gtk_window_get_title(candidate);
            if (gtk_widget_get_visible(GTK_WIDGET(candidate)) && title && std::string(title) == "import passwords")
                chooser = candidate;
        }
        g_list_free(toplevels);
        return chooser && gtk_window_is_active(chooser);
    })) << "no file chooser had the keyboard";
    expectStillActive("the chooser");
    // Ctrl+L asks for a typed location; Return takes it.
    Keys::typeKey(GDK_KEY_l, true);
    Keys::settle();
    Keys::typeText(csv.string());
    Keys::settle();
    Keys::typeKey(GDK_KEY_Return);

    ASSERT_TRUE(settleUntil([&] { return pane().importReview() && pane().importReview()->get_visible(); }))
        << "no review sheet";
    auto& sheet = *pane().importReview();
    expectActiveWindowOfTheApplication(sheet, "the review sheet");
    EXPECT_EQ(manager().review.get()->entries.size(), 2u);
    // Return imports, as its default button does.
    Keys::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(settleUntil([&] { return !pane().importReview() && !manager().busy.get(); }));
    EXPECT_EQ(PasswordVault::readEntries(env.logins, first).size(), 2u);
    expectStillActive("after importing");
}

TEST_F(PasswordWindows, TheDeleteAlertConfirmsWithItsKeys) {
    store("https://example.com", "ann", "saved");
    unlock();
    ASSERT_TRUE(settleUntil([&] { return pane().panel().deleteButton().is_drawable(); }));
    click(pane().panel().deleteButton());
    ASSERT_TRUE(settleUntil([&] { return pane().deleteConfirmation() != nullptr; }));
    auto& alert = *pane().deleteConfirmation();
    expectActiveWindowOfTheApplication(alert, "the alert");
    // Return alone confirms nothing; Ctrl+Return deletes.
    Keys::typeKey(GDK_KEY_Return);
    expectStillActive("Return in the alert");
    EXPECT_EQ(PasswordVault::readEntries(env.logins, first).size(), 1u);
    Keys::typeKey(GDK_KEY_Return, true);
    ASSERT_TRUE(settleUntil([&] { return PasswordVault::readEntries(env.logins, first).empty(); }));
    expectStillActive("after deleting");
}

// The desktop's authentication agent is another program whose dialog takes the keyboard; when
// it closes, the desktop may leave the keyboard elsewhere until the user comes back.
TEST_F(PasswordWindows, AnUnlockApprovedWhileAnotherProgramHasTheKeyboardOpensWhenTheUserComesBack) {
    store("https://example.com", "ann", "saved");
    manager().unlock();
    ASSERT_TRUE(manager().authenticating.get());
    char program[] = "xmessage", name[] = "-name", agentName[] = "mirl-test-agent", text[] = "authenticate";
    char* argv[] = {program, name, agentName, text, nullptr};
    GPid agent = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &agent, &error))
        << (error ? error->message : "");
    ASSERT_TRUE(runMainLoopUntil([&] { return !settings.is_active(); }, 30))
        << "the agent never had the keyboard";
    env.clock.advance(2 * ApplicationActivityFeed::settle);
    env.settle();
    EXPECT_FALSE(env.desktop.applicationActive);

    // Approved, but the keyboard stays with the other program for two seconds.
    env.owner.answer(OwnerAuthentication::Outcome::success);
    for (int step = 0; step < 100; ++step) {
        env.clock.advance(20ms);
        env.settle();
    }
    EXPECT_FALSE(manager().unlocked.get());
    EXPECT_TRUE(manager().authenticating.get());
    EXPECT_TRUE(pane().panel().lockedNotice().get_visible());

    kill(agent, SIGTERM);
    g_spawn_close_pid(agent);
    settings.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return settings.is_active(); }, 30));
    ASSERT_TRUE(settleUntil([&] {
        env.clock.advance(20ms);
        return manager().unlocked.get();
    }));
    EXPECT_FALSE(manager().error.get());
    EXPECT_TRUE(settleUntil([&] { return !pane().panel().lockedNotice().get_visible(); }));
}

}  // namespace
}  // namespace mirl::test
