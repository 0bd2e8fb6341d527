#include <benchmark/benchmark.h>

#include <vector>

#include "core/sidebar/SidebarEntries.h"

namespace {

using namespace mirl;

// The sidebar of a window with 1,000 tabs in 50 groups of 20: ten groups pinned to the
// profile (their members as saved entries and live copies), forty of the window's own, three
// row pins among the tabs, and an order that names every window group.
SidebarSources fiftyGroups() {
    SidebarSources s;
    for (int g = 0; g < 50; ++g) {
        TabGroup group;
        group.name = "group " + std::to_string(g);
        if (g < 10) group.savedTabs.emplace();
        s.groups.push_back(group);
    }
    std::vector<Uuid> order;
    for (int i = 0; i < 1000; ++i) {
        SavedTab tab;
        tab.title = "page " + std::to_string(i);
        tab.address = "https://example.com/" + std::to_string(i);
        auto& group = s.groups[static_cast<std::size_t>(i / 20)];
        tab.groupID = group.id;
        if (group.savedTabs) {
            SavedTab member = tab;
            member.id = Uuid::make();
            group.savedTabs->push_back(member);
            tab.groupMemberID = member.id;
        }
        if (i % 333 == 7) {
            tab.pinned = true;
            tab.pinPresentation = "row";
            s.rowPins.push_back(tab.id);
        }
        s.tabs.push_back(tab);
    }
    for (const auto& group : s.groups)
        if (!group.savedTabs) order.push_back(group.id);
    s.order = order;
    // The pinned groups' pages are the window's live copies of their members.
    for (const auto& group : s.groups) {
        if (!group.savedTabs) continue;
        auto& pages = s.groupPages[group.id];
        for (const auto& tab : s.tabs)
            if (tab.groupID == group.id) {
                SidebarEntry entry;
                entry.id = tab.id;
                entry.groupID = group.id;
                pages.push_back(entry);
            }
    }
    return s;
}

// A rebuild of the entry list and its drop layout; the goal is one frame (16 ms).
void BM_RebuildEntriesFiftyGroups(benchmark::State& state) {
    auto sources = fiftyGroups();
    for (auto _ : state) {
        auto layout = buildSidebarLayout(sources);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_RebuildEntriesFiftyGroups)->Unit(benchmark::kMicrosecond);

// Reusing the list: building its key from the records and comparing it with the cached one.
void BM_ReuseEntriesFiftyGroups(benchmark::State& state) {
    auto sources = fiftyGroups();
    SidebarEntryCache::Key cached;
    cached.tabs = sources.tabs;
    cached.localGroups = sources.groups;
    cached.order = sources.order;
    for (auto _ : state) {
        SidebarEntryCache::Key key;
        key.tabs = sources.tabs;
        key.localGroups = sources.groups;
        key.order = sources.order;
        benchmark::DoNotOptimize(key == cached);
    }
}
BENCHMARK(BM_ReuseEntriesFiftyGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
