#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <filesystem>

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsControls.h"
#include "gui/settings/SettingsView.h"
#include "platform/DefaultBrowser.h"
#include "support/MainLoop.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

// The test session's own folders; none outside it, where the row would change the user's desktop.
std::optional<std::filesystem::path> sessionFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !std::getenv("MIRL_IN_TEST_SESSION")) return std::nullopt;
    return std::filesystem::path(value);
}

// "make mirl the default browser…" in the general pane, against the desktop's real list of
// default applications in the test session's folders.
class DefaultBrowserRowTest : public WindowTest {
protected:
    // GIO reads the desktop files once per process: ours is there before anything asks.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
        if (const auto data = sessionFolder("XDG_DATA_HOME"))
            installDesktopFile(*data, desktopFileFor(*resourceBytes(desktopFileName), MIRL_PROGRAM));
    }
    ~DefaultBrowserRowTest() override { settings.set_visible(false); }

    void press() {
        auto* row = dynamic_cast<SettingsButtonRow*>(settings.view()->findAnchor("default-browser"));
        ASSERT_TRUE(row);
        g_signal_emit_by_name(row->button().gobj(), "clicked");
    }

    MirlSettingsWindow settings;
};

TEST_F(DefaultBrowserRowTest, ARefusalShowsInTheBrowserWindowAndTheNextTryRegistersHttpsThenHttp) {
    const auto config = sessionFolder("XDG_CONFIG_HOME");
    if (!config || !sessionFolder("XDG_DATA_HOME")) GTEST_SKIP() << "only inside scripts/test-session";
    const auto list = *config / "mimeapps.list";
    // A folder in the list's place: the desktop can't write it.
    std::filesystem::remove_all(list);
    std::filesystem::create_directories(list);
    settings.showSection(*window, windowActions(*window), "general");
    settings.present();
    press();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->error.get().has_value(); }, 10));
    EXPECT_FALSE(window->error.get()->empty());

    window->error = std::nullopt;
    std::filesystem::remove_all(list);
    press();
    EXPECT_FALSE(window->error.get()) << *window->error.get();
    const std::string written = readFile(list);
    const auto https = written.find("x-scheme-handler/https=app.quorvel.mirl.desktop");
    const auto http = written.find("x-scheme-handler/http=app.quorvel.mirl.desktop");
    ASSERT_NE(https, std::string::npos) << written;
    ASSERT_NE(http, std::string::npos) << written;
    EXPECT_LT(https, http) << written;
}

}  // namespace
}  // namespace mirl::test
