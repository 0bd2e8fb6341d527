#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include "core/model/BrowserSnapshot.h"
#include "support/AcceptedTerms.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

using test::Program;
using test::ProgramBus;
using test::readSession;
using XKeys = test::XPointer;

}  // namespace

// A first run past the terms shows the onboarding over its window; Return through its three
// steps finishes it, and the next start goes straight to the window.
TEST(OnboardingProgram, AFirstRunShowsTheOnboardingAndReturnThroughItCompletesIt) {
    // No display of its own: the keys go through a plain X connection, and GTK isn't there to
    // watch the program's selections.
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    test::FolderWatch watch(home / "data" / "mirl");

    Program mirl(home, {});
    ProgramBus bus;
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "no window";
    ASSERT_TRUE(mirl.running());
    std::optional<XKeys::Point> window;
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return (window = XKeys::shownWindow("start page — mirl")).has_value(); }, 60));
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            auto session = readSession(sessionFile);
            return session && session->preferences.onboardingCompleted == false;
        },
        60))
        << "the onboarding did not mark the run unfinished";

    // Without a window manager the keyboard follows the pointer; Return until the walk-through ends.
    bool completed = false;
    for (int tries = 0; tries < 40 && !completed; ++tries) {
        XKeys::move(*window);
        XKeys::typeKey(GDK_KEY_Return);
        completed = ProgramBus::waitFor(
            [&] {
                auto session = readSession(sessionFile);
                return session && session->preferences.onboardingCompleted == true;
            },
            2);
    }
    ASSERT_TRUE(completed) << "Return did not walk through the onboarding";
    auto session = readSession(sessionFile);
    ASSERT_TRUE(session && session->preferences.alternateSearch);
    EXPECT_EQ(session->preferences.alternateSearch->provider, SearchRedirect::Provider::automatic);
    EXPECT_EQ(session->profiles.at(0).name, "personal") << "continuing kept the profile's own name";
    ASSERT_TRUE(mirl.quit()) << "mirl did not quit cleanly on SIGTERM";
}
