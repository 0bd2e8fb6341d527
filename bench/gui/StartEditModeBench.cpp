// Entering and leaving the start page's edit mode with all fourteen widgets in a real window: the
// main thread's processor time from the toggle until the window has drawn the frame that shows it.
// Goal: at most one frame's work, 16 ms, each way (enter_ms, leave_ms; the iteration time is their
// mean). Edit mode changes what the cards show, not which cards there are.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../ThreadTime.h"
#include "EveryStartWidget.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetGrid.h"
#include "support/MainLoop.h"
#include "support/WindowPicture.h"

namespace {

using namespace mirl;

double editToggleMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StartPageEditModeToggle(benchmark::State& state) {
    static bool ready = gtk_init_check();
    if (!ready) {
        state.SkipWithError("no display");
        return;
    }
    Gtk::init_gtkmm_internals();
    bench::EveryStartWidget scene;
    auto& window = scene.window;
    auto& toplevel = scene.toplevel;
    auto page = std::make_unique<StartPage>(*window, false);
    toplevel.set_child(*page);
    test::runMainLoopUntil(
        [&] { return page->grid().cardIDs().size() == 14 && page->grid().get_width() > 0; });
    // The first entry and leaving also load the edit controls' icons and styles, once a process.
    for (int warm = 0; warm < 2; ++warm) {
        page->model().toggleEditing();
        test::waitForFrames(GTK_WIDGET(toplevel.gobj()), 2);
    }
    std::vector<double> entering, leaving;
    const bench::HeldToItsProcessor held;
    for (auto _ : state) {
        const bool enters = !page->model().state().editing;
        const double start = bench::threadSeconds();
        page->model().toggleEditing();
        test::waitForFrames(GTK_WIDGET(toplevel.gobj()), 1);
        const double spent = bench::threadSeconds() - start;
        (enters ? entering : leaving).push_back(spent * 1000);
        state.SetIterationTime(spent);
    }
    state.counters["enter_ms"] = editToggleMedian(entering);
    state.counters["leave_ms"] = editToggleMedian(leaving);
    toplevel.unset_child();
    page.reset();
    window->windowWillClose();
}
BENCHMARK(BM_StartPageEditModeToggle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
