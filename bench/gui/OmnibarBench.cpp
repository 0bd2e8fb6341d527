#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/Visit.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

namespace {

using namespace mirl;

constexpr int visitCount = 50000;

// A window whose profile has visited 50,000 pages, with the address bar's overlay on screen.
// Background work waits until asked, so what is timed is the main thread's share alone.
struct OmnibarScene : test::WebApplication<> {
    OmnibarScene() {
        const Date now = clock.now();
        app.updateProfile(profileID, [&](Profile& profile) {
            profile.history.reserve(visitCount);
            for (int i = 0; i < visitCount; ++i) {
                const std::string n = std::to_string(i);
                profile.history.push_back(*makeVisit("page number " + n + " about tartan and weaving",
                                                     "https://site" + std::to_string(i % 700) + ".example/articles/" + n,
                                                     Date{now.secondsSinceReferenceDate - i * 60.0}));
            }
        });
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1200, 800);
        window->set_child(stack);
        overlay = std::make_unique<OmnibarOverlay>(*state, state->omnibar);
        stack.add_overlay(*overlay);
        window->present();
        test::runMainLoopUntil([&] { return window->get_width() > 0; });
        drain();
    }
    ~OmnibarScene() {
        stack.remove_overlay(*overlay);
        overlay.reset();
        state->windowWillClose();
        window->destroy();
    }
    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    // One more visit, as a page load records it: the prepared history is stale.
    void recordVisit(int n) {
        app.updateProfile(profileID, [&](Profile& profile) {
            profile.history.insert(profile.history.begin(),
                                   *makeVisit("fresh " + std::to_string(n), "https://fresh.example/" + std::to_string(n),
                                              clock.now()));
        });
    }

    Gtk::Overlay stack;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<OmnibarOverlay> overlay;
    std::unique_ptr<Gtk::Window> window;
};

OmnibarScene& omnibarScene() {
    static auto* made = new OmnibarScene();
    return *made;
}

// Opening the address bar after a new visit, as the first opening does: the panel appears, the
// engine starts on the history it has not prepared yet, and the card lays out. One frame is
// 16 ms.
void BM_OpenAddressBarWith50000Visits(benchmark::State& benchState) {
    auto& s = omnibarScene();
    int n = 0;
    for (auto _ : benchState) {
        benchState.PauseTiming();
        s.state->dismissOmnibar();
        s.background.runAll();
        OmnibarScene::drain();
        s.recordVisit(n++);
        OmnibarScene::drain();
        benchState.ResumeTiming();
        s.state->showOmnibar(false, "");
        OmnibarScene::drain();
    }
    benchState.counters["visits"] = static_cast<double>(s.state->historySize(s.profileID));
}
BENCHMARK(BM_OpenAddressBarWith50000Visits)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One keystroke in the open bar: the engine's update on the main thread and the panel's
// refresh of its rows, footer and icons.
void BM_RefreshAddressBarPanelWith50000Visits(benchmark::State& benchState) {
    auto& s = omnibarScene();
    s.state->showOmnibar(false, "");
    s.background.runAll();
    OmnibarScene::drain();
    const std::vector<std::string> queries{"t", "ta", "tar", "tart", "tarta", "tartan"};
    std::size_t i = 0;
    for (auto _ : benchState) {
        s.state->omnibar.setQuery(queries[i++ % queries.size()]);
        OmnibarScene::drain();
        // The search runs off the main thread; its answer comes back to it and shows.
        benchState.PauseTiming();
        s.background.runAll();
        benchState.ResumeTiming();
        OmnibarScene::drain();
    }
}
BENCHMARK(BM_RefreshAddressBarPanelWith50000Visits)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
