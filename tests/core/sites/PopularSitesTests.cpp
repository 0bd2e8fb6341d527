/*
 * Covers a list of popular sites that starts with 46 built-in entries and grows from a saved
 * catalogue or a downloaded one. The fixture replaces the network with a callback that notes the
 * address in requests and keeps the completion in pending, so a test plays the server by calling
 * pending[0]. A refresh merges the saved file, then asks for a new list if that is permitted and
 * the file is missing, corrupt or a week old. An accepted answer is merged at once, while a job on
 * the background queue writes it to disk. Time comes from a manual clock, so ages are exact to the
 * second.
 */
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"
#include "core/sites/PopularSites.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

class PopularSitesTest : public ::testing::Test {
protected:
    // The catalogue is written as soon as it is handed over, unless a test holds the jobs back.
    PopularSitesTest() { background.runsAtOnce = true; }
    std::unique_ptr<PopularSites> make() { return make(background); }
    // The callback holds the fixture by pointer, which works because the tests keep each
    // PopularSites in a local that ends before the fixture does.
    std::unique_ptr<PopularSites> make(BackgroundQueue& writer) {
        return std::make_unique<PopularSites>(domains, clock, queue, writer,
                                              [this](const Url& url, AssetTransfer::Completion done) {
                                                  requests.push_back(url.absoluteString());
                                                  pending.push_back(std::move(done));
                                              });
    }
    // The stamp lies ageSeconds before the clock's present; a negative age puts it in the future.
    void saveCatalog(double ageSeconds, std::vector<PopularSite> sites) {
        writeFileAtomically(
            temp / "popular-sites.json",
            encodeDocument(PopularSites::Catalog{clock.now().addingSeconds(-ageSeconds), sites}));
    }
    static std::string list(const std::string& records) { return R"({"data":[)" + records + "]}"; }

    test::TempDir temp;
    test::ManualClock clock;
    // Members are built in the order they are declared, so the clock has to stand above the queue
    // that takes it.
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    // This fetcher drops its completion, so no list of domain rules arrives during a test.
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    std::vector<std::string> requests;
    std::vector<AssetTransfer::Completion> pending;
};

TEST_F(PopularSitesTest, StartsWithTheBuiltInListAndAsksNothingWithoutPermission) {
    auto sites = make();
    sites->refresh(temp.path(), false);
    EXPECT_EQ(sites->entries->size(), 46u);
    EXPECT_EQ(sites->entries->front().title, "YouTube");
    EXPECT_EQ(sites->entries->back().title, "AP News");
    EXPECT_TRUE(requests.empty());

    // Eight days is past the week, so only the refused permission holds the download back here.
    saveCatalog(8 * 86'400, {{"Old", "https://old.example.org/"}});
    sites->refresh(temp.path(), false);
    EXPECT_EQ(sites->entries->back().title, "Old");  // merged, but not renewed
    EXPECT_TRUE(requests.empty());
}

TEST_F(PopularSitesTest, DownloadsOnlyWhenTheSavedListIsAWeekOld) {
    // The limit is 7 × 86'400 = 604'800 seconds and counts as old; one second less is still fresh.
    // A stamp an hour in the future is fresh too.
    const std::pair<double, bool> cases[] = {
        {6 * 86'400, false}, {604'799, false}, {604'800, true}, {-3600, false}};
    for (const auto& [age, downloads] : cases) {
        requests.clear();
        saveCatalog(age, {{"Saved", "https://saved.test/"}});
        // The list is a temporary, gone at the end of this statement; requests belongs to the
        // fixture and can still be read.
        make()->refresh(temp.path(), true);
        EXPECT_EQ(!requests.empty(), downloads) << age;
    }
    std::filesystem::remove(temp / "popular-sites.json");
    requests.clear();
    make()->refresh(temp.path(), true);
    EXPECT_EQ(requests, std::vector<std::string>{std::string(PopularSites::listAddress)});
}

TEST_F(PopularSitesTest, RecordsAreFilteredAndMergedByHost) {
    struct Case {
        const char* record;
        bool kept;
    };
    // A kept record has a title and an https address without a user name. A list naming a region
    // or an experiment rules it out, but an empty region list does not. The search flag counts
    // only as the JSON value true, not as the text "true".
    const Case cases[] = {
        {R"({"url":"https://new.test/","title":"New"})", true},
        {R"({"url":"http://plain.test/","title":"Plain"})", false},
        {R"({"url":"https://user@named.test/","title":"Named"})", false},
        {R"({"url":"https://r.test/","title":"R","include_regions":["DE"]})", false},
        {R"({"url":"https://r2.test/","title":"R2","include_regions":[]})", true},
        {R"({"url":"https://r3.test/","title":"R3","include_regions":[1]})",
         true},  // not strings: as if absent
        {R"({"url":"https://e.test/","title":"E","include_experiments":["x"]})", false},
        {R"({"url":"https://s.test/","title":"S","search_shortcut":true})", false},
        {R"({"url":"https://s2.test/","title":"S2","search_shortcut":"true"})", true},
        {R"({"url":"https://addons.mozilla.org/","title":"Add-ons"})", false},
        {R"({"url":"https://untitled.test/"})", false},
        {R"({"url":42,"title":"Number"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(popularSite(parseJson(c.record)).has_value(), c.kept) << c.record;

    auto sites = make();
    // These sites are already decoded, so the https rule for records does not apply and the
    // localhost entry gets in. The last one is dropped for its unknown top-level domain.
    sites->merge({{"Video", "https://www.youtube.com/watch"},  // a host already present
                  {"Bare", "https://youtube.com/"},            // another host of the same domain
                  {"Capitals", "https://WWW.YOUTUBE.COM/"},    // hosts compare as written
                  {"Local", "http://localhost:8080/"},
                  {"Nowhere", "https://nowhere.invalidtld/"}});
    std::vector<std::string> added;
    // Index 46 is the first place after the built-in entries; merged sites are appended in the
    // order they were given.
    for (std::size_t i = 46; i < sites->entries->size(); ++i) added.push_back(sites->entries.get()[i].title);
    EXPECT_EQ(added, (std::vector<std::string>{"Bare", "Capitals", "Local"}));
}

TEST_F(PopularSitesTest, ADownloadedListIsMergedAndSavedAlone) {
    auto sites = make();
    bool done = false;
    sites->refresh(temp.path(), true, [&] { done = true; });
    ASSERT_EQ(pending.size(), 1u);
    // Moving the clock between request and answer shows which of the two moments is saved: the
    // stamp must be that of the answer.
    clock.advance(5s);
    // The second record's host is already in the built-in list, so it is not appended and "One"
    // stays last, yet both records are saved.
    pending[0](AssetResult::success(list(R"({"url":"https://one.example.org/","title":"One"},)"
                                         R"({"url":"https://www.youtube.com/","title":"YouTube again"})")));
    EXPECT_TRUE(done);
    EXPECT_EQ(sites->entries->back().title, "One");
    auto saved = PopularSites::decodeCatalog(readFile(temp / "popular-sites.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->updated, clock.now());
    EXPECT_EQ(saved->sites.size(), 2u);  // the accepted records, not the built-in list
}

// The catalogue is written in a background job, not by the answer that brought the list; on real
// threads a quit right after the answer, which waits for the jobs given and not for the main
// loop, keeps it.
TEST_F(PopularSitesTest, TheCatalogueIsWrittenOffTheMainThreadAndAQuitRightAfterTheListKeepsIt) {
    const auto answer = list(R"({"url":"https://one.example.org/","title":"One"})");
    background.runsAtOnce = false;
    auto sites = make();
    sites->refresh(temp.path(), true);
    ASSERT_EQ(pending.size(), 1u);
    pending[0](AssetResult::success(answer));
    EXPECT_EQ(sites->entries->back().title, "One");
    EXPECT_FALSE(std::filesystem::exists(temp / "popular-sites.json"));
    EXPECT_EQ(background.runAll(), 1u);
    auto saved = PopularSites::decodeCatalog(readFile(temp / "popular-sites.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sites.size(), 1u);
    sites.reset();

    // With the fresh catalogue still there, the next refresh would ask for nothing and pending
    // would stay empty.
    std::filesystem::remove(temp / "popular-sites.json");
    pending.clear();
    {
        // The write runs on this pool's threads, so the pool has to end before the file is read;
        // the closing brace of the block sees to that.
        test::ThreadPoolQueue pool;
        auto onThreads = make(pool);
        onThreads->refresh(temp.path(), true);
        ASSERT_EQ(pending.size(), 1u);
        pending[0](AssetResult::success(answer));
        // The program quits: the list goes, then the end of the background queue waits.
        onThreads.reset();
    }
    saved = PopularSites::decodeCatalog(readFile(temp / "popular-sites.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sites.size(), 1u);
}

TEST_F(PopularSitesTest, ListsWithNothingUsableWriteNothing) {
    // Each answer leads to no accepted record, at a different depth: a refused address, data that
    // is no array, an element that is no object, broken JSON, and a top level that is no object.
    // As none leaves a file behind, the next pass finds no catalogue and asks again.
    const std::string answers[] = {
        list(R"({"url":"http://x.test/","title":"X"})"),
        R"({"data":{}})",
        R"({"data":[1]})",
        "not json",
        "[]",
    };
    for (const auto& answer : answers) {
        pending.clear();
        auto sites = make();
        sites->refresh(temp.path(), true);
        ASSERT_EQ(pending.size(), 1u);
        pending[0](AssetResult::success(answer));
        EXPECT_EQ(sites->entries->size(), 46u) << answer;
        EXPECT_FALSE(std::filesystem::exists(temp / "popular-sites.json")) << answer;
    }
    // A corrupt saved file counts as none.
    writeFileAtomically(temp / "popular-sites.json", "{broken");
    // The last pass of the loop left its completion here, which would spoil the count below.
    pending.clear();
    make()->refresh(temp.path(), true);
    EXPECT_EQ(pending.size(), 1u);
}

}  // namespace
}  // namespace mirl
