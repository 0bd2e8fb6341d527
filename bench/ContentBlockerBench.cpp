/*
 * Times the parsing of a large generated DNS filter list into its domains. The list is made once
 * from a fixed random seed and shared by all iterations. The number of domains found is reported
 * next to the throughput, so a change in what the parser accepts shows up beside a change in
 * speed.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/privacy/FilterListDomains.h"

namespace {

using namespace mirl;

// A DNS filter list of about 12 MB, in the mix such lists have: mostly block rules, some
// exceptions, comments and rules with options. Deterministic.
const std::string& largeFilterList() {
    // Built on the first call and kept, since the benchmark function may be entered several times.
    static const std::string text = [] {
        std::mt19937 random(18101);
        static const char* words[] = {"ads", "track", "metrics", "pixel", "cdn", "stats", "banner", "promo",
                                      "click", "beacon", "tag", "media", "static", "api", "log", "count"};
        static const char* endings[] = {"com", "net", "org", "io", "de", "co.uk", "info", "ru", "xyz"};
        // Makes one to three numbered labels and an ending, such as "ads123.cdn45.co.uk".
        auto host = [&] {
            std::string name;
            for (int i = 0, parts = 1 + static_cast<int>(random() % 3); i < parts; ++i)
                name += std::string(words[random() % std::size(words)]) + std::to_string(random() % 100000) + ".";
            return name + endings[random() % std::size(endings)];
        };
        std::string out = "! Title: AdGuard DNS filter\n! Homepage: example\n";
        // A line is far shorter than the 200 bytes held back, so the finished list stays below
        // 12,000,000 bytes.
        while (out.size() < 12'000'000 - 200) {
            // Comments, exceptions and $important rules each come up about once in 20 lines; the
            // other 17 are plain block rules.
            switch (random() % 20) {
                case 0:
                    out += "! " + host() + " comment\n";
                    break;
                case 1:
                    out += "@@||" + host() + "^\n";
                    break;
                case 2:
                    out += "||" + host() + "^$important\n";
                    break;
                default:
                    out += "||" + host() + "^\n";
            }
        }
        return out;
    }();
    return text;
}

// Goal: under 400 ms for the whole 12 MB list.
void BM_ParseFilterList12MB(benchmark::State& state) {
    // Taken before the loop so that generating the list is not timed.
    const auto& text = largeFilterList();
    std::size_t domains = 0;
    for (auto _ : state) {
        auto parsed = parseFilterListDomains(text);
        domains = parsed.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["domains"] = static_cast<double>(domains);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFilterList12MB)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
