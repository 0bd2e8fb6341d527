#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>
#include <sstream>

#include "core/app/Appearance.h"
#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DesktopAppearance.h"
#include "gui/profiles/ProfileReorderRow.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/MainLoop.h"
#include "support/RunningProgram.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace profile_reorder_test {

using Pointer = test::XPointer;

template <class T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// A real window with three profiles, A, B and C, whose profile list the real pointer drags in.
class ProfileReorderTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
        // Without a window manager, the toolkit's drag protocol can address a drag window that
        // is already gone; such an X error is harmless here but would end the process.
        Pointer::ignoreServerErrors();
    }
    void SetUp() override {
        std::vector<Profile> three;
        for (const char* name : {"A", "B", "C"}) {
            Profile profile;
            profile.name = name;
            three.push_back(profile);
        }
        three[0].id = profileID;
        app.profiles = three;
        for (const auto& profile : three) ids.push_back(profile.id);
        state = app.openWindow(profileID, std::nullopt, false);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->set_default_size(900, 600);
        window->present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return window->get_width() > 0; }, 60));
        controls = findWidget<SidebarControls>(*window);
        ASSERT_TRUE(controls);
    }
    void TearDown() override {
        window.reset();
        state->windowWillClose();
    }

    std::vector<Uuid> order() {
        std::vector<Uuid> shown;
        for (const auto& profile : app.profiles.get()) shown.push_back(profile.id);
        return shown;
    }
    // Opens the sidebar's profile list and waits until its rows stand in the profiles' order.
    bool openList() {
        if (!controls->profilePickerShown()) controls->toggleProfilePicker();
        return test::runMainLoopUntil([&] {
            const auto& rows = controls->profileRows();
            if (rows.size() != ids.size() || !controls->profilePicker().get_mapped()) return false;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->profileID() != order()[i] || rows[i]->get_height() <= 0) return false;
            return true;
        }, 60);
    }
    ProfileReorderRow& row(const Uuid& id) {
        for (auto* shown : controls->profileRows())
            if (shown->profileID() == id) return *shown;
        throw std::runtime_error("no row");
    }

    std::vector<Uuid> ids;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
    SidebarControls* controls = nullptr;
    static constexpr Pointer pointer{};
};

TEST_F(ProfileReorderTest, DraggingCBeforeBWithThePointerMovesItAndTheSessionKeepsTheOrder) {
    const Uuid a = ids[0], b = ids[1], c = ids[2];
    ASSERT_TRUE(openList());
    // A press and a move of 3 points start nothing.
    auto start = pointer.centreOf(row(c).handle());
    pointer.move(start);
    Pointer::settle();
    pointer.button(true);
    Pointer::settle();
    pointer.glide(start, {start.first + 2, start.second + 2}, 2);
    Pointer::settle();
    EXPECT_EQ(activeProfileDrag(), nullptr);
    // Past 4 points the drag starts, with the profile's id as upper-case text, and C dims.
    std::pair<int, int> moved{start.first + 2, start.second - 6};
    pointer.glide({start.first + 2, start.second + 2}, moved, 3);
    ASSERT_TRUE(test::runMainLoopUntil([] { return activeProfileDrag() != nullptr; }, 30)) << "no drag started";
    EXPECT_EQ(activeProfileDrag()->profile, c);
    EXPECT_EQ(activeProfileDrag()->text, c.toString());
    EXPECT_EQ(activeProfileDrag()->window, state->id);
    EXPECT_NEAR(row(c).get_opacity(), 0.45, 0.01);
    EXPECT_DOUBLE_EQ(row(b).get_opacity(), 1);

    // The upper quarter of B: C would land before it, and B shows the line at its top.
    auto target = [&] { return pointer.at(row(b), row(b).get_width() / 2.0, row(b).get_height() / 4.0); };
    pointer.glide(moved, target());
    const ProfileDropPosition before{b, false};
    bool over = false;
    for (int i = 0; i < 400 && !over; ++i) {
        auto to = target();
        pointer.move({to.first + i % 2, to.second});
        Pointer::settle();
        over = row(b).highlight() == before;
    }
    ASSERT_TRUE(over) << "B never showed the line";
    EXPECT_FALSE(row(a).highlight());
    EXPECT_FALSE(row(c).highlight());
    EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(controls->profilePicker().gobj()), 3));
    test::saveWidgetPicture(GTK_WIDGET(controls->profilePicker().gobj()), "profile-list-mid-drag");
    // The same moment in the dark appearance.
    DesktopAppearance look(MirlAppearance::shared(), defaults);
    defaults.setString(appearanceChoiceKey, "dark");
    EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(controls->profilePicker().gobj()), 3));
    test::saveWidgetPicture(GTK_WIDGET(controls->profilePicker().gobj()), "profile-list-mid-drag-dark");
    defaults.setString(appearanceChoiceKey, "system");
    EXPECT_EQ(row(b).highlight(), before);
    pointer.button(false);
    ASSERT_TRUE(test::runMainLoopUntil([] { return activeProfileDrag() == nullptr; }, 30)) << "the drag never ended";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return order() == std::vector<Uuid>{a, c, b}; }, 30));
    // The list follows, with nothing dimmed or lined.
    ASSERT_TRUE(openList());
    for (const auto& id : ids) {
        EXPECT_DOUBLE_EQ(row(id).get_opacity(), 1);
        EXPECT_FALSE(row(id).highlight());
    }

    app.saveSessionNow();
    std::ifstream file(app.sessionFile());
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::vector<Uuid> saved;
    for (const auto& profile : decodeSnapshot(bytes.str()).profiles) saved.push_back(profile.id);
    EXPECT_EQ(saved, (std::vector<Uuid>{a, c, b}));

    // The next launch of the program reads that session and keeps the order: a new window
    // makes it write the session again, its profiles in the order it holds them.
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    const auto folder = home / "data" / "mirl";
    makeDirectory(home / "data");
    makeDirectory(folder);
    writeFileAtomically(folder / "session.json", bytes.str());
    test::FolderWatch watch(folder);
    test::Program mirl(home, {});
    test::ProgramBus bus;
    ASSERT_TRUE(test::ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120))
        << "the program showed no window";
    const auto windowsBefore =
        decodeSnapshot(bytes.str()).windows.value_or(std::vector<SavedWindow>{}).size();
    ASSERT_TRUE(bus.activate("newWindow"));
    std::optional<BrowserSnapshot> relaunched;
    ASSERT_TRUE(test::ProgramBus::waitFor(
        [&] {
            relaunched = test::readSession(folder / "session.json");
            return relaunched && relaunched->windows && relaunched->windows->size() > windowsBefore;
        },
        120))
        << "the program did not save its second window";
    saved.clear();
    for (const auto& profile : relaunched->profiles) saved.push_back(profile.id);
    EXPECT_EQ(saved, (std::vector<Uuid>{a, c, b}));
    ASSERT_TRUE(mirl.quit()) << "mirl did not quit cleanly on SIGTERM";
}

TEST_F(ProfileReorderTest, MoveUpAndDownFromTheMenuStopAtTheEnds) {
    const Uuid a = ids[0], b = ids[1], c = ids[2];
    ASSERT_TRUE(openList());
    EXPECT_FALSE(row(a).neighborID(-1));
    EXPECT_EQ(row(a).neighborID(1), b);
    EXPECT_FALSE(row(c).neighborID(1));
    // The first profile does not move up; the last does not move down.
    row(a).move(-1);
    row(c).move(1);
    EXPECT_EQ(order(), (std::vector<Uuid>{a, b, c}));
    // The menu's items: A one place down, then C one place up.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(row(a).gobj()), "reorder.move-down", nullptr));
    EXPECT_EQ(order(), (std::vector<Uuid>{b, a, c}));
    ASSERT_TRUE(openList());
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(row(c).gobj()), "reorder.move-up", nullptr));
    EXPECT_EQ(order(), (std::vector<Uuid>{b, c, a}));
}

}  // namespace profile_reorder_test
