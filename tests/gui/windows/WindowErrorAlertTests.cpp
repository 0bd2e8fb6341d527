#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>

#include <map>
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
    WindowErrorAlertTest() { launch({{"session.json", R"({"version":2,"profiles":[{"id":)"}}); }
    // Launches with these files of the data folder damaged, the windows' coordinator made
    // before the launch sequence runs, as the program does.
    void launch(const std::map<std::string, std::string>& damaged) {
        makeDirectory(env.dataDirectory(), 0700);
        for (const auto& [name, text] : damaged) writeFileAtomically(env.dataDirectory() / name, text, 0600);
        BrowserApplication::Options options;
        options.waitsForTerms = false;
        app = std::make_unique<BrowserApplication>(env.environment(), std::move(options));
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.erroralerttest.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, *app);
        env.settle();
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
    // The name of the copy of a file set aside.
    std::string keptCopy(const std::string& prefix = "session-unreadable-") {
        for (const auto& entry : std::filesystem::directory_iterator(env.dataDirectory()))
            if (entry.path().filename().string().starts_with(prefix)) return entry.path().filename().string();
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

// Side files that couldn't be read are told in the window too, each naming its copy and why it
// was set aside, below the session's own problem.
TEST_F(WindowErrorAlertTest, DamagedSideFilesAreToldInTheWindowNamingTheirCopies) {
    coordinator.reset();
    app.reset();
    for (const auto& entry : std::filesystem::directory_iterator(env.dataDirectory()))
        std::filesystem::remove(entry.path());
    launch({{"session.json", R"({"version":2,"profiles":[{"id":)"},
            {"downloads.json", "[{\"id\":"},
            {"start-timers.json", "not json"}});
    const auto downloads = keptCopy("downloads-unreadable-"), timers = keptCopy("start-timers-unreadable-");
    ASSERT_FALSE(downloads.empty());
    ASSERT_FALSE(timers.empty());
    coordinator->restoreWindows();
    auto* alert = shownAlert();
    ASSERT_TRUE(alert) << "the window showed no alert";
    const std::string told = alert->informativeLabel().get_text();
    EXPECT_EQ(told.rfind("The session couldn’t be restored. A backup was retained: " + keptCopy() + ". ", 0),
              0u)
        << told;
    for (const auto& line :
         {"The downloads list couldn’t be read. A backup was retained: " + downloads + ". ",
          "The start page timers couldn’t be read. A backup was retained: " + timers + ". "})
        EXPECT_NE(told.find("\n\n" + line), std::string::npos) << told;

    // A problem told while the window is open joins the alert on show.
    app->fileProblem.emit("The learned address-bar choices couldn’t be read. A backup was retained: x.json.");
    EXPECT_EQ(nativeWindow().errorAlert().alert(), alert);
    EXPECT_NE(std::string(alert->informativeLabel().get_text()).find("\n\nThe learned address-bar choices"),
              std::string::npos);
    g_signal_emit_by_name(alert->button(0).gobj(), "clicked");
    EXPECT_FALSE(window().error.get());
}
