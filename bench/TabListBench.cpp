#include <benchmark/benchmark.h>

#include <vector>

#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace {

using namespace mirl;

// A window of 1,000 tabs: a few row pins, ten groups of ten, the rest ungrouped.
struct Window {
    std::vector<SavedTab> records;
    std::vector<TabGroup> groups;
};

Window thousandTabs() {
    Window w;
    for (int g = 0; g < 10; ++g) w.groups.push_back(TabGroup{});
    for (int i = 0; i < 1000; ++i) {
        SavedTab tab;
        tab.title = "page " + std::to_string(i);
        tab.address = "https://example.com/" + std::to_string(i);
        if (i < 5) {
            tab.pinned = true;
            tab.pinPresentation = "row";
        } else if (i < 105) {
            tab.groupID = w.groups[static_cast<std::size_t>((i - 5) / 10)].id;
        }
        w.records.push_back(tab);
    }
    return w;
}

// The main-thread work of building the tab list: its rows, their geometry and the rows the
// viewport mounts.
void BM_BuildTabList(benchmark::State& state) {
    auto w = thousandTabs();
    for (auto _ : state) {
        auto layout = buildSidebarLayout(w.records, w.groups, std::nullopt);
        std::vector<Uuid> ids;
        ids.reserve(layout.entries.size());
        for (const auto& e : layout.entries) ids.push_back(e.id);
        auto rows = mountedRows(layout.layout, ids, mountedRange(layout.layout, 0, 700), {});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BuildTabList)->Unit(benchmark::kMicrosecond);

// One scroll step: the range the new viewport mounts and the rows it builds.
void BM_ScrollStep(benchmark::State& state) {
    auto w = thousandTabs();
    auto layout = buildSidebarLayout(w.records, w.groups, std::nullopt);
    std::vector<Uuid> ids;
    for (const auto& e : layout.entries) ids.push_back(e.id);
    double top = 0;
    for (auto _ : state) {
        top = top > 30000 ? 0 : top + 40;
        auto rows = mountedRows(layout.layout, ids, mountedRange(layout.layout, top, 700), {});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace
