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
// changed), with the history at its limit of 50,000 visits beside the same save with 100
// visits, in the same run. The main thread takes the snapshot; the writer's thread encodes and
// writes it. The history's JSON is made once and reused while it is unchanged, so the large
// save's writer costs little more than copying the text to the file, and its main thread what
// the small one's costs. Goal: main_thread_ms within 2× the 100-visit save's, writer_ms within
// 4× (the file itself is 100 times the size: its write is the floor).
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

// Saves `rounds` times after a first save, which makes the history's JSON.
SaveCost unchangedHistorySaves(int visits, int rounds) {
    test::TestEnvironment env;
    makeDirectory(env.dataDirectory(), 0700);
    writeFileAtomically(env.dataDirectory() / "session.json", sessionWith(visits), 0600);
    auto app = std::make_unique<BrowserApplication>(env.environment());
    SaveCost cost;
    for (int round = -1; round < rounds; ++round) {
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
    SaveCost large, small;
    for (auto _ : state) {
        large = unchangedHistorySaves(static_cast<int>(historyLimit), 5);
        small = unchangedHistorySaves(100, 5);
    }
    state.counters["main_thread_ms"] = large.mainThread * 1e3;
    state.counters["writer_ms"] = large.writer * 1e3;
    state.counters["small_main_thread_ms"] = small.mainThread * 1e3;
    state.counters["small_writer_ms"] = small.writer * 1e3;
    state.counters["main_thread_ratio"] = large.mainThread / small.mainThread;
    state.counters["writer_ratio"] = large.writer / small.writer;
}
BENCHMARK(BM_SaveWithUnchangedLargeHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
