#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>

#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowErrorAlert.h"
#include "support/MainLoop.h"
#include "support/TestEnvironment.h"

using namespace mirl;

namespace {

// The real windows of an application launched from a damaged session.
class WindowErrorAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    WindowErrorAlertTest() {
        makeDirectory(env.dataDirectory(), 0700);
        writeFileAtomically(env.dataDirectory() / "session.json", R"({"version":2,"profiles":[{"id":)", 0600);
        BrowserApplication::Options options;
        options.waitsForTerms = false;
        app = std::make_unique<BrowserApplication>(env.environment(), std::move(options));
        env.settle();
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.erroralerttest.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, *app);
    }
    ~WindowErrorAlertTest() override {
        coordinator.reset();
        for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns)
            g_main_context_iteration(nullptr, FALSE);
        app.reset();
    }

    BrowserWindowState& window() { return *app->windows->front(); }
    MirlBrowserWindow& nativeWindow() { return *coordinator->windowFor(window()); }
    DestructiveAlert* shownAlert() {
        auto* alert = nativeWindow().errorAlert().alert();
        return alert && test::runMainLoopUntil([&] { return alert->is_visible(); }, 30) ? alert : nullptr;
    }
    // The name of the copy of the session set aside.
    std::string keptCopy() {
        for (const auto& entry : std::filesystem::directory_iterator(env.dataDirectory()))
            if (entry.path().filename().string().starts_with("session-unreadable-"))
                return entry.path().filename().string();
        return "";
    }

    test::TestEnvironment env;
    std::unique_ptr<BrowserApplication> app;
    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<GtkWindowCoordinator> coordinator;
};

}  // namespace

// The launch that could not restore the session says so in the first window, naming the copy it
// kept; "ok" puts the message away.
TEST_F(WindowErrorAlertTest, ADamagedSessionIsToldInTheWindowNamingTheCopyKept) {
    ASSERT_FALSE(keptCopy().empty());
    coordinator->restoreWindows();
    ASSERT_EQ(app->windows->size(), 1u);
    auto* alert = shownAlert();
    ASSERT_TRUE(alert) << "the window showed no alert";
    EXPECT_TRUE(alert->get_modal());
    EXPECT_EQ(alert->get_transient_for(), &nativeWindow());
    const std::string told = alert->informativeLabel().get_text();
    EXPECT_EQ(told.rfind("The session couldn’t be restored. A backup was retained: " + keptCopy() + ". ", 0), 0u)
        << told;
    EXPECT_EQ(window().error.get(), told);
    EXPECT_TRUE(nativeWindow().hasAttachedSheet());

    g_signal_emit_by_name(alert->button(0).gobj(), "clicked");
    EXPECT_FALSE(window().error.get());
    EXPECT_FALSE(nativeWindow().errorAlert().alert());
    EXPECT_FALSE(nativeWindow().hasAttachedSheet());
}

// While the window has an error text the alert shows it, a new text takes its place, and a text
// put away by the window itself takes the alert down.
TEST_F(WindowErrorAlertTest, TheAlertFollowsTheWindowsErrorText) {
    coordinator->restoreWindows();
    ASSERT_TRUE(shownAlert());
    g_signal_emit_by_name(shownAlert()->button(0).gobj(), "clicked");

    window().error = std::string("use a valid website address");
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeLabel().get_text(), "use a valid website address");
    window().error = std::string("Web Inspector isn’t available.");
    EXPECT_EQ(nativeWindow().errorAlert().alert(), alert);
    EXPECT_EQ(alert->informativeLabel().get_text(), "Web Inspector isn’t available.");
    window().error = std::nullopt;
    EXPECT_FALSE(nativeWindow().errorAlert().alert());
    EXPECT_FALSE(alert->is_visible());
    EXPECT_FALSE(nativeWindow().hasAttachedSheet());
}
