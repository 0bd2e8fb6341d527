/*
 * Times the suggestion engine on made-up histories: typing a query, preparing a history from
 * nothing, and preparing it again after one new visit. The engine's queues hold their work until
 * the benchmark runs it, so a stopwatch around each step tells main-thread work from background
 * work, although all of it runs on one thread. Control goes from a call into the engine to its
 * background jobs and then to the main-queue tasks. The typing and one-visit benchmarks gather
 * samples over all iterations and report percentiles as counters, while the plain preparation
 * relies on the library's own timing.
 */
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/network/TopLevelDomains.h"
#include "StepQueues.h"

namespace {

using namespace mirl;
using Clock = std::chrono::steady_clock;

using bench::FixedClock;
using bench::StepBackground;
using bench::StepQueue;

// Answers the engine from plain public members that a benchmark fills before its loop. The profile
// is handed out by pointer, so a change to `profile_.history` shows at the engine's next look
// without any notice.
class BenchStore final : public SuggestionStore {
public:
    Uuid windowID() const override { return window; }
    Uuid selectedProfileID() const override { return profile_.id; }
    // The ID is ignored: any profile asked for is the one profile here, so the result is never
    // null.
    const Profile* profile(const Uuid&) const override { return &profile_; }
    const BrowserPreferences& preferences() const override { return preferences_; }
    std::vector<SuggestionOpenTab> openTabs(const Uuid&) const override { return tabs; }
    std::vector<SuggestionClosedTab> recentlyClosedTabs() const override { return {}; }
    std::optional<Url> omnibarOriginalURL() const override { return std::nullopt; }
    std::vector<Suggestion> paletteCommands() const override { return {}; }
    const std::vector<PopularSite>& popularSites() const override { return sites; }

    Uuid window = Uuid::make();
    Profile profile_;
    BrowserPreferences preferences_;
    std::vector<SuggestionOpenTab> tabs;
    std::vector<PopularSite> sites;
};

const std::vector<std::string> words = {"how",  "to",      "write",  "parser", "rust",   "python",
                                        "news", "weather", "recipe", "github", "issue",  "pull",
                                        "docs", "guide",   "video",  "music",  "café",   "résumé",
                                        "東京", "maps",    "flight", "hotel",  "review", "release"};
const std::vector<std::string> hosts = {
    "github.com",        "news.ycombinator.com", "en.wikipedia.org", "www.bbc.co.uk", "docs.python.org",
    "www.rust-lang.org", "stackoverflow.com",    "www.youtube.com",  "example.com",   "www.google.com"};

// A history of `count` visits over `pages` distinct pages, dates spread over a year.
std::vector<Visit> makeHistory(std::size_t count, std::size_t pages) {
    // The fixed seed gives each run the same history. Adding, dropping or reordering a draw below
    // changes all the data after it, and with it what the figures can be compared to.
    std::mt19937 random(1);
    std::vector<std::pair<std::string, std::string>> catalogue;
    for (std::size_t i = 0; i < pages; ++i) {
        std::string title;
        for (int w = 0; w < 4; ++w) title += (w ? " " : "") + words[random() % words.size()];
        const std::string& host = hosts[random() % hosts.size()];
        std::string address =
            host == "www.google.com"
                ? "https://www.google.com/search?q=" + std::to_string(i)
                : "https://" + host + "/" + words[random() % words.size()] + "/" + std::to_string(i);
        catalogue.emplace_back(title, address);
    }
    std::vector<Visit> visits;
    visits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Pages are drawn with replacement, so `pages` is an upper bound on the distinct ones:
        // 100,000 visits over 100,000 pages reach only about 63,000 of them. `pages` must not be
        // 0, or the remainder has no divisor.
        const auto& [title, address] = catalogue[random() % catalogue.size()];
        Visit visit;
        visit.title = title;
        visit.address = address;
        // Whole seconds within the 365 days up to 800,000,000, the moment BenchEngine's clock
        // stands at, so no visit lies in the future. The dates follow no order in the vector.
        visit.date = Date{800'000'000 - static_cast<double>(random() % (365 * 86400))};
        visits.push_back(std::move(visit));
    }
    return visits;
}

// Takes the values by copy because it sorts them, leaving the caller's samples in order. With 200
// samples, p = 0.99 gives index 198, the second largest; the minimum keeps p = 1 on the last
// element. There must be at least one sample.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The CPU time of the calling thread: on a busy machine, wall time also counts the waits for a
// processor, which say nothing about the work.
struct ThreadTime {
    static double nowMs() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1000 + static_cast<double>(time.tv_nsec) / 1e6;
    }
};

// Constructing one starts it, as both fields read their clocks in their initialisers; assigning a
// new `Stopwatch()` starts it again for the next step.
struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = ThreadTime::nowMs();
};

double millisecondsSince(const Stopwatch& start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start.wall).count();
}
// Meaningful only on the thread that made the stopwatch, since each thread has a CPU clock of its
// own.
double cpuMillisecondsSince(const Stopwatch& start) { return ThreadTime::nowMs() - start.cpu; }

// An engine on queues that run only when the benchmark says.
struct BenchEngine {
    // Members are built in the order they are declared, so the queues, the clock and the domains
    // must stay above `choices`, and `choices` above `engine`, whose constructors receive them.
    StepQueue mainQueue;
    StepBackground background;
    FixedClock clock{Date{800'000'000}};
    TopLevelDomains domains;
    WonderbarChoices choices{"/nonexistent/WonderbarChoices.json", mainQueue, background, clock};
    // The last argument drops each request without calling its completion, so no transfer takes
    // part in the timings.
    SuggestionEngine engine{mainQueue, background, clock,
                            domains,   choices,    [](const Url&, AssetTransfer::Completion) {}};
    BenchStore store;

    // The tie holds references, so the names a benchmark unpacks from it are these members
    // themselves and not copies.
    auto parts() { return std::tie(mainQueue, background, engine, store); }
};

// Each job leaves the queue before it runs, and jobs it appends run in the same call. A job that
// kept posting itself again would never let this return.
void runAll(std::deque<std::function<void()>>& jobs) {
    while (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
}

// Twenty keystrokes typed into an engine holding 100,000 prepared visits and 200 open tabs:
// the main-thread work of each keystroke (the ranking pass and the delivery of its history
// rows) and the background history match, as 99th percentiles.
void BM_TypingWithLargeHistory(benchmark::State& state) {
    BenchEngine bench;
    auto [mainQueue, background, engine, store] = bench.parts();
    store.profile_.history = makeHistory(100'000, static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < 200; ++i) {
        SuggestionOpenTab tab;
        tab.id = Uuid::make();
        // The first 100 tabs share the store's window; each of the others gets a window of its
        // own.
        tab.windowID = i < 100 ? store.window : Uuid::make();
        tab.displayTitle = words[static_cast<std::size_t>(i) % words.size()] + " tab " + std::to_string(i);
        tab.url = Url::parse("https://" + hosts[static_cast<std::size_t>(i) % hosts.size()] + "/tab/" +
                             std::to_string(i));
        store.tabs.push_back(tab);
    }
    for (int i = 0; i < 100; ++i)
        store.sites.push_back({"site " + std::to_string(i), "https://site" + std::to_string(i) + ".com/"});
    for (int i = 0; i < 40; ++i) {
        Favorite favorite;
        favorite.title = words[static_cast<std::size_t>(i) % words.size()] + " bookmark";
        favorite.address =
            "https://" + hosts[static_cast<std::size_t>(i) % hosts.size()] + "/b/" + std::to_string(i);
        store.profile_.favorites.push_back(favorite);
    }
    // Running one queue can fill the other, so a single pass over both isn't enough: it repeats
    // until both are empty at once.
    auto drain = [&] {
        while (!background.jobs.empty() || !mainQueue.tasks.empty()) {
            runAll(background.jobs);
            runAll(mainQueue.tasks);
        }
    };
    // Prepare the history once, as the first opening of the address bar does.
    engine.update("", store);
    // Without this the first keystroke would also be charged for preparing the whole history.
    drain();

    const std::string typed = "how to write a parse";  // 20 keystrokes
    std::vector<double> keystrokes;
    std::vector<double> passes;
    std::vector<double> matches;
    std::vector<double> keystrokesCPU;
    std::vector<double> matchesCPU;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            double mainThread = 0;
            double mainThreadCPU = 0;
            Stopwatch start;
            engine.update(typed.substr(0, n), store);
            mainThread += millisecondsSince(start);
            mainThreadCPU += cpuMillisecondsSince(start);
            // Recorded before any queued task runs, so a pass is the `update` call alone, while
            // the keystroke goes on to add the tasks that follow.
            passes.push_back(mainThread);
            // The same loop as `drain`, written out so that each job and task is timed by itself.
            while (!background.jobs.empty() || !mainQueue.tasks.empty()) {
                while (!background.jobs.empty()) {
                    auto job = std::move(background.jobs.front());
                    background.jobs.pop_front();
                    start = Stopwatch();
                    job();
                    // One sample for each background job, not for each keystroke, and none of its
                    // time goes into `mainThread`.
                    matches.push_back(millisecondsSince(start));
                    matchesCPU.push_back(cpuMillisecondsSince(start));
                }
                while (!mainQueue.tasks.empty()) {
                    auto task = std::move(mainQueue.tasks.front());
                    mainQueue.tasks.pop_front();
                    start = Stopwatch();
                    task();
                    mainThread += millisecondsSince(start);
                    mainThreadCPU += cpuMillisecondsSince(start);
                }
            }
            keystrokes.push_back(mainThread);
            keystrokesCPU.push_back(mainThreadCPU);
        }
        // Clears the query outside the stopwatches, so each iteration starts typing from an empty
        // text with nothing left queued. The library's own time for an iteration still includes
        // this.
        engine.update("", store);
        drain();
    }
    state.counters["keystroke_p99_ms"] = percentile(keystrokes, 0.99);
    state.counters["keystroke_p50_ms"] = percentile(keystrokes, 0.50);
    state.counters["pass_p99_ms"] = percentile(passes, 0.99);
    state.counters["keystroke_cpu_p99_ms"] = percentile(keystrokesCPU, 0.99);
    state.counters["background_cpu_p99_ms"] = percentile(matchesCPU, 0.99);
    state.counters["background_p99_ms"] = percentile(matches, 0.99);
    state.counters["background_p50_ms"] = percentile(matches, 0.50);
}
// The argument is the number of distinct pages. Ten iterations of 20 keystrokes give 200 keystroke
// samples for the percentiles.
BENCHMARK(BM_TypingWithLargeHistory)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Preparing 100,000 visits from nothing, over `range` distinct pages, with the copy of the
// history the engine hands the preparation (made on the main thread).
void BM_PrepareHistory(benchmark::State& state) {
    auto visits = makeHistory(100'000, static_cast<std::size_t>(state.range(0)));
    CancellationToken token;
    for (auto _ : state) {
        // The preparation consumes its input, so each iteration needs a new copy; it is made
        // inside the loop and counts towards the time.
        auto copy = visits;
        auto snapshot = HistorySuggestionWork::prepare(std::move(copy), nullptr, token);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_PrepareHistory)->Arg(30'000)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Preparing the history again after one new visit, as the engine does it when a page loads in
// a profile of 50,000 visits (the most a profile keeps): the new visit comes first and the
// oldest goes. Timed: the main thread's part (looking at the history and handing over what the
// preparation needs), the background preparation and the main thread installing its result,
// as 99th percentiles over the iterations.
void BM_PrepareHistoryAfterOneVisit(benchmark::State& state) {
    BenchEngine bench;
    auto [mainQueue, background, engine, store] = bench.parts();
    constexpr std::size_t visits = 50'000;
    store.profile_.history = makeHistory(visits, 15'000);
    // Both calls start from the same seed, so these 200 pages are the first 200 of the 15,000
    // above: the visits added later go to pages of the same catalogue, not to unknown ones.
    auto fresh = makeHistory(200, 200);
    // The first, full preparation runs before the loop, so that the samples hold only the work
    // that follows one new visit.
    engine.prepareHistory(store);
    runAll(background.jobs);
    runAll(mainQueue.tasks);

    std::vector<double> mainThread;
    std::vector<double> backgroundWork;
    std::vector<double> total;
    std::size_t next = 0;
    for (auto _ : state) {
        Visit visit = fresh[next++ % fresh.size()];
        visit.id = Uuid::make();
        // One in at the front and one out at the back keep the history at 50,000 visits, which the
        // check after the loop counts on. Both happen before the stopwatch starts.
        store.profile_.history.insert(store.profile_.history.begin(), std::move(visit));
        store.profile_.history.pop_back();

        Stopwatch start;
        engine.prepareHistory(store);
        double handOver = millisecondsSince(start);
        start = Stopwatch();
        runAll(background.jobs);
        double prepared = millisecondsSince(start);
        start = Stopwatch();
        runAll(mainQueue.tasks);
        double installed = millisecondsSince(start);
        mainThread.push_back(handOver + installed);
        backgroundWork.push_back(prepared);
        // The total has samples of its own because percentiles don't add up: the slowest
        // main-thread part and the slowest background part may come from different iterations.
        total.push_back(handOver + prepared + installed);
        // The old tables are freed on the background queue.
        runAll(background.jobs);
    }
    // Guards against figures from a preparation that never took place; it compares the number of
    // visits, not their content.
    if (engine.preparedHistory().size() != visits) state.SkipWithError("the history was not prepared");
    state.counters["main_p99_ms"] = percentile(mainThread, 0.99);
    state.counters["background_p99_ms"] = percentile(backgroundWork, 0.99);
    state.counters["total_p99_ms"] = percentile(total, 0.99);
    state.counters["total_p50_ms"] = percentile(total, 0.50);
}
// With 40 samples the 99th percentile falls on index 39, the last, so those counters show the
// slowest iteration.
BENCHMARK(BM_PrepareHistoryAfterOneVisit)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
