// The history page of a real window over 50,000 visits: opening it, and a keystroke in its
// search field until the matching rows are listed and drawn. Unlike the model's own bench
// (HistoryPageBench), this counts what the toolkit does with the rows.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/windows/BrowserWindowState.h"
#include "gui/library/HistoryView.h"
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

struct HistoryScene : test::WebApplication<ThreadBackgroundQueue> {
    HistoryScene() {
        app.updateProfile(profileID, [](Profile& p) { p.history = manyHistoryVisits(); });
        state = app.openWindow(profileID, std::nullopt, false);
        toplevel.set_default_size(1000, 800);
        toplevel.present();
    }
    ~HistoryScene() {
        toplevel.unset_child();
        page.reset();
        state->windowWillClose();
    }
    // Opens a new page and answers how long until its first screen of rows was drawn.
    HistorySteady::duration open() {
        toplevel.unset_child();
        page.reset();
        const auto start = HistorySteady::now();
        page = std::make_unique<HistoryView>(*state);
        toplevel.set_child(*page);
        test::runMainLoopUntil([&] { return !page->boundRows().empty() && page->list().get_height() > 0; });
        historyDrawn(toplevel);
        const auto shown = HistorySteady::now() - start;
        test::runMainLoopUntil([&] { return !page->presentation().isBusy(); });
        return shown;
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

// Goal: the first screen of rows drawn within 150 ms of opening the page.
void BM_HistoryPageWindowOpening(benchmark::State& state) {
    auto* shown = historyScene();
    if (!shown) return state.SkipWithError("no display");
    double longest = 0;
    for (auto _ : state) longest = std::max(longest, historyMilliseconds(shown->open()));
    state.counters["longest_first_screen_ms"] = longest;
}
BENCHMARK(BM_HistoryPageWindowOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    double longestKeystroke = 0, longestShown = 0;
    std::vector<double> shownTimes;
    std::size_t emptied = 0;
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
        longestKeystroke = std::max(longestKeystroke, historyMilliseconds(HistorySteady::now() - start));
        test::runMainLoopUntil([&] {
            if (page.presentation().listItems->empty() && page.presentation().isBusy()) ++emptied;
            return !page.presentation().isBusy();
        });
        historyDrawn(shown->toplevel);
        shownTimes.push_back(historyMilliseconds(HistorySteady::now() - start));
        longestShown = std::max(longestShown, shownTimes.back());
    }
    std::sort(shownTimes.begin(), shownTimes.end());
    if (!shownTimes.empty()) state.counters["median_until_shown_ms"] = shownTimes[shownTimes.size() / 2];
    state.counters["longest_keystroke_ms"] = longestKeystroke;
    state.counters["longest_until_shown_ms"] = longestShown;
    state.counters["empty_while_searching"] = static_cast<double>(emptied);
}
BENCHMARK(BM_HistoryPageWindowKeystroke)->Unit(benchmark::kMillisecond)->Iterations(32);

}  // namespace
