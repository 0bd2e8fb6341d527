// The start page with all fourteen widgets, built and laid out in a real window.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/start/StartWidgetKind.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetGrid.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

namespace {

using namespace mirl;

// Goal: all fourteen widgets built and laid out at 1000 × 800 under 40 ms.
void BM_StartPageWithEveryWidget(benchmark::State& state) {
    static bool ready = gtk_init_check();
    if (!ready) {
        state.SkipWithError("no display");
        return;
    }
    Gtk::init_gtkmm_internals();
    test::WebApplication<> web;
    web.app.updateProfile(web.profileID, [](Profile& profile) {
        Personalization p;
        p.widgets.clear();
        for (auto kind : allStartWidgetKinds()) p.widgets.push_back(toString(kind));
        profile.personalization = p;
    });
    auto window = web.app.openWindow(web.profileID, std::nullopt, false);
    Gtk::Window toplevel;
    toplevel.set_default_size(1000, 800);
    toplevel.present();
    for (auto _ : state) {
        auto page = std::make_unique<StartPage>(*window, false);
        toplevel.set_child(*page);
        test::runMainLoopUntil(
            [&] { return page->grid().cardIDs().size() == 14 && page->grid().get_width() > 0; });
        state.PauseTiming();
        toplevel.unset_child();
        page.reset();
        state.ResumeTiming();
    }
    window->windowWillClose();
}
BENCHMARK(BM_StartPageWithEveryWidget)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
