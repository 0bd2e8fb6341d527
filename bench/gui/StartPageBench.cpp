// The start page with all fourteen widgets, built and laid out in a real window.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <memory>

#include "EveryStartWidget.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetGrid.h"
#include "support/MainLoop.h"

namespace {

using namespace mirl;

// Goal: all fourteen widgets built and laid out at 1000 × 800 under 40 ms, once the process has
// shown a start page. The first page of a process also loads the fonts, the theme's style sheets
// and icons and the clocks' locale data, 150 to 350 ms paid once: timed with the builds it added
// 8 to 17 ms to the average of twenty and hid what a build costs. It is built untimed first and
// reported apart (cold_first_ms).
void BM_StartPageWithEveryWidget(benchmark::State& state) {
    static bool ready = gtk_init_check();
    if (!ready) {
        state.SkipWithError("no display");
        return;
    }
    Gtk::init_gtkmm_internals();
    bench::EveryStartWidget scene;
    auto& window = scene.window;
    auto& toplevel = scene.toplevel;
    auto showPage = [&] {
        auto page = std::make_unique<StartPage>(*window, false);
        toplevel.set_child(*page);
        test::runMainLoopUntil(
            [&] { return page->grid().cardIDs().size() == 14 && page->grid().get_width() > 0; });
        return page;
    };
    static double coldFirst = [&] {
        auto start = std::chrono::steady_clock::now();
        auto page = showPage();
        std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        toplevel.unset_child();
        return elapsed.count();
    }();
    for (auto _ : state) {
        auto page = showPage();
        state.PauseTiming();
        toplevel.unset_child();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["cold_first_ms"] = coldFirst;
    window->windowWillClose();
}
BENCHMARK(BM_StartPageWithEveryWidget)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
