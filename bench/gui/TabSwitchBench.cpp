#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/windows/WindowRootView.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "web/WebKitPage.h"

namespace {

using namespace mirl;

// A window of 100 tabs on screen, two of them with loaded web views.
struct Scene : test::WebApplication<> {
    Scene() {
        server.server.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<html><head><title>" + req.get_param_value("n") + "</title></head><body>" +
                                std::string(2000, 'x') + "</body></html>",
                            "text/html");
        });
        server.start();
        state = app.openWindow(profileID, std::nullopt, false);
        std::vector<SavedTab> saved;
        for (int i = 0; i < 100; ++i) {
            SavedTab tab;
            tab.title = "page " + std::to_string(i);
            tab.address = server.url("/page?n=" + std::to_string(i));
            saved.push_back(tab);
        }
        state->tabStrip.workspaces[profileID].tabs = saved;
        state->tabStrip.workspaces[profileID].selectedTab = saved.front().id;
        state->restoreProfileTabs(profileID);
        root = std::make_unique<WindowRootView>(*state);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1200, 800);
        root->installInto(*window);
        window->present();
        auto tabs = state->tabs();
        first = tabs[0];
        second = tabs[50];
        for (auto& tab : {first, second}) {
            state->selectTab(*tab);
            tab->load(*tab->url.get());
            test::runMainLoopUntil([&] { return !tab->loading.get() && tab->title.get() != ""; });
            drain();
        }
    }
    ~Scene() {
        window->unset_child();
        root.reset();
        state->windowWillClose();
        window->destroy();
    }
    // Runs what is ready on the main loop without waiting.
    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<Gtk::Window> window;
    std::shared_ptr<BrowserTab> first, second;
};

// Selecting the other of two live tabs: the model's change, the root view's update (the web
// view moves to the new host) and the layout pass that follows, all on the main thread.
void BM_SwitchTabIn100TabWindow(benchmark::State& benchState) {
    static Scene* scene = new Scene();
    bool flip = false;
    for (auto _ : benchState) {
        auto& tab = flip ? *scene->first : *scene->second;
        flip = !flip;
        scene->state->selectTab(tab);
        scene->root->update();
        // The layout and drawing the switch queued.
        auto* clock = scene->window->get_frame_clock().get();
        if (clock) gdk_frame_clock_request_phase(clock->gobj(), GDK_FRAME_CLOCK_PHASE_LAYOUT);
        Scene::drain();
    }
    benchState.counters["tabs"] = static_cast<double>(scene->state->tabs().size());
}
BENCHMARK(BM_SwitchTabIn100TabWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
