/*
 * Times sidebarLayout() on a window of 1,000 grouped tabs, once with sidebarEntryCache cleared
 * before each call and once with it left filled. Each benchmark builds its own GroupedWindow ahead
 * of its loop, so the setup is not timed. The scene puts tabs and groups into the workspace and
 * the profile first, then has the window restore its tabs from them.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/windows/BrowserWindowState.h"
#include "support/TestEnvironment.h"

namespace {

using namespace mirl;

// A window state with 1,000 tabs in 50 groups of 20 (ten of them pinned to the profile), on
// pages that load nothing.
struct GroupedWindow {
    GroupedWindow() : app(env.environment()) {
        app.onboardingVisible = false;
        auto profileID = app.profiles.get()[0].id;
        window = app.openWindow(profileID, std::nullopt, false);
        auto& workspace = window->tabStrip.workspaces[profileID];
        std::vector<TabGroup> local, pinned;
        for (int g = 0; g < 50; ++g) {
            TabGroup group;
            // The first ten groups need savedTabs to hold a list, because the tab loop below
            // appends through it.
            if (g < 10) group.savedTabs.emplace();
            (g < 10 ? pinned : local).push_back(group);
        }
        for (int i = 0; i < 1000; ++i) {
            SavedTab tab;
            tab.title = "page " + std::to_string(i);
            tab.address = "https://example.com/" + std::to_string(i);
            // Tabs 0 to 199 fall in pinned groups 0 to 9; tab 200 gives g = 10 and so local[0].
            const int g = i / 20;
            if (g < 10) {
                auto& group = pinned[static_cast<std::size_t>(g)];
                SavedTab member = tab;
                // The group's saved copy gets an id of its own, and the open tab points to it
                // through groupMemberID.
                member.id = Uuid::make();
                member.groupID = group.id;
                group.savedTabs->push_back(member);
                tab.groupID = group.id;
                tab.groupMemberID = member.id;
            } else {
                tab.groupID = local[static_cast<std::size_t>(g - 10)].id;
            }
            workspace.tabs.push_back(tab);
        }
        workspace.groups = local;
        // The pinned groups must be in the profile before the restore on the next line.
        app.updateProfile(profileID, [&](Profile& p) { p.pinnedGroups = pinned; });
        window->restoreProfileTabs(profileID);
    }
    test::TestEnvironment env;
    BrowserApplication app;
    std::shared_ptr<BrowserWindowState> window;
};

// A full rebuild of the window's entry list; the goal is one frame (16 ms).
void BM_WindowEntryListRebuild(benchmark::State& state) {
    GroupedWindow w;
    for (auto _ : state) {
        // Without this reset only the first pass would build the list.
        w.window->sidebarEntryCache.reset();
        auto layout = w.window->sidebarLayout();
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_WindowEntryListRebuild)->Unit(benchmark::kMillisecond);

// Asking again while nothing changed: the cached list.
void BM_WindowEntryListReuse(benchmark::State& state) {
    GroupedWindow w;
    // Fills the cache untimed, so the first timed call already finds it.
    w.window->sidebarLayout();
    for (auto _ : state) {
        auto layout = w.window->sidebarLayout();
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_WindowEntryListReuse)->Unit(benchmark::kMillisecond);

}  // namespace

