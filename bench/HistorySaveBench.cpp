#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ThreadTime.h"
#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/VisitRecording.h"
#include "support/TestEnvironment.h"

// A session save while the history is unchanged (a tab moved, a window resized, a setting
// changed), with the history at its limit of 50,000 visits, beside the same save with 100 visits
// and beside saves that each follow a change of the whole history, in the same run. The main
// thread takes the snapshot and works out the history file's writes; the writer's thread writes
// them and the session. The visits live in the profile's history file (the first save, not
// counted, moves them there), so an unchanged history writes nothing of its own and the session
// holds none of it: the large save costs the writer what the small one does. A change of the
// whole history writes the history file whole. Goals: main_thread_vs_copy at most 0.1 (the
// snapshot shares the visits: a save's main-thread part against one copy of the 50,000 visits,
// which a snapshot that copied them would pay at every save); writer_ratio at most 1.5 and
// writer_vs_changed at most 0.1.
// main_thread_ms, writer_ms: the threads' processor time per save, the median of the saves. A
// save's main-thread part takes some 20 µs, where the allocator's and the caches' noise moves
// main_thread_ratio (against the 100-visit save's) between 1 and 4 from run to run; the goal
// sets it against work that stands well above that noise.

namespace {

using namespace mirl;

using bench::threadSeconds;

std::vector<Visit> visitsOf(int visits) {
    std::vector<Visit> history;
    history.reserve(static_cast<std::size_t>(visits));
    for (int n = 0; n < visits; ++n) {
        Visit visit;
        visit.title = "a page about building a browser, number " + std::to_string(n);
        visit.address = "https://en.wikipedia.org/wiki/Page_" + std::to_string(n) + "?from=history";
        visit.date = Date{800'000'000.0 - n};
        visit.count = 1 + n % 9;
        history.push_back(std::move(visit));
    }
    return history;
}

std::string sessionWith(int visits) {
    Profile profile;
    profile.name = "personal";
    profile.history = visitsOf(visits);
    BrowserSnapshot snapshot;
    snapshot.profiles.push_back(std::move(profile));
    snapshot.selectedProfile = snapshot.profiles.front().id;
    snapshot.windows = std::vector<SavedWindow>{};
    return encodeSnapshot(snapshot);
}

// The median save's: the writer's time takes in the kernel's work in flushing the files, which
// now and then stands many times over the save's own when the disk is busy with other work, and
// one such save moved a mean of 41 by a factor of four.
struct SaveCost {
    double mainThread = 0;
    double writer = 0;
};

enum class Change {
    none,
    // The history changed as a whole: every visit's JSON is made again, what every save cost
    // while the history's JSON was made at each one.
    whole,
    // A page load: a new visit at the front, the oldest dropped at the limit, and its title
    // set once the page has one.
    newVisit,
};

// An application whose history holds `visits`, saved again and again after `change`. The first
// save, which moves the visits into the history file, is made at once and not counted.
class HistorySaves {
public:
    HistorySaves(int visits, Change change) : change_(change) {
        makeDirectory(env_.dataDirectory(), 0700);
        writeFileAtomically(env_.dataDirectory() / "session.json", sessionWith(visits), 0600);
        app_ = std::make_unique<BrowserApplication>(env_.environment());
        profileID_ = app_->profiles.get().front().id;
        save(-1);
    }

    void saveOnce() {
        auto [mainThread, writer] = save(static_cast<int>(mainThreadTimes_.size()));
        mainThreadTimes_.push_back(mainThread);
        writerTimes_.push_back(writer);
    }

    SaveCost median() { return SaveCost{medianOf(mainThreadTimes_), medianOf(writerTimes_)}; }

private:
    test::TestEnvironment env_;
    std::unique_ptr<BrowserApplication> app_;
    Uuid profileID_;
    Change change_;
    std::vector<double> mainThreadTimes_, writerTimes_;

    static double medianOf(std::vector<double> times) {
        const auto middle = times.size() / 2;
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(middle), times.end());
        return times[middle];
    }

    std::pair<double, double> save(int round) {
        if (change_ == Change::whole)
            app_->updateProfile(profileID_, [&](Profile& profile) {
                profile.history.edit().front().title = "renamed " + std::to_string(round);
            });
        if (change_ == Change::newVisit)
            app_->updateProfile(profileID_, [&](Profile& profile) {
                Visit visit;
                visit.address = "https://news.example/" + std::to_string(round);
                addVisit(profile, std::move(visit));
                profile.history.editVisit(0).title = "news of the day " + std::to_string(round);
            });
        double start = threadSeconds();
        app_->saveAllInBackground();
        double mainThread = threadSeconds() - start;
        double writer = 0;
        std::thread([&] {
            double begun = threadSeconds();
            env_.background.runAll();
            writer = threadSeconds() - begun;
        }).join();
        app_->waitForSaves();
        env_.mainQueue.runUntilIdle();
        return {mainThread, writer};
    }
};

// `rounds` saves of each, taken in turn: a stretch in which the machine's other work slows the
// writer falls on all of them alike. Made one after the other, a slow stretch over one's saves
// alone moved the ratio of their medians from 1 to 3.6.
std::vector<SaveCost> savesInTurn(std::vector<std::unique_ptr<HistorySaves>> saves, int rounds) {
    // What the benchmarks before and the saves' setup wrote is on its way to the disk first: a
    // save's flush would otherwise carry it, and the unchanged save's writer time, a twentieth
    // of a whole write's, rose to an eighth in full runs.
    ::sync();
    for (int round = 0; round < rounds; ++round)
        for (auto& each : saves) each->saveOnce();
    std::vector<SaveCost> costs;
    for (auto& each : saves) costs.push_back(each->median());
    return costs;
}

SaveCost historySaves(int visits, int rounds, Change change = Change::none) {
    std::vector<std::unique_ptr<HistorySaves>> saves;
    saves.push_back(std::make_unique<HistorySaves>(visits, change));
    return savesInTurn(std::move(saves), rounds).front();
}

// The main thread's time to copy a history of `visits` once, the median of a few copies: what a
// snapshot that copied the visits instead of sharing them would cost at every save.
double historyCopy(int visits) {
    const auto history = visitsOf(visits);
    std::vector<double> times;
    for (int round = 0; round < 9; ++round) {
        double start = threadSeconds();
        auto copy = history;
        benchmark::DoNotOptimize(copy.data());
        times.push_back(threadSeconds() - start);
    }
    std::nth_element(times.begin(), times.begin() + 4, times.end());
    return times[4];
}

void BM_SaveWithUnchangedLargeHistory(benchmark::State& state) {
    SaveCost large, small, changed;
    double copy = 0;
    for (auto _ : state) {
        copy = historyCopy(static_cast<int>(historyLimit));
        std::vector<std::unique_ptr<HistorySaves>> saves;
        saves.push_back(std::make_unique<HistorySaves>(static_cast<int>(historyLimit), Change::none));
        saves.push_back(std::make_unique<HistorySaves>(100, Change::none));
        auto costs = savesInTurn(std::move(saves), 41);
        large = costs[0];
        small = costs[1];
        changed = historySaves(static_cast<int>(historyLimit), 5, Change::whole);
    }
    state.counters["main_thread_ms"] = large.mainThread * 1e3;
    state.counters["writer_ms"] = large.writer * 1e3;
    state.counters["small_main_thread_ms"] = small.mainThread * 1e3;
    state.counters["small_writer_ms"] = small.writer * 1e3;
    state.counters["main_thread_ratio"] = large.mainThread / small.mainThread;
    state.counters["history_copy_ms"] = copy * 1e3;
    state.counters["main_thread_vs_copy"] = large.mainThread / copy;
    state.counters["writer_ratio"] = large.writer / small.writer;
    state.counters["changed_writer_ms"] = changed.writer * 1e3;
    state.counters["writer_vs_changed"] = large.writer / changed.writer;
}
BENCHMARK(BM_SaveWithUnchangedLargeHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The save after a page load with the history at its limit: one new visit at the front, the
// oldest dropped, the new one retitled. The history file's journal takes three short lines; the
// session holds no visit. Goal: writer_vs_unchanged at most 1.3 (the unchanged save's session
// write is the floor) and writer_vs_whole at most 0.1. Both saves take some 0.5 ms of the
// writer's time, so each is the median of many: of five, their ratio moved between 0.7 and 1.35.
void BM_SaveAfterOneNewVisit(benchmark::State& state) {
    SaveCost newVisit, unchanged, whole;
    for (auto _ : state) {
        std::vector<std::unique_ptr<HistorySaves>> saves;
        saves.push_back(std::make_unique<HistorySaves>(static_cast<int>(historyLimit), Change::newVisit));
        saves.push_back(std::make_unique<HistorySaves>(static_cast<int>(historyLimit), Change::none));
        auto costs = savesInTurn(std::move(saves), 41);
        newVisit = costs[0];
        unchanged = costs[1];
        whole = historySaves(static_cast<int>(historyLimit), 5, Change::whole);
    }
    state.counters["main_thread_ms"] = newVisit.mainThread * 1e3;
    state.counters["writer_ms"] = newVisit.writer * 1e3;
    state.counters["unchanged_writer_ms"] = unchanged.writer * 1e3;
    state.counters["whole_writer_ms"] = whole.writer * 1e3;
    state.counters["writer_vs_unchanged"] = newVisit.writer / unchanged.writer;
    state.counters["writer_vs_whole"] = newVisit.writer / whole.writer;
}
BENCHMARK(BM_SaveAfterOneNewVisit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
