#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "ThreadTime.h"
#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/model/Visit.h"
#include "support/TestEnvironment.h"

// A session far beyond what the program writes: 200 MB, 1.15 million visits in one profile's
// history (an older program's, or years of a history kept by another tool). Its launch and its
// quit save must leave the main thread free within a fraction of a second (the reading, the
// encoding and the writing run on other threads, as the program runs them), and take memory in
// proportion to what the program keeps (the newest 50,000 visits), not to the file.
// main_thread_s: the main thread's processor time; done_after_s: the time until the session is
// in the model (launch) or on disk (quit save).

namespace {

using namespace mirl;

constexpr int largeVisitCount = 1'150'000;

using bench::threadSeconds;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the background jobs given so far on a thread of their own, as the program's pool does.
std::thread runBackground(test::TestEnvironment& env) {
    return std::thread([&env] { env.background.runAll(); });
}

// The process's resident memory now and at its peak since the last reset, in megabytes.
double residentMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The session's text, written in the file's own form rather than through our encoder, so making
// it costs neither the memory nor the time being measured.
const std::string& largeSessionText() {
    static const std::string text = [] {
        std::mt19937 random(2026);
        static const char* words[] = {"news",  "weather", "recipe", "linux", "kernel", "release", "notes",
                                      "café",  "près",    "moi",    "how",   "to",     "build",   "browser",
                                      "東京",  "天気",    "video",  "music", "review", "guide",   "forum"};
        static const char* hosts[] = {"github.com",      "news.ycombinator.com", "en.wikipedia.org",
                                      "docs.python.org", "www.bbc.co.uk",        "stackoverflow.com"};
        auto word = [&] { return words[random() % std::size(words)]; };
        auto id = [&](std::string& out) {
            static const char* hex = "0123456789ABCDEF";
            for (int i = 0; i < 36; ++i)
                out += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : i == 14 ? '4' : hex[random() % 16];
        };
        std::string out;
        out.reserve(static_cast<std::size_t>(largeVisitCount) * 180 + 4096);
        out += R"({"version":2,"profiles":[{"id":")";
        out += "5B3C2D1E-0000-4000-8000-00000000A001";
        out += R"(","name":"personal","emoji":"x","tint":0,"tabs":[],"history":[)";
        for (int n = 0; n < largeVisitCount; ++n) {
            if (n) out += ',';
            out += R"({"id":")";
            id(out);
            out += R"(","title":")";
            for (int w = 0; w < 5; ++w) (out += w ? " " : "") += word();
            out += R"(","address":"https://)";
            out += hosts[random() % std::size(hosts)];
            for (int w = 0; w < 3; ++w) (out += "/") += word();
            out += R"(","date":)";
            out += std::to_string(800'000'000 - n) + "." + std::to_string(random() % 1000);
            out += R"(,"count":)" + std::to_string(1 + random() % 9);
            out += "}";
        }
        out += R"(],"favorites":[],"extensions":[],"blockerEnabled":true,"allowedSites":[],"privateMode":false}],)";
        out += R"("selectedProfile":"5B3C2D1E-0000-4000-8000-00000000A001",)";
        out += R"("preferences":{"googleSuggestions":false,"savePasswords":true,"weatherCity":"","fahrenheit":true,)";
        out += R"("sidebarWidth":220},"windows":[]})";
        return out;
    }();
    return text;
}

struct LargeSession {
    test::TestEnvironment env;
    LargeSession() {
        makeDirectory(env.dataDirectory(), 0700);
        writeFileAtomically(env.dataDirectory() / "session.json", largeSessionText(), 0600);
    }
};

void reportMemory(benchmark::State& state, double residentBefore) {
    state.counters["file_MB"] = static_cast<double>(largeSessionText().size()) / 1e6;
    state.counters["peak_MB_over_start"] = residentMegabytes("VmHWM:") - residentBefore;
    state.counters["kept_MB_over_start"] = residentMegabytes("VmRSS:") - residentBefore;
}

// The launch's read of the session: the application is made on the main thread, the session
// is read on another and applied on the main thread when it arrives.
void BM_LaunchFromLargeSession(benchmark::State& state) {
    largeSessionText();
    double mainThread = 0;
    double doneAfter = 0;
    double before = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<LargeSession>();
        before = residentMegabytes("VmRSS:");
        resetPeakResident();
        state.ResumeTiming();
        double wall = wallSeconds();
        double start = threadSeconds();
        BrowserApplication::Options options;
        options.readsSessionInBackground = true;
        options.waitsForTerms = false;
        auto app = std::make_unique<BrowserApplication>(session->env.environment(), std::move(options));
        mainThread += threadSeconds() - start;
        runBackground(session->env).join();
        start = threadSeconds();
        session->env.mainQueue.runUntilIdle();
        mainThread += threadSeconds() - start;
        doneAfter += wallSeconds() - wall;
        state.PauseTiming();
        if (!app->sessionLoaded()) state.SkipWithError("the session didn’t arrive");
        kept = app->profiles.get()[0].history.size();
        reportMemory(state, before);
        app.reset();
        session.reset();
        state.ResumeTiming();
    }
    auto iterations = static_cast<double>(state.iterations());
    state.counters["main_thread_s"] = mainThread / iterations;
    state.counters["done_after_s"] = doneAfter / iterations;
    state.counters["visits_kept"] = static_cast<double>(kept);
    if (kept != historyLimit) state.SkipWithError("the history wasn’t cut to its limit");
}
BENCHMARK(BM_LaunchFromLargeSession)->Unit(benchmark::kMillisecond)->Iterations(3);

// The quit save of the application launched from it: the main thread takes the snapshot, the
// writer's thread encodes and writes it, and the end of the program waits for that.
void BM_QuitSaveAfterLargeSession(benchmark::State& state) {
    LargeSession session;
    auto app = std::make_unique<BrowserApplication>(session.env.environment());
    double mainThread = 0;
    double doneAfter = 0;
    double before = residentMegabytes("VmRSS:");
    resetPeakResident();
    for (auto _ : state) {
        double wall = wallSeconds();
        double start = threadSeconds();
        app->saveAllInBackground();
        mainThread += threadSeconds() - start;
        auto writer = runBackground(session.env);
        app->waitForSaves();
        writer.join();
        doneAfter += wallSeconds() - wall;
    }
    auto iterations = static_cast<double>(state.iterations());
    reportMemory(state, before);
    state.counters["main_thread_s"] = mainThread / iterations;
    state.counters["done_after_s"] = doneAfter / iterations;
    state.counters["saved_MB"] =
        static_cast<double>(std::filesystem::file_size(session.env.dataDirectory() / "session.json")) / 1e6;
    if (app->error.get()) state.SkipWithError(app->error.get()->c_str());
}
BENCHMARK(BM_QuitSaveAfterLargeSession)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
