#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/model/WindowWorkspace.h"
#include "core/sidebar/ProfileSidebarPreview.h"
#include "core/sidebar/window/SidebarPreviewTabs.h"
#include "core/windows/BrowserWindowState.h"
#include "support/TestEnvironment.h"

namespace {

using namespace mirl;
namespace Preview = ProfileSidebarPreview;

// A window whose second profile holds 1,000 tabs in 50 groups of 20, in an order that names
// every group, and has been shown in the window, so its tabs are live there. It has a long
// history too, which the preview must not copy.
struct FiftyGroups {
    FiftyGroups() : app(env.environment()) {
        app.onboardingVisible = false;
        first = app.profiles.get()[0].id;
        second = app.profiles.get()[1].id;
        window = app.openWindow(first, std::nullopt, false);
        WindowWorkspace workspace;
        workspace.groups.emplace();
        std::vector<Uuid> order;
        for (int g = 0; g < 50; ++g) {
            TabGroup group;
            group.name = "group " + std::to_string(g);
            workspace.groups->push_back(group);
            order.push_back(group.id);
        }
        workspace.sidebarOrder = order;
        for (int i = 0; i < 1000; ++i) {
            SavedTab tab;
            tab.title = "page " + std::to_string(i);
            tab.address = "https://example.com/" + std::to_string(i);
            tab.groupID = (*workspace.groups)[static_cast<std::size_t>(i / 20)].id;
            workspace.tabs.push_back(tab);
        }
        workspace.selectedTab = workspace.tabs[500].id;
        window->tabStrip.workspaces[second] = workspace;
        app.updateProfile(second, [](Profile& profile) {
            for (int i = 0; i < 100'000; ++i) {
                Visit visit;
                visit.title = "visit " + std::to_string(i);
                visit.address = "https://example.org/" + std::to_string(i);
                profile.history.push_back(std::move(visit));
            }
        });
        window->selectProfile(second, false);
        window->selectProfile(first, false);
    }

    test::TestEnvironment env;
    BrowserApplication app;
    std::shared_ptr<BrowserWindowState> window;
    Uuid first, second;
};

// What every frame of a swipe towards that profile reads afresh: the profile as the window
// holds it, the preview's entries, the live-tab map and the selection of each row; the goal is
// at most 1 ms.
void BM_SwipePreviewFrameFiftyGroups(benchmark::State& state) {
    FiftyGroups setup;
    const Profile& stored = *setup.app.profile(setup.second);
    const WindowWorkspace* workspace = &setup.window->tabStrip.workspaces.at(setup.second);
    const ProfileRuntime* runtime = setup.app.runtime(setup.second);
    std::size_t entries = 0, live = 0;
    for (auto _ : state) {
        const auto record = Preview::windowRecord(stored, workspace);
        const auto shown = Preview::entries(record, workspace);
        const auto tabs =
            Preview::liveTabs(*setup.window, setup.window->pinPreviews, setup.window->groupPreviews, stored);
        std::size_t selected = 0;
        for (const auto& entry : shown)
            if (entry.tab && Preview::isSelected(record, runtime, entry.tab->id)) ++selected;
        benchmark::DoNotOptimize(selected);
        entries = shown.size();
        live = tabs.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["live tabs"] = static_cast<double>(live);
}
BENCHMARK(BM_SwipePreviewFrameFiftyGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
