#include "gui/page/ShellPageFixture.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/windows/AuxiliaryWindows.h"

#include <glibmm/main.h>

using namespace mirl;

namespace {

class AuxiliaryFocusTest : public test::ShellPageTest {
protected:
    AuxiliaryFocusTest() { pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>"; }

    bool becomesKey(Gtk::Window& window) {
        return test::runMainLoopUntil([&] { return window.is_active(); });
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
    EXPECT_TRUE(coordinator->settingsWindow()->is_active());
}

}  // namespace
