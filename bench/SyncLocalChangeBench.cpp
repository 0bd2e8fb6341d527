// What the main thread spends when sync hears of a save after one bookmark was renamed, in a
// profile of 50,000 visits (the most a profile keeps) and 500 bookmarks, with 20 open tabs and
// sync on: told which profile changed, as the application tells it, and told nothing (a whole
// staging, as every pass makes). The journal is written on the background queue, not counted.
// main_thread_ms: the main thread's processor time per change. Goal: under 1 ms told, and no
// growth with the history (the 100-visit profile's numbers beside them).
#include <benchmark/benchmark.h>

#include "StepQueues.h"
#include "ThreadTime.h"
#include "core/model/BrowserSnapshot.h"
#include "core/sync/ICloudSync.h"
#include "support/TempDir.h"

namespace {

using namespace mirl;

using bench::threadSeconds;

// A server that takes everything and has nothing new.
class QuietDatabase final : public CloudDatabase {
public:
    std::string accountID() const override { return "bench@dav.example"; }
    // Each call here runs its callback before returning, on the caller's thread, so no server
    // answer can still be pending once drain() finds both queues empty.
    void accountStatus(std::function<void(CloudAccountStatus, std::exception_ptr)> done) override {
        done(CloudAccountStatus::available, nullptr);
    }
    void saveZone(std::function<void(std::exception_ptr)> done) override { done(nullptr); }
    void deleteZone(std::function<void(std::exception_ptr)> done) override { done(nullptr); }
    void fetchChanges(const std::optional<JsonValue>& state,
                      std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done) override {
        CloudChanges changes;
        // Hands back the state it was given, or an empty object when there was none, and no
        // changed records.
        changes.state = state.value_or(JsonValue::object({}));
        done(changes, nullptr);
    }
    void saveRecords(std::vector<CloudRecord> records, std::function<void(CloudSaveResult)> done) override {
        CloudSaveResult result;
        // Each record is acknowledged under its own name, all with the same tag, and no failure is
        // ever reported.
        for (const auto& record : records) result.saved.push_back({record.name, "tag"});
        done(result);
    }
    void readKeyFile(std::function<void(std::optional<std::string>, std::exception_ptr)> done) override {
        // No value and no error: the key file is absent, which is different from a failed read.
        done(std::nullopt, nullptr);
    }
    void createKeyFile(std::string, std::function<void(std::exception_ptr)> done) override { done(nullptr); }
};

// Only the history's length depends on the argument. The 500 bookmarks and 20 tabs stay fixed, so
// a difference between the 100-visit and 50,000-visit runs comes from the history.
BrowserSnapshot sessionWith(int visits) {
    Profile profile;
    profile.name = "personal";
    profile.emoji = "🌱";
    std::vector<Visit> history;
    for (int n = 0; n < visits; ++n) {
        Visit visit;
        visit.title = "a page about building a browser, number " + std::to_string(n);
        visit.address = "https://en.wikipedia.org/wiki/Page_" + std::to_string(n) + "?from=history";
        // Dates run from newest to oldest: visit 0 gets 800,000,000 and visit 49,999 gets
        // 799,950,001.
        visit.date = Date{800'000'000.0 - n};
        history.push_back(std::move(visit));
    }
    profile.history = std::move(history);
    for (int n = 0; n < 500; ++n)
        profile.favorites.push_back(
            *makeFavorite("bookmark " + std::to_string(n), "https://site" + std::to_string(n) + ".example/"));
    BrowserSnapshot snapshot;
    SavedWindow window;
    for (int n = 0; n < 20; ++n) {
        SavedTab tab;
        tab.title = "an open page " + std::to_string(n);
        tab.address = "https://open" + std::to_string(n) + ".example/";
        window.workspaces[profile.id].tabs.push_back(tab);
    }
    // The profile is moved only after the tabs were filed under its id; from here on the id is
    // read from the snapshot, as the local has been moved from.
    snapshot.profiles.push_back(std::move(profile));
    snapshot.selectedProfile = snapshot.profiles.front().id;
    snapshot.windows = std::vector<SavedWindow>{window};
    return snapshot;
}

void oneChangedBookmark(benchmark::State& state, int visits, bool told) {
    bench::StepQueue queue(false);
    bench::StepBackground background;
    bench::FixedClock clock(Date{800'000'000});
    test::TempDir folder;
    auto snapshot = sessionWith(visits);
    ICloudSyncEnvironment environment;
    environment.queue = &queue;
    environment.clock = &clock;
    environment.journalFile = folder / "icloud-sync-v1.json";
    environment.background = &background;
    environment.configured = [] { return true; };
    environment.makeDatabase = [] { return std::make_shared<QuietDatabase>(); };
    environment.recordKey = [] { return std::optional<std::string>(std::string(32, 'k')); };
    // Captures the local snapshot by reference, so a pass run later by drain() sees the newest
    // rename. Each call copies the whole snapshot, history included.
    environment.currentSnapshot = [&] { return std::optional<BrowserSnapshot>(snapshot); };
    environment.stagingContext = [&] { return SyncStagingContext{"system", "desk", clock.now(), nullptr}; };
    environment.chatsSync = [] { return false; };
    environment.publish = [](const SyncApplyResult&) {};
    // Runs queued work on this thread until both queues are empty. Background jobs go first, and
    // the outer loop checks again after every task, because a job may post a task and a task may
    // post a job. Each is moved out and popped before it runs, so it can add to its queue freely.
    auto drain = [&] {
        while (!queue.tasks.empty() || !background.jobs.empty()) {
            while (!background.jobs.empty()) {
                auto job = std::move(background.jobs.front());
                background.jobs.pop_front();
                job();
            }
            // The background jobs may have been all there was; without this check front() would be
            // called on an empty queue.
            if (queue.tasks.empty()) continue;
            auto task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
            task();
        }
    };
    // Declared after the queue, clock, folder and snapshot it reaches through pointers and
    // references, so it is destroyed before them.
    ICloudSync sync(std::move(environment));
    sync.setEnabled(true);
    // Finishes the work that enabling sync queued, so that start-up is not counted in the first
    // timed change.
    drain();
    if (!sync.enabled.get()) state.SkipWithError("sync did not start");
    double spent = 0;
    int round = 0;
    for (auto _ : state) {
        // The index uses the round before it is incremented: round 0 renames bookmark 0 to
        // "renamed 1". After 500 rounds it wraps to bookmark 0 with "renamed 501", so every round
        // makes a real change.
        auto& bookmark = snapshot.profiles.front().favorites[static_cast<std::size_t>(round % 500)];
        bookmark.title = "renamed " + std::to_string(++round);
        // The measured stretch holds only the call to noteLocalChanges, with the building of its
        // LocalChanges argument when told. The rename comes before it and the queued work after
        // it.
        auto start = threadSeconds();
        if (told)
            sync.noteLocalChanges(snapshot, LocalChanges{.profiles = {snapshot.profiles.front().id}});
        else
            sync.noteLocalChanges(snapshot);
        spent += threadSeconds() - start;
        state.PauseTiming();
        // Completes this round's queued work with the timer paused, so that the next round doesn't
        // begin with leftovers.
        drain();
        state.ResumeTiming();
    }
    // Average in milliseconds: 0.01 s spent over 20 iterations gives 0.5.
    state.counters["main_thread_ms"] = spent / static_cast<double>(state.iterations()) * 1e3;
}

void BM_SyncHearsOfOneChangedBookmark(benchmark::State& state) { oneChangedBookmark(state, 50'000, true); }
// Twenty fixed iterations rename bookmarks 0 to 19, once each.
BENCHMARK(BM_SyncHearsOfOneChangedBookmark)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SyncHearsOfOneChangedBookmarkSmallHistory(benchmark::State& state) {
    oneChangedBookmark(state, 100, true);
}
BENCHMARK(BM_SyncHearsOfOneChangedBookmarkSmallHistory)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SyncStagesEverythingAfterOneChangedBookmark(benchmark::State& state) {
    oneChangedBookmark(state, 50'000, false);
}
BENCHMARK(BM_SyncStagesEverythingAfterOneChangedBookmark)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SyncStagesEverythingAfterOneChangedBookmarkSmallHistory(benchmark::State& state) {
    oneChangedBookmark(state, 100, false);
}
BENCHMARK(BM_SyncStagesEverythingAfterOneChangedBookmarkSmallHistory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
