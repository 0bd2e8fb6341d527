#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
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

// A data folder past the first run whose session holds the profiles A and B, neither of them
// personalised yet.
std::vector<Uuid> writeTwoProfiles(const test::TempDir& home) {
    test::acceptShippedTerms(home / "data");
    const auto folder = home / "data" / "mirl";
    makeDirectory(home / "data");
    makeDirectory(folder);
    BrowserSnapshot session;
    for (const char* name : {"A", "B"}) {
        Profile profile;
        profile.name = name;
        session.profiles.push_back(profile);
    }
    session.preferences.onboardingCompleted = true;
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));
    return {session.profiles[0].id, session.profiles[1].id};
}

const Profile* find(const BrowserSnapshot& session, const Uuid& id) {
    for (const auto& profile : session.profiles)
        if (profile.id == id) return &profile;
    return nullptr;
}

}  // namespace

// The menu's Edit Profile… opens the editor of the window's profile; Return in it saves, and the
// profile's personalization reaches session.json.
TEST(ProgramProfiles, EditProfileThenReturnWritesThePersonalizationIntoTheSession) {
    // No display of its own: the keys go through a plain X connection, and GTK isn't there to
    // read the selections the program owns.
    test::TempDir home;
    const auto ids = writeTwoProfiles(home);
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    test::FolderWatch watch(home / "data" / "mirl");

    Program mirl(home, {});
    ProgramBus bus;
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "no window";
    ASSERT_TRUE(mirl.running());
    ASSERT_FALSE(readSession(sessionFile)->profiles[0].personalization);

    // The menu acts on the window that has the keyboard: without a window manager the keyboard
    // follows the pointer, so the pointer goes over the window.
    std::optional<XKeys::Point> browser;
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return (browser = XKeys::shownWindow("start page — mirl")).has_value(); }, 60))
        << "the window does not show the start page";
    std::optional<XKeys::Point> editor;
    for (int tries = 0; tries < 20 && !editor; ++tries) {
        XKeys::move(*browser);
        ASSERT_TRUE(bus.activate("editProfile"));
        ProgramBus::waitFor([&] { return (editor = XKeys::shownWindow("edit profile")).has_value(); }, 3);
    }
    ASSERT_TRUE(editor) << "Edit Profile… showed no editor";
    // The editor has the keyboard once the toolkit has taken it in; Return until it goes.
    bool closed = false;
    for (int tries = 0; tries < 20 && !closed; ++tries) {
        XKeys::move(*editor);
        XKeys::typeKey(GDK_KEY_Return);
        closed = ProgramBus::waitFor([] { return !XKeys::shownWindow("edit profile"); }, 3);
    }
    ASSERT_TRUE(closed) << "Return did not save and close the editor";

    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            auto session = readSession(sessionFile);
            const Profile* a = session ? find(*session, ids[0]) : nullptr;
            return a && a->personalization;
        },
        60))
        << "the personalization was not saved";
    const Profile a = *find(*readSession(sessionFile), ids[0]);
    EXPECT_EQ(a.name, "A");
    EXPECT_DOUBLE_EQ(a.personalization->tintStrength, 0.06);
    EXPECT_EQ(a.personalization->windowTransparency, std::optional<double>(0));
    EXPECT_EQ(a.personalization->privateUsesProfileColor, std::optional<bool>(false));
    EXPECT_FALSE(a.personalization->customTint);
    // The other profile was not edited.
    EXPECT_FALSE(find(*readSession(sessionFile), ids[1])->personalization);
    ASSERT_TRUE(mirl.quit()) << "mirl did not quit cleanly on SIGTERM";
}
