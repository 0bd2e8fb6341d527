#include <glibmm/main.h>

#include "gui/page/ShellPageFixture.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/ui/KeyWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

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
    fprintf(stderr, "DEBUG present browser\n");
    window().present();
    ASSERT_TRUE(becomesKey(window()));
    fprintf(stderr, "DEBUG show settings\n");
    coordinator->showSettingsWindow(state(), "general", false);
    ASSERT_TRUE(becomesKey(*coordinator->settingsWindow()));
    fprintf(stderr, "DEBUG hide about\n");
    about->hide();
    // Past every idle step the hiding queued.
    bool idle = false;
    Glib::signal_idle().connect_once([&] { idle = true; }, Glib::PRIORITY_LOW);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return idle; }));
    EXPECT_TRUE(isKeyWindow(*coordinator->settingsWindow()));
    EXPECT_TRUE(test::XPointer::holdsKeyboard(*coordinator->settingsWindow()));
    EXPECT_FALSE(isKeyWindow(*about));
}

}  // namespace
