#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/settings/SettingsSearchResult.h"

namespace {

using namespace mirl;

// One keystroke of the settings search: every prefix of a few queries, over the index and
// 1,000 saved websites of the current profile. The goal is under 2 ms a keystroke.
void SettingsSearchKeystroke(benchmark::State& state) {
    std::vector<std::string> websites;
    for (int i = 0; i < 1000; ++i)
        websites.push_back((i % 3 ? "https://" : "http://") + std::string("site-") + std::to_string(i) + ".example.com");
    const std::vector<std::string> apps = {"Files", "Zotero", "Terminal", "Visual Studio Code"};
    std::vector<std::string> keystrokes;
    for (const std::string query : {"cookies", "sleep idle tabs", "site-42", "Pàsswords", "power saver"})
        for (std::size_t length = 1; length <= query.size(); ++length) keystrokes.push_back(query.substr(0, length));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matchSettings(keystrokes[next], websites, true, apps));
        next = (next + 1) % keystrokes.size();
    }
}
BENCHMARK(SettingsSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
