/*
 * Checks how a window's state picks its profile, stores changes, announces them, names its native
 * window and saves itself. A change made through updateProfile is split: tabs and selection stay
 * in the window's workspace, while the rest goes to the profile in the application. Observers hear
 * of it on a later turn of the main queue, but the native title follows at once. Each test
 * declares the environment before the application and the application before the window, so they
 * are destroyed in the reverse order.
 */
#include <gtest/gtest.h>

#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "support/FakeNativeWindow.h"
#include "support/TestEnvironment.h"

using namespace mirl;

namespace {

using test::FakeNativeWindow;

SavedTab tabTitled(std::string title) {
    SavedTab tab;
    tab.title = std::move(title);
    return tab;
}

}  // namespace

// An explicit profile argument comes first, then the saved window's choice, then the first profile
// in the list. The test needs the environment to supply at least two profiles.
TEST(BrowserWindowStateSpine, ChoosesTheProfileAndFallsBackToTheFirst) {
    test::TestEnvironment env;
    BrowserApplication app(env.environment());
    auto first = app.profiles.get()[0].id, second = app.profiles.get()[1].id;

    BrowserWindowState fresh(app, std::nullopt, std::nullopt);
    EXPECT_EQ(fresh.selectedProfileID.get(), first);
    EXPECT_TRUE(fresh.sidebar.sidebarVisible.get());
    EXPECT_TRUE(fresh.tabStrip.workspaces.empty());

    SavedWindow saved;
    saved.selectedProfile = second;
    saved.sidebarVisible = false;
    BrowserWindowState restored(app, saved, std::nullopt);
    EXPECT_EQ(restored.id, saved.id);
    EXPECT_EQ(restored.selectedProfileID.get(), second);
    EXPECT_FALSE(restored.sidebar.sidebarVisible.get());
    EXPECT_FALSE(restored.sidebar.sidebarPresented.get());

    // This id belongs to no profile, and the same saved window is used twice: alone it falls back
    // to the first profile, with an argument the argument decides.
    saved.selectedProfile = Uuid::make();  // a deleted profile
    BrowserWindowState fallback(app, saved, std::nullopt);
    EXPECT_EQ(fallback.selectedProfileID.get(), first);
    BrowserWindowState argument(app, saved, second);
    EXPECT_EQ(argument.selectedProfileID.get(), second);
}

TEST(BrowserWindowStateSpine, TheWritePathSplitsLayoutFromProfileData) {
    test::TestEnvironment env;
    BrowserApplication app(env.environment());
    auto id = app.profiles.get()[0].id;
    BrowserWindowState window(app, std::nullopt, std::nullopt);
    TabGroup group;
    // The groups are set on the workspace beforehand and not touched by the change below, which
    // must leave them in place when it writes the tabs back.
    window.tabStrip.workspaces[id].groups = std::vector<TabGroup>{group};
    window.tabStrip.workspaces[id].sidebarOrder = std::vector<Uuid>{group.id};

    auto tab = tabTitled("news");
    window.updateProfile(id, [&](Profile& p) {
        p.tabs.push_back(tab);
        p.selectedTab = tab.id;
        p.name = "renamed";
    });
    const Profile& stored = *app.profile(id);
    EXPECT_EQ(stored.name, "renamed");
    // The tabs were added to the profile in the callback, yet the stored profile has none: they
    // belong to this window, so another window on the same profile can have its own.
    EXPECT_TRUE(stored.tabs.empty());
    EXPECT_FALSE(stored.selectedTab);
    EXPECT_EQ(window.tabStrip.workspaces[id].tabs, std::vector<SavedTab>{tab});
    EXPECT_EQ(window.tabStrip.workspaces[id].selectedTab, tab.id);
    ASSERT_TRUE(window.tabStrip.workspaces[id].groups);
    EXPECT_EQ(window.tabStrip.workspaces[id].groups->size(), 1u);
    EXPECT_EQ(window.savedTabs(id).size(), 1u);
    EXPECT_TRUE(app.savePending());
}

TEST(BrowserWindowStateSpine, ManyChangesInOneTurnAnnounceOnceOnTheNextTurn) {
    test::TestEnvironment env;
    BrowserApplication app(env.environment());
    BrowserWindowState window(app, std::nullopt, std::nullopt);
    int announcements = 0;
    window.objectWillChange.connect([&] { ++announcements; });
    auto id = app.profiles.get()[0].id;
    // Ten changes queue a single announcement. None is delivered inside the loop, so an observer
    // does not run while a change is half done.
    for (int i = 0; i < 10; ++i) window.updateProfile(id, [&](Profile& p) { p.emoji = std::to_string(i); });
    EXPECT_EQ(announcements, 0);
    env.mainQueue.runUntilIdle();
    EXPECT_EQ(announcements, 1);
}

TEST(BrowserWindowStateSpine, WindowTitleRule) {
    struct Case {
        const char* tabTitle;
        const char* expected;
    };
    // Space at the ends is trimmed and space inside is kept. A title with nothing left gives the
    // application name alone, without the dash.
    const Case cases[] = {
        {" news \n", "news \u2014 mirl"}, {"  \n\t", "mirl"}, {"", "mirl"}, {"a b", "a b \u2014 mirl"},
    };
    for (const auto& c : cases) EXPECT_EQ(windowTitle(c.tabTitle), c.expected) << c.tabTitle;

    test::TestEnvironment env;
    BrowserApplication app(env.environment());
    BrowserWindowState window(app, std::nullopt, std::nullopt);
    FakeNativeWindow native;
    window.setNativeWindow(&native);
    // Attaching the native window writes the title straight away, before there is any tab.
    EXPECT_EQ(native.text, "mirl");
    auto id = app.profiles.get()[0].id;
    auto tab = tabTitled("page");
    // The tab now has three titles. Being pinned, it shows the pinned one ahead of the custom
    // title and the page's own.
    tab.customTitle = "mine";
    tab.pinned = true;
    tab.pinnedTitle = "pin";
    window.updateProfile(id, [&](Profile& p) {
        p.tabs = {tab};
        p.selectedTab = tab.id;
    });
    EXPECT_EQ(native.text, "pin \u2014 mirl");
    int sets = native.titleSets;
    window.updateWindowTitle();
    EXPECT_EQ(native.titleSets, sets);  // unchanged titles are not set again
}

TEST(BrowserWindowStateSpine, SavedWindowLeavesPrivateProfilesOut) {
    test::TestEnvironment env;
    BrowserApplication app(env.environment());
    Profile secret;
    secret.privateMode = true;
    app.profiles.modify([&](auto& all) { all.push_back(secret); });
    // The window is opened on the private profile, so saving has to replace the selection as well
    // as leave out the workspace.
    BrowserWindowState window(app, std::nullopt, secret.id);
    window.tabStrip.workspaces[secret.id].tabs = {tabTitled("hidden")};
    window.tabStrip.workspaces[app.profiles.get()[1].id].tabs = {tabTitled("kept")};
    auto saved = window.savedWindow();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->selectedProfile, app.profiles.get()[0].id);
    EXPECT_EQ(saved->workspaces.size(), 1u);
    EXPECT_FALSE(saved->workspaces.count(secret.id));

    FakeNativeWindow native;
    window.setNativeWindow(&native);
    // The frame is saved as text, origin first and then size, and is read from the native window
    // attached just above.
    EXPECT_EQ(window.savedWindow()->frame, "{{10, 20}, {800, 600}}");

    // With only the private profile left there is nothing that may be written, so no saved window
    // is returned at all.
    app.profiles.modify([&](auto& all) { std::erase_if(all, [](const Profile& p) { return !p.privateMode; }); });
    EXPECT_FALSE(window.savedWindow());
}
