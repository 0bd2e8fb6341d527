/*
 * Writes 1,000 script registrations and four worlds into a temporary folder, builds a host over it
 * and times how the host turns them into plans under granted and denied patterns. Everything is on
 * disk before the host is made, and nothing changes between rounds.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/JsonValue.h"
#include "core/extensions/UserScriptHost.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace {

using namespace mirl;

// A manager holding the most registrations an extension may keep, half from code and half from
// files, in four worlds with messaging, each with patterns, exclusions and globs; what the
// browser prepares for the engine after a change (goal: under 50 ms).
void BM_UserScriptPlans(benchmark::State& state) {
    test::TempDir temp;
    std::filesystem::create_directories(temp / "runtime");
    JsonValue scripts = JsonValue::array();
    JsonValue worlds = JsonValue::array();
    for (int w = 0; w < 4; ++w)
        worlds.asArray().push_back(
            JsonValue::object({{"worldId", "w" + std::to_string(w)}, {"messaging", true}}));
    for (int i = 0; i < 1000; ++i) {
        std::string name = "s" + std::to_string(i);
        JsonValue source =
            JsonValue::object({{"code", "console.log('" + name + "'); " + std::string(400, ' ')}});
        // Odd numbers replace the inline code with a file of about 2,000 bytes: s0 carries its
        // code, s1 names s1.js in the runtime folder.
        if (i % 2) {
            std::ofstream(temp / "runtime" / (name + ".js")) << "document.body.dataset." << name << " = 1;\n"
                                                             << std::string(2000, '/') << "\n";
            source = JsonValue::object({{"file", name + ".js"}});
        }
        // The world is the number modulo 4, so each gets 250 scripts: w0 and w2 hold only inline
        // code, w1 and w3 only files.
        scripts.asArray().push_back(JsonValue::object(
            {{"id", name},
             {"matches",
              JsonValue::array({"https://*.example.com/*", "*://site" + std::to_string(i) + ".test/path/*"})},
             {"excludeMatches", JsonValue::array({"https://private.example.com/*"})},
             {"includeGlobs", JsonValue::array({"*://*/*?q=*"})},
             {"js", JsonValue::array({source})},
             {"runAt", "document_idle"},
             {"world", "USER_SCRIPT"},
             {"worldId", "w" + std::to_string(i % 4)}}));
    }
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the host exists.
    std::ofstream(temp / "userscripts.json")
        << writeJson(JsonValue::object({{"scripts", scripts}, {"worlds", worlds}}));
    test::ManualClock clock;
    test::ManualMainQueue queue(clock);
    UserScriptHost host(Uuid::make(), "abc", "webkit-extension://abc/", {"userScripts"}, temp.path(), nullptr,
                        queue);
    std::vector<std::string> granted{"<all_urls>", "https://*.example.com/*", "*://*.test/*"};
    std::vector<std::string> denied{"https://bank.example.com/*"};
    // Lives outside the loop so the last round's plan count can be reported, which shows how many
    // plans the measured time produced.
    std::size_t made = 0;
    for (auto _ : state) {
        auto plans = host.plans(granted, denied);
        made = plans.size();
        benchmark::DoNotOptimize(plans);
    }
    state.counters["scripts"] = static_cast<double>(made);
}
BENCHMARK(BM_UserScriptPlans)->Unit(benchmark::kMillisecond);

}  // namespace
