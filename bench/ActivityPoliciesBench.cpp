// The activity pass over 10 windows and 1,000 tabs when nothing changed: its goal is 1 ms.
#include <benchmark/benchmark.h>

#include "core/monitor/ActivityPolicies.h"
#include "support/FakeWebPage.h"

namespace {

using namespace mirl;

// Ten windows of 100 tabs give the 1,000 tabs, and each tab gets one fake page.
void BM_ActivityPassWithNothingChanged(benchmark::State& state) {
    std::vector<ActivityWindow> windows(10);
    std::vector<std::pair<Uuid, std::unique_ptr<test::FakeWebPage>>> pages;
    for (auto& window : windows) {
        window.id = Uuid::make();
        window.shown = true;
        for (int i = 0; i < 100; ++i) {
            window.tabs.push_back({Uuid::make(), false, true});
            pages.emplace_back(window.id, std::make_unique<test::FakeWebPage>());
        }
        window.selectedTabID = window.tabs.front().id;
    }
    windows.front().isKey = true;
    auto pass = [&] {
        auto foreground = foregroundTabs(windows);
        ActivityInputs inputs{false, false, false, activityKeyWindow(windows, true)};
        // The index runs across all windows and is never reset between them. It pairs tab and page
        // only because this loop visits tabs in the order they were pushed.
        std::size_t index = 0;
        for (const auto& window : windows)
            for (const auto& tab : window.tabs)
                applyPageActivity(*pages[index++].second,
                                  pageActivity(foreground.count(tab.id) > 0, window.id, inputs));
    };
    // An untimed first pass brings the pages to their settled activity, so the timed passes repeat
    // it with the same inputs.
    pass();
    for (auto _ : state) pass();
    // The sum includes the writes of that first pass, so it shows repeated writing only if it
    // grows with the iteration count.
    int writes = 0;
    for (const auto& page : pages) writes += page.second->activityWrites;
    state.counters["writes"] = writes;
}
BENCHMARK(BM_ActivityPassWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
