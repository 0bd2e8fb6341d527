// A second of a start page that shows the clock with seconds, a running timer, a running
// stopwatch and the weather: the three cards draw their time again and the window renders the
// frame that follows. Goal: at most 2 ms of main-thread time per second (the CPU column).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "core/app/BrowserApplication.h"
#include "core/start/StartTimerService.h"
#include "core/weather/WeatherService.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/start/StartClockViews.h"
#include "gui/start/StartTimingWidget.h"
#include "gui/start/StartWeatherWidget.h"
#include "support/FakeWeather.h"
#include "support/MainLoop.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

namespace {

using namespace mirl;

// Time is simulated: each iteration moves the test clock on by one second instead of waiting for
// it, so the CPU time of one iteration is the cost of one second on screen. The 50 iterations
// cover 50 such seconds.
void BM_StartPageSecond(benchmark::State& state) {
    test::TestEnvironment env;
    // Declared before the application, so it is destroyed after the application that uses its
    // providers.
    test::FakeWeather fake;
    BrowserApplication::Options options;
    options.weatherProviders = fake.owned();
    BrowserApplication app(env.environment(), std::move(options));
    app.onboardingVisible = false;
    auto window = app.openWindow(std::nullopt, std::nullopt, false);
    auto preferences = app.preferences();
    // The city is set before the weather card exists; the geocode request awaited below is
    // answered for the same name.
    preferences.weatherCity = "Lisbon";
    app.setPreferences(preferences);
    auto profile = window->selectedProfileID.get();
    // Starts both the countdown and the stopwatch in the profile's one record, which the two
    // timing cards below share.
    app.startTimers().update(profile, false, [](StartTimerRecord& r, Date t) {
        r.countdown.start(t);
        r.stopwatch.toggle(t);
    });

    Gtk::Window toplevel;
    toplevel.set_default_size(1200, 300);
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 16);
    StartWidgetOptions seconds;
    seconds.clockSeconds = true;
    StartClockWidget clock(seconds, std::nullopt);
    StartTimingWidget timer(app.startTimers(), profile, false, false, false, true);
    // Differs from the timer card only in the fourth argument.
    StartTimingWidget stopwatch(app.startTimers(), profile, false, true, false, true);
    StartWeatherWidget weather(*window, app.weather(), false);
    for (Gtk::Widget* card : std::initializer_list<Gtk::Widget*>{&clock, &timer, &stopwatch, &weather}) {
        card->set_size_request(280, 280);
        row.append(*card);
    }
    toplevel.set_child(row);
    toplevel.present();
    // The answers are given only once a geocode request has been recorded, so there is one to
    // answer.
    test::runMainLoopUntil([&] { return !fake.geocodes.empty(); }, 60);
    fake.answerGeocode({"Lisbon", 38.72, -9.14});
    fake.answerOpen(test::snapshotAt(21.4));
    // Lets the first frames, with the weather's arrival, pass before timing starts.
    test::waitForFrames(GTK_WIDGET(toplevel.gobj()), 3);

    for (auto _ : state) {
        env.clock.advance(std::chrono::seconds(1));
        // The cards are updated by hand here; the weather card is left as it is.
        clock.update();
        timer.update();
        stopwatch.update();
        // Waiting for the frame brings its layout and drawing into the measured time.
        test::waitForFrames(GTK_WIDGET(toplevel.gobj()), 1);
    }
    toplevel.destroy();
}
BENCHMARK(BM_StartPageSecond)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
