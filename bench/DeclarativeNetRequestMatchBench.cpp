/*
 * Times the two halves of request matching apart: building a matcher from compiled rules, and
 * asking a finished matcher about one request. Both use the same rule list, which is written as
 * JSON, parsed and compiled once on first use. Neither timing includes that preparation.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/extensions/DeclarativeNetRequestMatches.h"

namespace {

using namespace mirl;

// A request-rule list of 30,000 rules in the mix a blocking extension ships: rules naming lists
// of request domains, "||host^" rules and generic path filters, with some allows. Deterministic.
const DeclarativeNetRequestCompilation& largeRuleList() {
    // Kept for the whole run, so the second benchmark reuses the compilation of the first.
    static const DeclarativeNetRequestCompilation compilation = [] {
        std::mt19937 random(4711);
        static const char* words[] = {"ads", "track", "metrics", "pixel", "cdn", "stats", "banner", "promo",
                                      "click", "beacon", "tag", "media", "static", "api", "log", "count"};
        auto host = [&] {
            return std::string(words[random() % std::size(words)]) + std::to_string(random() % 100000) + ".com";
        };
        std::string rules = "[";
        for (int id = 1; id <= 30'000; ++id) {
            // The comma goes before every rule but the first, as a JSON array allows none at its
            // end.
            if (id > 1) rules += ",";
            std::string condition;
            // Of ten rules, about one is a path filter, two name request domains and seven are
            // host filters.
            switch (random() % 10) {
                case 0:
                    condition = R"("urlFilter":"/)" + std::string(words[random() % std::size(words)]) +
                                std::to_string(random() % 1000) + R"(/*.js","resourceTypes":["script"])";
                    break;
                case 1:
                case 2: {
                    // Five hosts per rule, so these rules bring in more host names than their
                    // share of the list suggests.
                    condition = R"("requestDomains":[)";
                    for (int i = 0; i < 5; ++i) condition += std::string(i ? "," : "") + "\"" + host() + "\"";
                    condition += "]";
                    break;
                }
                default:
                    condition = R"("urlFilter":"||)" + host() + R"(^")";
            }
            // About one rule in 20 allows, whichever kind of condition it has.
            std::string type = random() % 20 == 0 ? "allow" : "block";
            rules += R"({"id":)" + std::to_string(id) + R"(,"action":{"type":")" + type + R"("},"condition":{)" +
                     condition + "}}";
        }
        rules += "]";
        return compileDeclarativeNetRequestRules(parseJson(rules).asArray(), "webkit-extension://abc/");
    }();
    return compilation;
}

// Goal: the 30,000 rules read for matching in under 1 s, once per change of the rules.
void BM_ReadRulesForMatching30k(benchmark::State& state) {
    // Fetching the list here keeps its JSON parsing and compilation out of the timed loop.
    const auto& compilation = largeRuleList();
    for (auto _ : state) {
        DeclarativeNetRequestMatcher matcher(compilation);
        benchmark::DoNotOptimize(matcher);
    }
}
BENCHMARK(BM_ReadRulesForMatching30k)->Unit(benchmark::kMillisecond)->MinTime(1);

// Goal: under 1 ms a request against the 30,000 rules, on the browser's main loop.
void BM_MatchRequestAgainst30k(benchmark::State& state) {
    // One matcher serves all iterations, so its construction is not part of the time per request.
    DeclarativeNetRequestMatcher matcher(largeRuleList());
    std::vector<DeclarativeNetRequestRequest> requests;
    for (int i = 0; i < 64; ++i) {
        DeclarativeNetRequestRequest request;
        request.url = "https://www.site" + std::to_string(i) + ".example/assets/app" + std::to_string(i) +
                      ".js?v=" + std::to_string(i * 7);
        request.type = i % 2 ? "script" : "image";
        // Top page and frame are the same address on the request's own host, so each request is a
        // first-party one from the main frame.
        request.topURL = request.frameURL = "https://www.site" + std::to_string(i) + ".example/";
        requests.push_back(std::move(request));
    }
    std::size_t at = 0;
    for (auto _ : state) {
        // The 64 requests are taken in turn, so scripts and images alternate and no request
        // directly follows itself.
        auto matches = matcher.match(requests[at++ % requests.size()]);
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_MatchRequestAgainst30k)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
