// Staging a session save with 8 unchanged profiles and 2,000 open tabs: its goal is 5 ms. Taking
// in 500 fetched sealed records (unseal, decode, merge, apply to the profiles): its goal is 1 s.
#include <benchmark/benchmark.h>

#include "core/sync/SyncSealing.h"
#include "core/sync/SyncStaging.h"

namespace {

using namespace mirl;

// The profiles are added first because the tabs are filed under their ids.
BrowserSnapshot largeSnapshot() {
    BrowserSnapshot snapshot;
    for (int p = 0; p < 8; ++p) {
        Profile profile;
        profile.name = "profile " + std::to_string(p);
        profile.emoji = "🌱";
        profile.personalization = Personalization{};
        std::vector<SavedTab> pins;
        for (int i = 0; i < 10; ++i) {
            SavedTab pin;
            pin.pinned = true;
            pin.address = "https://pin" + std::to_string(i) + ".example/";
            pins.push_back(pin);
        }
        profile.pinShortcuts = pins;
        snapshot.profiles.push_back(profile);
    }
    SavedWindow window;
    for (int i = 0; i < 2000; ++i) {
        SavedTab tab;
        tab.title = "A page with an ordinary title " + std::to_string(i);
        // The 97 hosts repeat but the path keeps each address distinct: tabs 0 and 97 are both on
        // site0, with paths 0 and 97.
        tab.address = "https://site" + std::to_string(i % 97) + ".example/path/" + std::to_string(i);
        // Deals the tabs out in turn, 250 to each profile; tab 10 goes to profile 2.
        window.workspaces[snapshot.profiles[i % 8].id].tabs.push_back(tab);
    }
    snapshot.windows = std::vector<SavedWindow>{window};
    return snapshot;
}

void BM_StagingAnUnchangedSave(benchmark::State& state) {
    auto snapshot = largeSnapshot();
    ICloudSyncJournal journal;
    SyncStagingContext context{"system", "desk", Date{800000000}, nullptr};
    // The first staging fills the journal, and clearing its dirty set leaves it as if those
    // changes were dealt with. The timed calls then stage the same snapshot and context again,
    // which is the unchanged case.
    stageLocalChanges(journal, snapshot, context);
    journal.dirty.clear();
    for (auto _ : state) {
        stageLocalChanges(journal, snapshot, context);
        benchmark::DoNotOptimize(journal.counter);
    }
}
BENCHMARK(BM_StagingAnUnchangedSave)->Unit(benchmark::kMillisecond);

void BM_TakingInFiveHundredRecords(benchmark::State& state) {
    const std::string key(32, 'k');
    auto snapshot = largeSnapshot();
    // Plays another device: its staged documents are sealed here, before the timing, so that the
    // loop pays only for taking them in.
    ICloudSyncJournal other;
    other.deviceID = "OTHER";
    stageLocalChanges(other, snapshot, {"system", "desk", Date{800000000}, nullptr});
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, document] : other.documents)
        files.emplace_back(name, encodeSyncRecord(name, document, key));
    // Tops the staged documents up to 500 records, each describing a computer with 20 tabs. With
    // 30 staged, for example, it would add MAC30 to MAC499.
    for (int i = static_cast<int>(files.size()); i < 500; ++i) {
        SyncedMac mac{"MAC" + std::to_string(i), "computer", Date{800000000}, {}};
        for (int t = 0; t < 20; ++t)
            mac.tabs.push_back(
                {Uuid::make(), snapshot.profiles[0].id, "title", "https://a.example/" + std::to_string(t)});
        SyncDocument document;
        document.fields["snapshot"] = SyncField{Bytes{syncedMacText(mac)}, {1, mac.id}};
        auto name = "mac." + mac.id;
        // The name is passed in when sealing and again when decoding, so the pair kept in files
        // must stay together.
        files.emplace_back(name, encodeSyncRecord(name, document, key));
    }
    for (auto _ : state) {
        // A new journal each round, so that every record is merged as new and not into the results
        // of the round before.
        ICloudSyncJournal journal;
        for (const auto& [name, file] : files)
            journal.mergeRemote(name, decodeSyncRecord(name, file, key).document);
        auto applied = applyJournalDocuments(journal, {}, {}, false, Date{800000000});
        // Takes the profiles and settings that applying produced, so it has to come after it.
        rebuildBaselines(journal, applied.profiles, applied.preferences, applied.appearance,
                         applied.deletedProfiles);
        benchmark::DoNotOptimize(applied.profiles.size());
    }
}
BENCHMARK(BM_TakingInFiveHundredRecords)->Unit(benchmark::kMillisecond);

}  // namespace
