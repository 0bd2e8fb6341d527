/*
 * Writes a synthetic Chromium profile to a temporary folder, a SQLite history database beside a
 * JSON bookmarks file, and times two stages of importing it. One benchmark times the reading from
 * disk; the other reads once before its loop and times the cleaning and the merge into an empty
 * profile. Both check the counts that come out, so a run that lost rows ends in an error and not
 * in a fast time.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "core/import/ImportSanitizing.h"
#include "core/import/ImportSource.h"
#include "support/TempDir.h"

namespace {

using namespace mirl;

// A Chromium profile at the sizes people bring: 100,000 history rows (the newest 20,000 are
// read) and 10,000 bookmarks in folders of a hundred.
class LargeChromiumProfile {
public:
    LargeChromiumProfile() {
        sqlite3* db = nullptr;
        sqlite3_open((folder_.path() / "History").c_str(), &db);
        // BEGIN leaves a transaction open until the COMMIT after the loop; without it SQLite would
        // commit each of the 100,000 inserts on its own.
        sqlite3_exec(db,
                     "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                     "last_visit_time INTEGER); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO urls(url, title, visit_count, last_visit_time) VALUES(?,?,?,?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < 100000; ++i) {
            auto url = "https://site" + std::to_string(i % 5000) + ".example/page/" + std::to_string(i);
            auto title = "Page " + std::to_string(i) + " of a site with a long enough title";
            // SQLITE_TRANSIENT makes SQLite copy the text, as url and title live only for this
            // pass.
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, i % 40);
            // Dates rise with i and never tie, so the newest 20,000 rows are those with i from
            // 80,000 to 99,999.
            sqlite3_bind_int64(insert, 4, 13'350'000'000'000'000 + static_cast<sqlite3_int64>(i) * 1'000'000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // The statement goes first: sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        std::string json = R"({"roots":{"bookmark_bar":{"children":[)";
        for (int f = 0; f < 100; ++f) {
            json +=
                std::string(f ? "," : "") + R"({"name":"Folder )" + std::to_string(f) + R"(","children":[)";
            for (int b = 0; b < 100; ++b)
                json += std::string(b ? "," : "") + R"({"name":"Bookmark","url":"https://b)" +
                        std::to_string(f) + ".example/" + std::to_string(b) + R"("})";
            json += "]}";
        }
        json += "]}}}";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark reads it.
        std::ofstream(folder_.path() / "Bookmarks") << json;
    }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    test::TempDir folder_;
};

// The goal: under 1 s on the worker.
void BM_ImportReadChromiumProfile(benchmark::State& state) {
    LargeChromiumProfile profile;
    for (auto _ : state) {
        auto previews = readImportSource(profile.path());
        if (previews.size() != 1 || previews[0].history.size() != 20000 ||
            previews[0].bookmarks.size() != 10000)
            state.SkipWithError("the profile wasn’t read whole");
        benchmark::DoNotOptimize(previews);
    }
}
BENCHMARK(BM_ImportReadChromiumProfile)->Unit(benchmark::kMillisecond);

// The goal: under 250 ms on the main thread, the cleaning before applying included.
void BM_ImportApplyToNewProfile(benchmark::State& state) {
    LargeChromiumProfile profile;
    auto preview = readImportSource(profile.path()).at(0);
    for (auto _ : state) {
        // A new profile each pass, so the merge never meets what the pass before brought in.
        Profile fresh;
        fresh.name = "Imported";
        auto merged = mergeImportPreview(sanitizeImportPreview(preview), fresh, true, true);
        if (merged.history.size() != 20000 || merged.favorites.size() != 10000)
            state.SkipWithError("not everything was applied");
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_ImportApplyToNewProfile)->Unit(benchmark::kMillisecond);

}  // namespace
