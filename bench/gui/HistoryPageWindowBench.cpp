// The history page of a real window over 50,000 visits: opening it, and a keystroke in its
// search field until the matching rows are listed and drawn. Unlike the model's own bench
// (HistoryPageBench), this counts what the toolkit does with the rows.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/windows/BrowserWindowState.h"
#include "gui/library/HistoryView.h"
#include "gui/library/LibraryPageViews.h"
#include "platform/LibraryFileCache.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

namespace {

using namespace mirl;
using HistorySteady = std::chrono::steady_clock;

constexpr int historyVisits = 50'000;

double historyMilliseconds(HistorySteady::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<Visit> manyHistoryVisits() {
    const char* words[] = {"news", "weather", "recipes", "docs", "music", "travel", "shop", "mail"};
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> visits;
    visits.reserve(historyVisits);
    for (int n = 0; n < historyVisits; ++n) {
        Visit visit;
        std::string word = words[n % 8], other = words[(n / 8) % 8];
        visit.title = word + " " + other + " — page " + std::to_string(n % 997);
        visit.address =
            "https://www." + word + std::to_string(n % 311) + ".example/" + other + "/" + std::to_string(n);
        visit.date = now.addingSeconds(-37.0 * n);
        visits.push_back(std::move(visit));
    }
    return visits;
}

void historyDrawn(Gtk::Window& window) {
    if (auto clock = window.get_frame_clock())
        gdk_frame_clock_request_phase(clock->gobj(), GDK_FRAME_CLOCK_PHASE_LAYOUT);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Runs the main loop until the window has painted a frame: a page opens in a window already on
// screen, whose own first frame (the renderer made, the theme loaded) is not the page's.
void historyFramePainted(Gtk::Window& window) {
    test::runMainLoopUntil([&] { return window.get_mapped() && window.get_frame_clock(); });
    bool painted = false;
    auto* clock = window.get_frame_clock()->gobj();
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    window.queue_draw();
    test::runMainLoopUntil([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
}

struct HistoryScene : test::WebApplication<ThreadBackgroundQueue> {
    HistoryScene() {
        app.updateProfile(profileID, [](Profile& p) { p.history = manyHistoryVisits(); });
        state = app.openWindow(profileID, std::nullopt, false);
        toplevel.set_default_size(1000, 800);
        // As the program's start does: the calendar's libraries read into the system's cache,
        // the calendar itself made only by the first page.
        readAheadCalendarLibraries();
        // As a browser window does: what the library pages need is made ready at idle after
        // its first frame, which the window has had time to reach.
        prepareLibraryPagesAfterFirstFrame(toplevel);
        toplevel.present();
        historyFramePainted(toplevel);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    ~HistoryScene() {
        toplevel.unset_child();
        page.reset();
        state->windowWillClose();
    }
    struct Opening {
        // Until a frame showing the first screen of rows was painted.
        HistorySteady::duration firstScreen{};
        // Until the whole history was ready and its rows took input, drawn.
        HistorySteady::duration ready{};
    };
    // Opens a new page and waits until its history is ready.
    Opening open() {
        toplevel.unset_child();
        page.reset();
        Opening opening;
        const auto start = HistorySteady::now();
        // As the page area does as it makes a library page.
        prepareBusyIndicatorPicture();
        page = std::make_unique<HistoryView>(*state, state->library, windowActions(*state));
        toplevel.set_child(*page);
        // A frame painted with rows mounted shows the first screen.
        struct Watch {
            HistoryScene* scene;
            HistorySteady::time_point start;
            std::optional<HistorySteady::duration> painted;
        } watch{this, start, std::nullopt};
        auto* clock = toplevel.get_frame_clock()->gobj();
        const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Watch* watch) {
                                                            auto& page = *watch->scene->page;
                                                            if (!watch->painted && !page.boundRows().empty() &&
                                                                page.list().get_height() > 0)
                                                                watch->painted = HistorySteady::now() - watch->start;
                                                        }),
                                                        &watch);
        test::runMainLoopUntil([&] { return watch.painted.has_value(); });
        g_signal_handler_disconnect(clock, handler);
        opening.firstScreen = *watch.painted;
        test::runMainLoopUntil([&] { return !page->presentation().isBusy(); });
        historyDrawn(toplevel);
        opening.ready = HistorySteady::now() - start;
        return opening;
    }

    std::shared_ptr<BrowserWindowState> state;
    Gtk::Window toplevel;
    std::unique_ptr<HistoryView> page;
};

HistoryScene* historyScene() {
    static bool ready = gtk_init_check();
    if (!ready) return nullptr;
    Gtk::init_gtkmm_internals();
    static HistoryScene* made = new HistoryScene();
    return made;
}

// Goal: the first screen of rows drawn within 150 ms of opening the page. The process's first
// opening (the page's widget kinds and styles met for the first time, unless the window made
// them ready) is reported apart from the later ones, and so is the moment the whole history is
// ready (its rows take input).
void BM_HistoryPageWindowOpening(benchmark::State& state) {
    auto* shown = historyScene();
    if (!shown) return state.SkipWithError("no display");
    const bool first = !shown->page;
    std::optional<HistoryScene::Opening> firstOpening;
    double laterScreen = 0, laterReady = 0;
    for (auto _ : state) {
        const auto opening = shown->open();
        if (first && !firstOpening) {
            firstOpening = opening;
            continue;
        }
        laterScreen = std::max(laterScreen, historyMilliseconds(opening.firstScreen));
        laterReady = std::max(laterReady, historyMilliseconds(opening.ready));
    }
    if (firstOpening) {
        state.counters["first_opening_ms"] = historyMilliseconds(firstOpening->firstScreen);
        state.counters["first_opening_ready_ms"] = historyMilliseconds(firstOpening->ready);
    }
    state.counters["longest_later_opening_ms"] = laterScreen;
    state.counters["longest_later_ready_ms"] = laterReady;
}
BENCHMARK(BM_HistoryPageWindowOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the keystroke benches gather: each keystroke's own work, the time until its rows are
// drawn, and whether the list was ever empty while the search ran.
struct KeystrokeTimes {
    double longestKeystroke = 0, longestShown = 0;
    std::vector<double> shownTimes;
    std::size_t emptied = 0;

    // After the keystroke that began at `start` and returned now: waits until its rows are drawn.
    void follow(HistoryView& page, Gtk::Window& toplevel, HistorySteady::time_point start) {
        longestKeystroke = std::max(longestKeystroke, historyMilliseconds(HistorySteady::now() - start));
        test::runMainLoopUntil([&] {
            if (page.presentation().listItems->empty() && page.presentation().isBusy()) ++emptied;
            return !page.presentation().isBusy();
        });
        historyDrawn(toplevel);
        shownTimes.push_back(historyMilliseconds(HistorySteady::now() - start));
        longestShown = std::max(longestShown, shownTimes.back());
    }

    void report(benchmark::State& state) {
        std::sort(shownTimes.begin(), shownTimes.end());
        if (!shownTimes.empty()) state.counters["median_until_shown_ms"] = shownTimes[shownTimes.size() / 2];
        state.counters["longest_keystroke_ms"] = longestKeystroke;
        state.counters["longest_until_shown_ms"] = longestShown;
        state.counters["empty_while_searching"] = static_cast<double>(emptied);
    }
};

// Goals: a keystroke's own main-thread work (the field's change running the query) within
// 16 ms, and its rows listed and drawn within 50 ms; the old rows stay listed meanwhile.
void BM_HistoryPageWindowKeystroke(benchmark::State& state) {
    auto* shown = historyScene();
    if (!shown) return state.SkipWithError("no display");
    if (!shown->page) shown->open();
    auto& page = *shown->page;
    // Typed as a user types: one character at a time, then taken back one at a time.
    std::vector<std::string> keystrokes;
    for (std::string word : {"news we", "recipes", "r"}) {
        for (std::size_t i = 1; i <= word.size(); ++i) keystrokes.push_back(word.substr(0, i));
        for (std::size_t i = word.size(); i-- > 0;) keystrokes.push_back(word.substr(0, i));
    }
    std::size_t next = 0;
    KeystrokeTimes times;
    for (auto _ : state) {
        const std::string wanted = keystrokes[next++ % keystrokes.size()];
        const std::string shownText = page.searchField().get_text();
        const auto start = HistorySteady::now();
        auto* editable = GTK_EDITABLE(page.searchField().gobj());
        if (wanted.size() > shownText.size()) {
            int position = static_cast<int>(shownText.size());
            gtk_editable_insert_text(editable, wanted.c_str() + shownText.size(), 1, &position);
        } else {
            gtk_editable_delete_text(editable, static_cast<int>(wanted.size()), -1);
        }
        times.follow(page, shown->toplevel, start);
    }
    times.report(state);
}
BENCHMARK(BM_HistoryPageWindowKeystroke)->Unit(benchmark::kMillisecond)->Iterations(32);

// Goals as for any keystroke: the first character typed as soon as the page's history is ready,
// while its search texts may still be in the making.
void BM_HistoryPageWindowKeystrokeAtOpening(benchmark::State& state) {
    auto* shown = historyScene();
    if (!shown) return state.SkipWithError("no display");
    KeystrokeTimes times;
    const char* firstCharacters[] = {"n", "r", "w", "e"};
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown->open();
        state.ResumeTiming();
        auto& page = *shown->page;
        const auto start = HistorySteady::now();
        int position = 0;
        gtk_editable_insert_text(GTK_EDITABLE(page.searchField().gobj()),
                                 firstCharacters[next++ % std::size(firstCharacters)], 1, &position);
        times.follow(page, shown->toplevel, start);
    }
    times.report(state);
}
BENCHMARK(BM_HistoryPageWindowKeystrokeAtOpening)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
