#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>
#include <thread>

#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "support/TestEnvironment.h"

// A session save while the history is unchanged (a tab moved, a window resized, a setting
// changed), with the history at its limit of 50,000 visits, beside the same save with 100 visits
// and beside saves that each follow a change of the history (as after a page load), in the same
// run. The main thread takes the snapshot; the writer's thread encodes and writes it. The
// history's JSON is made once and reused while it is unchanged, so the large save's writer does
// little more than copy the text to the file. Goals: main_thread_ms within 2× the 100-visit
// save's (the snapshot shares the visits); writer_vs_changed at most 0.25 (the 8.9 MB file is
// still written: its copy and write are the floor, about 5 ms on a quiet machine, which is why
// the 100-visit save is no yardstick for the writer).
// main_thread_ms, writer_ms: the threads' processor time per save.

namespace {

using namespace mirl;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string sessionWith(int visits) {
    Profile profile;
    profile.name = "personal";
    std::vector<Visit> history;
    history.reserve(static_cast<std::size_t>(visits));
    for (int n = 0; n < visits; ++n) {
        Visit visit;
        visit.title = "a page about building a browser, number " + std::to_string(n);
        visit.address = "https://en.wikipedia.org/wiki/Page_" + std::to_string(n) + "?from=history";
        visit.date = Date{800'000'000.0 - n};
        visit.count = 1 + n % 9;
        history.push_back(std::move(visit));
    }
    profile.history = std::move(history);
    BrowserSnapshot snapshot;
    snapshot.profiles.push_back(std::move(profile));
    snapshot.selectedProfile = snapshot.profiles.front().id;
    snapshot.windows = std::vector<SavedWindow>{};
    return encodeSnapshot(snapshot);
}

struct SaveCost {
    double mainThread = 0;
    double writer = 0;
};

// Saves `rounds` times after a first save, which makes the history's JSON; with
// `changeHistory`, each save follows a change of the newest visit's title, as after a page load,
// which costs what every save cost while the history's JSON was made at each one.
SaveCost historySaves(int visits, int rounds, bool changeHistory = false) {
    test::TestEnvironment env;
    makeDirectory(env.dataDirectory(), 0700);
    writeFileAtomically(env.dataDirectory() / "session.json", sessionWith(visits), 0600);
    auto app = std::make_unique<BrowserApplication>(env.environment());
    SaveCost cost;
    const Uuid profileID = app->profiles.get().front().id;
    for (int round = -1; round < rounds; ++round) {
        if (changeHistory)
            app->updateProfile(profileID, [&](Profile& profile) {
                profile.history.edit().front().title = "renamed " + std::to_string(round);
            });
        double start = threadSeconds();
        app->saveAllInBackground();
        double mainThread = threadSeconds() - start;
        double writer = 0;
        std::thread([&] {
            double begun = threadSeconds();
            env.background.runAll();
            writer = threadSeconds() - begun;
        }).join();
        app->waitForSaves();
        env.mainQueue.runUntilIdle();
        if (round < 0) continue;
        cost.mainThread += mainThread;
        cost.writer += writer;
    }
    cost.mainThread /= rounds;
    cost.writer /= rounds;
    return cost;
}

void BM_SaveWithUnchangedLargeHistory(benchmark::State& state) {
    SaveCost large, small, changed;
    for (auto _ : state) {
        large = historySaves(static_cast<int>(historyLimit), 5);
        small = historySaves(100, 5);
        changed = historySaves(static_cast<int>(historyLimit), 5, true);
    }
    state.counters["main_thread_ms"] = large.mainThread * 1e3;
    state.counters["writer_ms"] = large.writer * 1e3;
    state.counters["small_main_thread_ms"] = small.mainThread * 1e3;
    state.counters["small_writer_ms"] = small.writer * 1e3;
    state.counters["main_thread_ratio"] = large.mainThread / small.mainThread;
    state.counters["writer_ratio"] = large.writer / small.writer;
    state.counters["changed_writer_ms"] = changed.writer * 1e3;
    state.counters["writer_vs_changed"] = large.writer / changed.writer;
}
BENCHMARK(BM_SaveWithUnchangedLargeHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
