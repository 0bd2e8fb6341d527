#include <glibmm/main.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gui/page/ShellPageFixture.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

// Holds the session's window manager still, as a busy desktop is: what it is asked meanwhile
// waits until it goes on.
class StoppedWindowManager {
public:
    StoppedWindowManager() {
        const char* pid = std::getenv("MIRL_WINDOW_MANAGER_PID");
        pid_ = pid ? std::atoi(pid) : 0;
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) pid_ = 0;
    }
    ~StoppedWindowManager() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

    // Once it has stopped: the signal takes it as the kernel next runs it. Nothing of this
    // process's own is waited for, so the main loop stays as it is.
    bool stopped() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && std::chrono::steady_clock::now() < limit) {
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto end = line.rfind(')');
            if (end != std::string::npos && line.compare(end, 3, ") T") == 0) return true;
        }
        return false;
    }

private:
    int pid_ = 0;
};

class AuxiliaryFocusTest : public test::ShellPageTest {
protected:
    AuxiliaryFocusTest() { pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>"; }

    // Shown, active and holding the server's keyboard: a window hidden while it had the focus
    // keeps the toolkit's active flag.
    bool becomesKey(Gtk::Window& window) {
        return test::runMainLoopUntil(
            [&] { return isKeyWindow(window) && test::XPointer::holdsKeyboard(window); });
    }

};

TEST_F(AuxiliaryFocusTest, ClosingTheAboutOrSettingsWindowGivesTheFocusBackToTheBrowserWindow) {
    openPage("/one", "one");
    ASSERT_TRUE(becomesKey(window()));

    coordinator->showAboutWindow();
    auto* about = coordinator->aboutWindow();
    ASSERT_TRUE(about);
    ASSERT_TRUE(becomesKey(*about));
    about->close();
    EXPECT_TRUE(becomesKey(window()));
    EXPECT_FALSE(about->get_visible());

    // The settings window has no window of its own to return to: the focused one gets it.
    coordinator->showSettingsWindow(state(), "general", true);
    auto* settings = coordinator->settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(becomesKey(*settings));
    coordinator->closeSettingsWindow();
    EXPECT_TRUE(becomesKey(window()));

    // A window that was not key when it closed takes nothing back.
    coordinator->showAboutWindow();
    ASSERT_TRUE(becomesKey(*about));
    window().present();
    ASSERT_TRUE(becomesKey(window()));
    coordinator->showSettingsWindow(state(), "general", false);
    ASSERT_TRUE(becomesKey(*coordinator->settingsWindow()));
    about->hide();
    // Past every idle step the hiding queued.
    bool idle = false;
    Glib::signal_idle().connect_once([&] { idle = true; }, Glib::PRIORITY_LOW);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return idle; }));
    EXPECT_TRUE(isKeyWindow(*coordinator->settingsWindow()));
    EXPECT_TRUE(test::XPointer::holdsKeyboard(*coordinator->settingsWindow()));
    EXPECT_FALSE(isKeyWindow(*about));
}

// A window asked for before the closed one's focus went back keeps it, however late the desktop
// shows it: the user has moved on.
TEST_F(AuxiliaryFocusTest, AWindowOpenedAsAboutClosesKeepsTheFocus) {
    openPage("/one", "one");
    ASSERT_TRUE(becomesKey(window()));
    coordinator->showAboutWindow();
    auto* about = coordinator->aboutWindow();
    ASSERT_TRUE(about);
    ASSERT_TRUE(becomesKey(*about));

    {
        StoppedWindowManager busy;
        ASSERT_TRUE(busy.stopped());
        about->close();
        coordinator->showSettingsWindow(state(), "general", true);
        // Past every idle step the closing queued, with the settings window not yet shown.
        bool idle = false;
        Glib::signal_idle().connect_once([&] { idle = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return idle; }));
    }
    auto* settings = coordinator->settingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(becomesKey(*settings));
    // The desktop answers a move only after all it was asked before.
    test::XPointer::place(*settings, 40, 40);
    EXPECT_TRUE(isKeyWindow(*settings));
    EXPECT_TRUE(test::XPointer::holdsKeyboard(*settings));
    EXPECT_FALSE(isKeyWindow(window()));
}

}  // namespace
