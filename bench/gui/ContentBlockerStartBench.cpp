// A start of the content blocker whose lists WebKit already compiled: the shipped list read,
// cut and named, every chunk looked up in the real store and the lists published.
#include <benchmark/benchmark.h>
#include <glib.h>

#include "core/privacy/ContentBlocker.h"
#include "support/TempDir.h"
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

}  // namespace
