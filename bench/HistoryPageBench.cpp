#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/library/HistoryPresentation.h"
#include "StepQueues.h"

namespace {

using namespace mirl;
using Steady = std::chrono::steady_clock;

constexpr std::size_t visitCount = 100'000;
constexpr int dayCount = 400;
const HistoryCalendar benchCalendar{"America/New_York", "en_US"};
// 12:00 UTC on 11 March 2024.
const Date benchNow = Date::fromUnixSeconds(1710158400);

double milliseconds(Steady::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// 100,000 visits over 400 days: bursts of browsing on a few hundred sites, with repeats.
const std::vector<Visit>& history() {
    static const std::vector<Visit> visits = [] {
        std::mt19937 random(7);
        const char* words[] = {"news", "weather", "recipes", "docs", "music", "travel", "shop", "mail",
                               "maps", "photos", "sports", "café", "forum", "wiki", "video", "code"};
        std::vector<Visit> out;
        out.reserve(visitCount);
        double t = benchNow.unixSeconds();
        const double span = dayCount * 86400.0 / visitCount;
        for (std::size_t i = 0; i < visitCount; ++i) {
            // A pause of half an hour or more now and then starts a new browsing session.
            t -= random() % 20 == 0 ? 2400 + random() % 20000 : span * (random() % 100) / 50.0;
            std::string word = words[random() % 16], other = words[random() % 16];
            std::string host = word + std::to_string(random() % 300) + ".example";
            Visit visit;
            visit.title = word + " " + other + " — page " + std::to_string(random() % 50);
            visit.address = "https://www." + host + "/" + other + "/" + std::to_string(random() % 50);
            visit.date = Date::fromUnixSeconds(t);
            out.push_back(std::move(visit));
        }
        std::shuffle(out.begin(), out.end(), random);
        return out;
    }();
    return visits;
}

using bench::RunningClock;
using bench::StepBackground;
using bench::StepQueue;

// A window's height of rows.
constexpr std::size_t firstScreenItems = 40;

// The processor time this thread has used: on a loaded machine a slice's wall time mostly says
// how long it waited for a processor.
Steady::duration threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Slices {
    Steady::duration longest{};
    Steady::duration longestProcessorTime{};
    void add(const Slices& other) {
        longest = std::max(longest, other.longest);
        longestProcessorTime = std::max(longestProcessorTime, other.longestProcessorTime);
    }
};

// Runs the jobs and the main-thread tasks they hand back, until there are none or `enough`
// says so; answers the longest main-thread task, in wall and processor time.
Slices settleSlices(StepQueue& main, StepBackground& background, const std::function<bool()>& enough = {}) {
    Slices slices;
    while ((!main.tasks.empty() || !background.jobs.empty()) && !(enough && enough())) {
        while (!background.jobs.empty()) {
            auto job = std::move(background.jobs.front());
            background.jobs.pop_front();
            job();
        }
        while (!main.tasks.empty() && !(enough && enough())) {
            auto task = std::move(main.tasks.front());
            main.tasks.pop_front();
            auto start = Steady::now();
            auto processorStart = threadTime();
            task();
            slices.longest = std::max(slices.longest, Steady::now() - start);
            slices.longestProcessorTime = std::max(slices.longestProcessorTime, threadTime() - processorStart);
        }
    }
    return slices;
}

Steady::duration settle(StepQueue& main, StepBackground& background) { return settleSlices(main, background).longest; }

// The preparation worker's job: the page hands it the history packed, and it unpacks the visits
// in history order and prepares them. The result goes to the page, which frees the one it
// replaces on another thread, so freeing it is left out.
void BM_HistoryPreparation(benchmark::State& state) {
    const PackedVisits visits(history());
    CancellationToken running;
    for (auto _ : state) {
        auto prepared = preparePackedHistory(visits, benchCalendar, benchNow, running);
        benchmark::DoNotOptimize(prepared);
        state.PauseTiming();
        prepared.reset();
        state.ResumeTiming();
    }
    state.counters["visits"] = static_cast<double>(visits.size());
}
BENCHMARK(BM_HistoryPreparation)->Unit(benchmark::kMillisecond);

std::vector<Visit> sortedHistory() {
    auto visits = history();
    sortIntoHistoryOrder(visits);
    return visits;
}

// A visit added to a history already searched: the texts of the other visits are kept.
void BM_HistoryFirstSearchAfterAChange(benchmark::State& state) {
    auto visits = sortedHistory();
    CancellationToken running;
    std::uint64_t revision = 1;
    HistorySearchCache cache;
    cache.search(visits, revision, "warm", running);
    for (auto _ : state) {
        state.PauseTiming();
        Visit visit;
        visit.title = "Recipes for a new day " + std::to_string(revision);
        visit.address = "https://new.example/" + std::to_string(revision);
        visit.date = benchNow;
        visits.insert(visits.begin(), visit);
        state.ResumeTiming();
        cache.invalidate(++revision, false);
        benchmark::DoNotOptimize(cache.search(visits, revision, "recipes", running));
    }
}
BENCHMARK(BM_HistoryFirstSearchAfterAChange)->Unit(benchmark::kMillisecond);

// Another profile's history, or one whose rows are not reused: every text is made again.
void BM_HistoryFirstSearchAfterAReset(benchmark::State& state) {
    const auto visits = sortedHistory();
    CancellationToken running;
    std::uint64_t revision = 0;
    HistorySearchCache cache;
    for (auto _ : state) {
        cache.invalidate(++revision, true);
        benchmark::DoNotOptimize(cache.search(visits, revision, "recipes", running));
    }
}
BENCHMARK(BM_HistoryFirstSearchAfterAReset)->Unit(benchmark::kMillisecond);

void BM_HistorySearchKeystroke(benchmark::State& state) {
    const auto visits = sortedHistory();
    CancellationToken running;
    HistorySearchCache cache;
    cache.search(visits, 1, "warm", running);
    const char* queries[] = {"r", "re", "rec", "reci", "recip", "recipe", "recipes", "café", "news page 4"};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.search(visits, 1, queries[next++ % std::size(queries)], running));
    }
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond);

// The page opening on 100,000 visits: the worker's preparation and every main-thread slice that
// puts the rows in place, until the first screen can show. Reports the longest slice.
void BM_HistoryPageOpening(benchmark::State& state) {
    Published<std::vector<Profile>> profiles;
    Profile profile;
    profile.history = history();
    profiles.set({profile});
    Published<Uuid> selected{profile.id};
    StepQueue main{false};
    StepBackground background;
    RunningClock clock{benchNow};
    // The program loads the calendar data as it starts.
    loadCalendarData(benchCalendar);
    double firstScreen = 0;
    Slices slices;
    double creation = 0;
    for (auto _ : state) {
        auto start = Steady::now();
        HistoryPresentation model(profiles, selected,
                                  {main, background, clock, std::make_shared<NoWordEmbedding>(), [] { return benchCalendar; }});
        // Its creation is a main-thread slice too: the page makes its model as it opens.
        creation = std::max(creation, milliseconds(Steady::now() - start));
        // The first screen shows once the first sections are listed; the rest follows in slices.
        slices.add(settleSlices(main, background, [&] { return model.listItems->size() >= firstScreenItems; }));
        firstScreen = std::max(firstScreen, milliseconds(Steady::now() - start));
        slices.add(settleSlices(main, background));
        if (model.listItems->empty()) state.SkipWithError("nothing listed");
    }
    state.counters["longest_slice_ms"] = milliseconds(slices.longest);
    state.counters["longest_slice_cpu_ms"] = milliseconds(slices.longestProcessorTime);
    state.counters["first_screen_ms"] = firstScreen;
    state.counters["creation_ms"] = creation;
}
BENCHMARK(BM_HistoryPageOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke on the open page: the worker's search and the slices that show its result.
void BM_HistoryPageSearch(benchmark::State& state) {
    Published<std::vector<Profile>> profiles;
    Profile profile;
    profile.history = history();
    profiles.set({profile});
    Published<Uuid> selected{profile.id};
    StepQueue main{false};
    StepBackground background;
    RunningClock clock{benchNow};
    HistoryPresentation model(profiles, selected,
                              {main, background, clock, std::make_shared<NoWordEmbedding>(), [] { return benchCalendar; }});
    settle(main, background);
    model.setQuery("warm");
    settle(main, background);
    const char* queries[] = {"n", "ne", "new", "news", "e", "ex"};
    std::size_t next = 0;
    Slices slices;
    for (auto _ : state) {
        model.setQuery(queries[next++ % std::size(queries)]);
        slices.add(settleSlices(main, background));
    }
    state.counters["longest_slice_ms"] = milliseconds(slices.longest);
    state.counters["longest_slice_cpu_ms"] = milliseconds(slices.longestProcessorTime);
}
BENCHMARK(BM_HistoryPageSearch)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A visit added while the page is open: what the main thread does before the worker takes over.
void BM_HistoryPageFollowsANewVisit(benchmark::State& state) {
    Published<std::vector<Profile>> profiles;
    Profile profile;
    profile.history = history();
    profiles.set({profile});
    Published<Uuid> selected{profile.id};
    StepQueue main{false};
    StepBackground background;
    RunningClock clock{benchNow};
    HistoryPresentation model(profiles, selected,
                              {main, background, clock, std::make_shared<NoWordEmbedding>(), [] { return benchCalendar; }});
    settle(main, background);
    double announcement = 0, announcementProcessorTime = 0;
    Slices slices;
    for (auto _ : state) {
        Visit visit;
        visit.title = "new";
        visit.address = "https://new.example/";
        visit.date = benchNow;
        // The page's own part of the announcement: the history's growth is the profile's.
        Steady::time_point start;
        Steady::duration processorStart{};
        profiles.modify([&](auto& all) {
            all[0].history.push_back(visit);
            start = Steady::now();
            processorStart = threadTime();
        });
        announcement = std::max(announcement, milliseconds(Steady::now() - start));
        announcementProcessorTime = std::max(announcementProcessorTime, milliseconds(threadTime() - processorStart));
        slices.add(settleSlices(main, background));
    }
    state.counters["announcement_ms"] = announcement;
    state.counters["announcement_cpu_ms"] = announcementProcessorTime;
    state.counters["longest_slice_ms"] = milliseconds(slices.longest);
    state.counters["longest_slice_cpu_ms"] = milliseconds(slices.longestProcessorTime);
}
BENCHMARK(BM_HistoryPageFollowsANewVisit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
