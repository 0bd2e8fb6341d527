// A start of the content blocker whose lists WebKit already compiled: the shipped list read,
// cut and named, every chunk looked up in the real store and the lists published. And a first
// start, on an empty store: seeded from the lists the build compiled, or compiling them.
#include <benchmark/benchmark.h>
#include <glib.h>

#include "core/privacy/ContentBlocker.h"
#include "platform/GLibMainQueue.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/TempDir.h"
#include "web/WebContextSetup.h"
#include "web/WebKitContentRuleStore.h"

namespace {

using namespace mirl;

// Runs the default main context until `done` holds.
template <class Done>
void spin(Done done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Goal: under 100 ms from start() until the lists are published.
void BM_StartWithCompiledLists(benchmark::State& state) {
    static test::TempDir folder;
    static WebKitContentRuleStore store(folder / "ContentRules");
    auto startOnce = [] {
        ContentBlocker::Services services;
        services.store = &store;
        ContentBlocker blocker(std::move(services));
        bool ready = false;
        blocker.start([&] { ready = true; });
        spin([&] { return ready && !blocker.ruleLists->empty(); });
        return blocker.ruleLists->size();
    };
    // The first start compiles the lists (seconds per chunk); it isn't measured.
    static const std::size_t lists = startOnce();
    for (auto _ : state) benchmark::DoNotOptimize(startOnce());
    state.counters["lists"] = static_cast<double>(lists);
}
BENCHMARK(BM_StartWithCompiledLists)->Unit(benchmark::kMillisecond)->Iterations(20);

// A first start in a new profile folder until the lists are published. Goal with the lists the
// build compiled: under 500 ms (compiling them takes seconds).
void firstStart(benchmark::State& state, bool shipped) {
    GLibMainQueue mainQueue;
    ThreadBackgroundQueue background;
    // A start's folder and store, removed before the next start is timed.
    struct Profile {
        test::TempDir folder;
        std::unique_ptr<WebKitContentRuleStore> store;
        std::unique_ptr<ContentBlocker> blocker;
    };
    std::unique_ptr<Profile> profile;
    std::size_t lists = 0;
    for (auto _ : state) {
        state.PauseTiming();
        profile = std::make_unique<Profile>();
        ShippedContentRules rules;
        if (shipped) rules = {shippedContentRulesDirectory(), &background, &mainQueue};
        profile->store = std::make_unique<WebKitContentRuleStore>(profile->folder / "ContentRules", rules);
        ContentBlocker::Services services;
        services.mainQueue = &mainQueue;
        services.background = &background;
        services.store = profile->store.get();
        profile->blocker = std::make_unique<ContentBlocker>(std::move(services));
        bool ready = false;
        state.ResumeTiming();
        profile->blocker->start([&] { ready = true; });
        spin([&] { return ready; });
        lists = profile->blocker->ruleLists->size();
    }
    state.counters["lists"] = static_cast<double>(lists);
}
void BM_FirstStartWithTheBuildsLists(benchmark::State& state) { firstStart(state, true); }
void BM_FirstStartCompilingTheLists(benchmark::State& state) { firstStart(state, false); }
BENCHMARK(BM_FirstStartWithTheBuildsLists)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstStartCompilingTheLists)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
