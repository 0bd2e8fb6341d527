#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabListView.h"
#include "gui/windows/WindowRootView.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"

namespace {

using namespace mirl;

// A window of `count` tabs on screen with its sidebar.
struct SidebarScene : test::WebApplication<> {
    explicit SidebarScene(int count) {
        state = app.openWindow(profileID, std::nullopt, false);
        std::vector<SavedTab> saved;
        for (int i = 0; i < count; ++i) {
            SavedTab tab;
            tab.title = "page " + std::to_string(i);
            tab.address = "http://127.0.0.1:9/" + std::to_string(i);
            saved.push_back(tab);
        }
        state->tabStrip.workspaces[profileID].tabs = saved;
        state->tabStrip.workspaces[profileID].selectedTab = saved.front().id;
        state->restoreProfileTabs(profileID);
        root = std::make_unique<WindowRootView>(*state);
        dock = std::make_unique<SidebarDock>(*state);
        root->setSidebar(*dock);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1200, 800);
        root->installInto(*window);
        window->present();
        test::runMainLoopUntil([&] { return dock->sidebar().tabList().get_height() > 0; });
        drain();
    }
    ~SidebarScene() {
        window->unset_child();
        root.reset();
        dock.reset();
        state->windowWillClose();
        window->destroy();
    }
    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    TabListView& list() { return dock->sidebar().tabList(); }

    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<SidebarDock> dock;
    std::unique_ptr<Gtk::Window> window;
};

SidebarScene& scene() {
    static auto* made = new SidebarScene(1000);
    return *made;
}

SidebarScene& scene200() {
    static auto* made = new SidebarScene(200);
    return *made;
}

// Reading the window's 1,000 tabs into the list: the rows, their geometry and the rows built
// for the viewport, with the layout pass that follows. One frame is 16 ms.
void BM_BuildSidebarListOf1000Tabs(benchmark::State& benchState) {
    auto& s = scene();
    for (auto _ : benchState) {
        s.list().refresh();
        SidebarScene::drain();
    }
}
BENCHMARK(BM_BuildSidebarListOf1000Tabs)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One scroll step of 36 points through the 1,000 rows: rows leave and enter the viewport.
void BM_ScrollSidebarListOf1000Tabs(benchmark::State& benchState) {
    auto& s = scene();
    auto adjustment = s.list().get_vadjustment();
    for (auto _ : benchState) {
        double next = adjustment->get_value() + 36;
        if (next > adjustment->get_upper() - adjustment->get_page_size()) next = 0;
        adjustment->set_value(next);
        s.list().mountVisible();
        SidebarScene::drain();
    }
}
BENCHMARK(BM_ScrollSidebarListOf1000Tabs)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One update of the sidebar of 200 tabs as the window announces a change: a tab's title
// changes, its row follows and the list reads the window again. With `structural` the change
// also clears the window's cached layout, as opening, closing or moving a tab does. One frame
// is 16 ms.
void BM_UpdateSidebarOf200Tabs(benchmark::State& benchState) {
    auto& s = scene200();
    const bool structural = benchState.range(0) != 0;
    auto tabs = s.state->tabs();
    std::size_t next = 0;
    int round = 0;
    for (auto _ : benchState) {
        auto& tab = *tabs[next];
        next = (next + 1) % tabs.size();
        tab.title = "page " + std::to_string(next) + " (" + std::to_string(++round) + ")";
        if (structural) s.state->sidebarEntryCache.reset();
        s.state->objectWillChange.emit();
        SidebarScene::drain();
    }
}
BENCHMARK(BM_UpdateSidebarOf200Tabs)
    ->ArgName("structural")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
