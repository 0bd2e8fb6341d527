#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/HistoryFiles.h"
#include "support/TestEnvironment.h"

namespace {

using namespace mirl;

// A heavy user's session: 50,000 visits, 200 bookmarks and 5 windows of 100 tabs, about
// 11.4 MB. Deterministic, so every run measures the same bytes.
BrowserSnapshot largeSession() {
    std::mt19937 random(2001);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto id = [&] {
        std::array<std::uint8_t, 16> bytes;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        bytes[6] = (bytes[6] & 0x0F) | 0x40;
        bytes[8] = (bytes[8] & 0x3F) | 0x80;
        return Uuid(bytes);
    };
    static const char* words[] = {"news",    "weather", "recipe", "rice",  "cooker",  "linux", "kernel",
                                  "release", "notes",   "café",   "près",  "de",      "moi",   "the",
                                  "how",     "to",      "build",  "a",     "browser", "in",    "C++",
                                  "docs",    "python",  "str",    "split", "東京",    "天気",  "video",
                                  "music",   "review",  "best",   "2026",  "guide",   "forum", "thread"};
    static const char* hosts[] = {
        "github.com",     "news.ycombinator.com", "en.wikipedia.org", "docs.python.org",
        "www.bbc.co.uk",  "stackoverflow.com",    "www.youtube.com",  "amazon.de",
        "www.reddit.com", "mail.example.org",     "maps.example.com", "shop.example.net"};
    auto phrase = [&](std::size_t count, const char* separator) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) text += separator;
            text += words[pick(std::size(words))];
        }
        return text;
    };
    auto address = [&] {
        std::string text =
            std::string("https://") + hosts[pick(std::size(hosts))] + "/" + phrase(2 + pick(3), "/");
        if (pick(2)) text += "?q=" + phrase(1 + pick(2), "+") + "&page=" + std::to_string(pick(40));
        return text;
    };

    Profile profile;
    profile.id = id();
    profile.name = "personal";
    profile.emoji = "🏠";
    Uuid session = id();
    profile.history.reserve(50'000);
    for (int i = 0; i < 50'000; ++i) {
        Visit visit;
        visit.id = id();
        visit.title = phrase(4 + pick(5), " ");
        visit.address = address();
        visit.date = Date{700'000'000.0 + pick(100'000'000) + pick(1'000'000) / 1e6};
        visit.count = 1 + static_cast<std::int64_t>(pick(20));
        if (i % 2) visit.sessionID = session;
        profile.history.push_back(std::move(visit));
    }
    BookmarkFolder folder;
    folder.id = id();
    folder.name = "reading";
    profile.bookmarkFolders = std::vector<BookmarkFolder>{folder};
    for (int i = 0; i < 200; ++i) {
        Favorite favorite;
        favorite.id = id();
        favorite.title = phrase(2 + pick(4), " ");
        favorite.address = address();
        if (i % 3 == 0) favorite.folderID = folder.id;
        profile.favorites.push_back(std::move(favorite));
    }
    profile.personalization = Personalization();

    BrowserSnapshot snapshot;
    snapshot.profiles = {profile};
    snapshot.selectedProfile = profile.id;
    std::vector<SavedWindow> windows;
    for (int w = 0; w < 5; ++w) {
        SavedWindow window;
        window.id = id();
        window.selectedProfile = profile.id;
        window.frame = "{{120, 96}, {1280, 800}}";
        WindowWorkspace workspace;
        for (int t = 0; t < 100; ++t) {
            SavedTab tab;
            tab.id = id();
            tab.title = phrase(3 + pick(5), " ");
            tab.address = address();
            workspace.tabs.push_back(std::move(tab));
        }
        workspace.selectedTab = workspace.tabs.front().id;
        window.workspaces[profile.id] = std::move(workspace);
        windows.push_back(std::move(window));
    }
    snapshot.windows = std::move(windows);
    return snapshot;
}

const BrowserSnapshot& session() {
    static const BrowserSnapshot snapshot = largeSession();
    return snapshot;
}

// The file the session writes, checked once to read back to the same bytes.
const std::string& sessionFile() {
    static const std::string bytes = [] {
        std::string text = encodeSnapshot(session());
        if (encodeSnapshot(decodeSnapshot(text)) != text) {
            std::fprintf(stderr, "the session file doesn’t read back to the same bytes\n");
            std::abort();
        }
        return text;
    }();
    return bytes;
}

// nlohmann's plain parse of the same bytes, tree freed as in the benchmark loops, in bytes
// per second over five parses. Each benchmark measures it just before its own loop, so both
// see the machine equally busy.
double nlohmannParseRate() {
    const auto& bytes = sessionFile();
    constexpr int parses = 5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < parses; ++i) benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(bytes.size()) * parses / elapsed.count();
}

void reportRates(benchmark::State& state, std::size_t bytes, double yardstick) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Throughput as a multiple of nlohmann's plain parse.
    state.counters["x_nlohmann_parse"] = benchmark::Counter(static_cast<double>(bytes) / yardstick,
                                                            benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_EncodeSession(benchmark::State& state) {
    const auto& snapshot = session();
    std::size_t bytes = sessionFile().size();
    double yardstick = nlohmannParseRate();
    for (auto _ : state) {
        // A history keeps its JSON while unchanged: each round encodes histories of its own.
        state.PauseTiming();
        BrowserSnapshot fresh = snapshot;
        for (auto& profile : fresh.profiles) profile.history = std::vector<Visit>(profile.history.visits());
        state.ResumeTiming();
        benchmark::DoNotOptimize(encodeSnapshot(fresh));
    }
    reportRates(state, bytes, yardstick);
}
BENCHMARK(BM_EncodeSession)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DecodeSession(benchmark::State& state) {
    const auto& bytes = sessionFile();
    double yardstick = nlohmannParseRate();
    for (auto _ : state) benchmark::DoNotOptimize(decodeSnapshot(bytes));
    reportRates(state, bytes.size(), yardstick);
}
BENCHMARK(BM_DecodeSession)->Unit(benchmark::kMillisecond)->MinTime(2);

// For comparison: nlohmann's parse alone on the same bytes, building nothing of ours.
void BM_NlohmannParseSession(benchmark::State& state) {
    const auto& bytes = sessionFile();
    double yardstick = nlohmannParseRate();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
    reportRates(state, bytes.size(), yardstick);
}
BENCHMARK(BM_NlohmannParseSession)->Unit(benchmark::kMillisecond)->MinTime(2);

// A launch's reading of the heavy user's history from its own file: the whole file of the
// 50,000 visits and a journal at its bound of new visits (the most a launch reads), beside the
// session's decode, which until the visits moved out of it read them all.
void BM_DecodeHistoryFiles(benchmark::State& state) {
    const auto& visits = session().profiles.front().history.visits();
    const auto generation = Uuid::make();
    const auto whole = encodeWholeHistory(generation, visits);
    auto journal = encodeJournalStart(generation);
    for (int n = 0; journal.size() < HistoryFiles::defaultJournalBound; ++n) {
        VisitHistoryChange change{.kind = VisitHistoryChange::Kind::insert, .index = 0, .visits = {visits[n % 100]}};
        journal += encodeJournalLines({change});
    }
    double yardstick = nlohmannParseRate();
    for (auto _ : state) benchmark::DoNotOptimize(decodeHistoryFiles(whole, journal));
    reportRates(state, whole.size() + journal.size(), yardstick);
}
BENCHMARK(BM_DecodeHistoryFiles)->Unit(benchmark::kMillisecond)->MinTime(2);

// The main thread's part of every save: the application copies its state into a snapshot.
// The application is launched from the session file with the test fakes.
void BM_MakeSnapshot(benchmark::State& state) {
    test::TestEnvironment env;
    makeDirectory(env.dataDirectory(), 0700);
    writeFileAtomically(env.dataDirectory() / "session.json", sessionFile(), 0600);
    BrowserApplication app(env.environment());
    if (app.profiles.get().empty() || app.profiles.get()[0].history.size() != 50'000) {
        state.SkipWithError("the session didn’t load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(app.makeSnapshot());
}
BENCHMARK(BM_MakeSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
