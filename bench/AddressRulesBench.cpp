/*
 * Times the resolving of one typed text per iteration, taken in turn from a corpus built before
 * the clock starts. The corpus repeats the prefixes of a fixed set of seeds until it is full and
 * is then shuffled, so addresses, searches and half-typed text alternate. The domain list behind
 * the resolver gets a loader that does nothing.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/addresses/AddressRules.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"

namespace {

using namespace mirl;

// What the address bar sees while people type: every prefix of addresses, URLs, local hosts,
// searches and stray text, shuffled, 10,000 in all.
std::vector<std::string> typedCorpus() {
    const std::vector<std::string> seeds = {
        "github.com",
        "github.com/torvalds/linux/pulls?q=is%3Aopen",
        "news.ycombinator.com/item?id=40000000",
        "https://en.wikipedia.org/wiki/Uniform_Resource_Identifier",
        "http://example.org:8080/a/b/c",
        "www.bbc.co.uk/news",
        "docs.python.org/3/library/stdtypes.html#str.split",
        "localhost:3000",
        "192.168.1.1",
        "printer.local",
        "[::1]:8080/health",
        "8.8.8.8",
        "mirl://settings",
        "how to cook rice in a rice cooker",
        "weather tomorrow",
        "c++ std::optional vs pointer",
        "what is the capital of australia",
        "café près de moi",
        "東京 天気",
        "reddit",
        "youtube",
        "mailto:someone@example.com",
        "example.notatld",
        "user@example.com",
        "1+1",
        "100 usd to eur",
        "stackoverflow.com/questions/tagged/c%2b%2b",
        "amazon.de/s?k=usb+c+kabel",
    };
    std::vector<std::string> corpus;
    // The seeds are gone through again until the corpus is full, so the same prefix occurs more
    // than once.
    while (corpus.size() < 10'000) {
        for (const auto& seed : seeds) {
            // Lengths count bytes, not characters: "café" cut at 4 bytes ends inside the two-byte
            // é. The size check stops the corpus at exactly 10,000, even in mid-seed.
            for (std::size_t length = 1; length <= seed.size() && corpus.size() < 10'000; ++length)
                corpus.push_back(seed.substr(0, length));
        }
    }
    // The fixed generator seed gives the same order in each run of a build, which keeps timings
    // comparable.
    std::shuffle(corpus.begin(), corpus.end(), std::mt19937(7));
    return corpus;
}

void BM_ResolveAddressInput(benchmark::State& state) {
    const auto corpus = typedCorpus();
    // The loader drops its completion without calling it, so no list arrives during the run.
    const TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    std::size_t next = 0;
    for (auto _ : state) {
        auto url = resolveAddressInput(corpus[next], SearchEngine::google, std::nullopt, domains);
        benchmark::DoNotOptimize(url);
        if (++next == corpus.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveAddressInput);

}  // namespace
