// The five-second browsing-time tick over a full list of 5,000 records: its goal is 2 ms.
#include <benchmark/benchmark.h>

#include "core/monitor/BrowsingTime.h"

namespace {

using namespace mirl;

// The record list is the state that passes from one tick to the next; the tabs stay the same.
void BM_TickOverFullRecords(benchmark::State& state) {
    const Uuid profile = Uuid::make();
    std::vector<BrowsingTimeRecord> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back({"2026-03-07", profile, "host" + std::to_string(i) + ".example", 5.0 * i});
    std::vector<BrowsingTimeTab> tabs;
    for (int i = 0; i < 50; ++i) {
        BrowsingTimeTab tab;
        tab.profileID = profile;
        // The largest host number is 49 * 97 = 4753, below 5000, so each tab's host already has a
        // record for this day and profile.
        tab.url = Url::parse("https://host" + std::to_string(i * 97) + ".example/page");
        tab.showsWebPage = true;
        tab.profileFound = true;
        tab.inFront = i == 0;
        // Tabs 0, 5, 10 and so on up to 45 play audible media, ten of the 50.
        if (i % 5 == 0) {
            MediaSource playing;
            playing.paused = false;
            playing.volume = 1;
            tab.media = {playing};
        }
        tabs.push_back(std::move(tab));
    }
    for (auto _ : state) {
        auto updated = addBrowsingTime(records, tabs, "2026-03-07", 5);
        benchmark::DoNotOptimize(updated);
        // A tick with a result feeds the next one; without a result the records stay as they are.
        if (updated) records = std::move(*updated);
    }
}
BENCHMARK(BM_TickOverFullRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
