// Opening the settings window at "general" for a browser window: a fresh settings view with its
// sidebar and pane, laid out and drawn in the one settings window that is kept between openings.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>

#include "core/windows/BrowserWindowState.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsView.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

namespace {

using namespace mirl;

struct SettingsScene : test::WebApplication<> {
    SettingsScene() {
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        settings = std::make_unique<MirlSettingsWindow>();
        settings->showSection(*state, windowActions(*state), "general");
        settings->present();
        test::runMainLoopUntil([&] { return settings->view() && settings->view()->get_mapped(); });
        drain();
    }
    ~SettingsScene() {
        settings->set_visible(false);
        settings.reset();
        state->windowWillClose();
    }
    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlSettingsWindow> settings;
};

// Goal: under 150 ms from the request until the new content is laid out and drawn.
void BM_OpenSettingsAtGeneral(benchmark::State& benchState) {
    static SettingsScene* scene = new SettingsScene();
    for (auto _ : benchState) {
        scene->settings->showSection(*scene->state, windowActions(*scene->state), "general");
        scene->settings->present();
        // The layout and drawing the new content queued.
        if (auto clock = scene->settings->get_frame_clock())
            gdk_frame_clock_request_phase(clock->gobj(), GDK_FRAME_CLOCK_PHASE_LAYOUT);
        SettingsScene::drain();
        benchmark::DoNotOptimize(scene->settings->view()->pane());
    }
}
BENCHMARK(BM_OpenSettingsAtGeneral)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
