#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/privacy/CookieList.h"

namespace {

using namespace mirl;

// 10,000 cookies of 1,500 sites in the store's own order: host-only and domain cookies, a few
// paths each, flags and expiry mixed.
std::vector<WebsiteCookie> storeCookies() {
    std::vector<WebsiteCookie> cookies;
    for (int i = 0; i < 10000; ++i) {
        int site = (i * 7919) % 1500;
        WebsiteCookie cookie;
        cookie.domain = (i % 3 == 0 ? "." : "") + std::string(i % 5 == 0 ? "www." : "") + "site" +
                        std::to_string(site) + ".example";
        cookie.name = (i % 4 == 0 ? "_ga_" : "session_") + std::to_string(i);
        cookie.path = i % 6 == 0 ? "/account" : "/";
        cookie.value = std::string(40, 'v');
        cookie.secure = i % 2 == 0;
        cookie.httpOnly = i % 3 == 0;
        if (i % 7 != 0) cookie.expires = Date::fromUnixSeconds(1.9e9 + i);
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

// The goal: under 100 ms to sort a profile's 10,000 cookies into their snapshot and rows, on
// the worker.
void BM_CookieSnapshotAndRows(benchmark::State& state) {
    const auto cookies = storeCookies();
    for (auto _ : state) {
        CookieListSnapshot snapshot(cookies);
        auto rows = snapshot.items("");
        if (rows.size() < cookies.size()) state.SkipWithError("cookies went missing");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CookieSnapshotAndRows)->Unit(benchmark::kMillisecond);

// The goal: under 20 ms for the pass of one keystroke in the search field.
void BM_CookieSearchKeystroke(benchmark::State& state) {
    const CookieListSnapshot snapshot(storeCookies());
    const std::string queries[] = {"s", "si", "sit", "site1", "SESSION_9", "ga"};
    std::size_t next = 0;
    for (auto _ : state) {
        auto rows = snapshot.items(queries[next++ % std::size(queries)]);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CookieSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
