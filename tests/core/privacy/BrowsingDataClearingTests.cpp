/*
 * Checks the rules for cookie domains, time ranges and the form's wording on plain functions, then
 * runs whole clearings against a launched application with a fake website data store. A clearing
 * marks its profile busy before it returns, works through its steps on the main queue and in
 * background jobs, and calls its completion when it ends. Most fixture tests therefore look at the
 * state right after the call, let the queues run with env.settle(), and look again. Holding the
 * store's callbacks stops a run midway, and the last test uses real threads in place of the
 * hand-driven background queue.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "../app/SessionFixtures.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadRecord.h"
#include "core/model/VisitHistory.h"
#include "core/omnibar/WonderbarChoices.h"
#include "core/privacy/BrowsingDataClearing.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/session/SessionWriter.h"
#include "core/sites/FaviconService.h"
#include "support/ThreadPoolQueue.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

Visit visitAt(const std::string& address, Date date) {
    Visit visit;
    visit.address = address;
    visit.date = date;
    return visit;
}

// The domain is kept as given, leading dot included, since the matching has to cope with both
// spellings.
WebsiteCookie cookie(const std::string& domain, const std::string& name, const std::string& value = "v") {
    WebsiteCookie made;
    made.domain = domain;
    made.path = "/";
    made.name = name;
    made.value = value;
    return made;
}

// Sets all four kinds, so the defaults of ClearingRequest play no part in tests that use it. Calls
// pass history, cookies, cache and downloads in that order.
ClearingRequest request(ClearingTimeframe timeframe, bool history, bool cookies, bool cache, bool downloads) {
    ClearingRequest made;
    made.timeframe = timeframe;
    made.history = history;
    made.cookies = cookies;
    made.cache = cache;
    made.downloads = downloads;
    return made;
}

TEST(SiteClearing, ACookieBelongsToItsHostAndTheHostsParentsOnly) {
    struct Case {
        const char* domain;
        const char* host;
        bool covers;
    };
    // Dots at the ends and letter case don't count: ".Example.COM" acts as "example.com", and
    // "shop.example.com" ends in that right after a dot, so it is covered. "hop.example.com" is
    // also an ending of the host, but an "s" stands before it, not a dot. A domain of nothing but
    // dots covers no host.
    const Case cases[] = {
        {"shop.example.com", "shop.example.com", true},
        {".shop.example.com", "shop.example.com", true},
        {"example.com", "shop.example.com", true},
        {".Example.COM", "shop.example.com", true},
        {"example.com.", "shop.example.com", true},
        {"other.example.com", "shop.example.com", false},      // a sibling
        {"deep.shop.example.com", "shop.example.com", false},  // a subdomain
        {"hop.example.com", "shop.example.com", false},        // ends alike, not at a dot
        {"le.com", "shop.example.com", false},
        {"..", "shop.example.com", false},
        {"", "shop.example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(domainCoversHost(c.domain, c.host), c.covers) << c.domain;
}

TEST(SiteClearing, ARecordGoesUnderItsSiteOrADomainCoveringTheHost) {
    struct Case {
        const char* name;
        bool matches;
    };
    // A record can match in two ways: its name is the site, or it is a domain covering the host.
    // "co.uk" and "uk" match the second way, as parents of the host. "other.example.co.uk" shares
    // the site but is neither the site itself nor a parent of the host.
    const Case cases[] = {
        {"example.co.uk", true},
        {"shop.example.co.uk", true},
        {".shop.example.co.uk", true},
        {"Example.co.uk", true},
        {"other.example.co.uk", false},
        {"co.uk", true},
        {"uk", true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siteDataRecordMatches(c.name, "shop.example.co.uk", "example.co.uk"), c.matches) << c.name;
}

TEST(ClearingRanges, StartAtTheRangesAgeBeforeNow) {
    const Date now = Date::fromUnixSeconds(2'000'000'000);
    struct Case {
        ClearingTimeframe timeframe;
        // No value means no limit in time, which is how the range of all time is passed on.
        std::optional<std::int64_t> windowSeconds;
    };
    const Case cases[] = {
        {ClearingTimeframe::hour, 3600},
        {ClearingTimeframe::day, 86400},
        {ClearingTimeframe::week, 604800},
        {ClearingTimeframe::month, 2419200},  // 28 days, not a calendar month
        {ClearingTimeframe::all, std::nullopt},
    };
    for (const auto& c : cases) {
        auto window = clearingWindow(c.timeframe, now);
        // This stops the test on a mismatch, because the comparison below reads windowSeconds
        // without checking it.
        ASSERT_EQ(window.has_value(), c.windowSeconds.has_value()) << toString(c.timeframe);
        if (window) {
            // The window counts microseconds: an hour is 3600 * 1,000,000 = 3,600,000,000.
            EXPECT_EQ(window->count(), *c.windowSeconds * 1'000'000) << toString(c.timeframe);
        }
    }
    // As a date, all time starts at the first second of 1970 and not at an open end, so a visit
    // dated before that is outside even this range.
    EXPECT_EQ(startDate(ClearingTimeframe::all, now), Date::fromUnixSeconds(0));
}

TEST(ClearingRanges, VisitsAtOrAfterTheStartGo) {
    const Date now = Date::fromUnixSeconds(2'000'000'000);
    struct Case {
        ClearingTimeframe timeframe;
        double age;
        bool removed;
    };
    // The start belongs to the range: a visit exactly 3600 seconds old goes with the last hour.
    // For all time, an age of 2,000,000,000 puts the visit at second 0 and it goes, while one
    // second more puts it at -1 and it stays.
    const Case cases[] = {
        {ClearingTimeframe::hour, 59 * 60, true},
        {ClearingTimeframe::hour, 3600, true},
        {ClearingTimeframe::hour, 61 * 60, false},
        {ClearingTimeframe::month, 27 * 86400, true},
        {ClearingTimeframe::month, 30 * 86400, false},
        {ClearingTimeframe::all, 2'000'000'000, true},  // the first second of 1970
        {ClearingTimeframe::all, 2'000'000'001, false},
    };
    for (const auto& c : cases) {
        // The second visit, ten seconds before 1970, lies before every start in the table and so
        // always stays. One entry left means the visit under test went, two mean that it was kept.
        VisitHistory history{visitAt("https://a.test/", now.addingSeconds(-c.age)),
                                   visitAt("https://old.test/", Date::fromUnixSeconds(-10))};
        removeVisitsSince(history, startDate(c.timeframe, now));
        EXPECT_EQ(history.size(), c.removed ? 1u : 2u) << toString(c.timeframe) << " " << c.age;
        EXPECT_EQ(history.back().address, "https://old.test/");
    }
}

TEST(ClearingForm, TheConfirmationNamesTheRangeAndWarnsOfCookies) {
    // This local hides the request() helper inside the test, so the range and the cookie choice
    // are set by assignment. Left as it is made, it stands for the last hour and its message has
    // no sentence about cookies.
    ClearingRequest request;
    EXPECT_EQ(clearingConfirmationMessage(request),
              "last hour. This cannot be undone. Downloaded files stay on disk.");
    request.timeframe = ClearingTimeframe::all;
    request.cookies = true;
    EXPECT_EQ(clearingConfirmationMessage(request),
              "all time. all cookies in this profile will be removed, which can sign you out. This cannot be "
              "undone. "
              "Downloaded files stay on disk.");
    EXPECT_EQ(clearingConfirmationTitle("work"), "clear data in work?");
    EXPECT_EQ(clearingScopeCaption("work"), "scope: work. downloaded files and favorites are retained.");
}

TEST(ClearingForm, StartsOnlyWithSomethingChosenOnAnIdleProfile) {
    ClearingRequest nothing = request(ClearingTimeframe::hour, false, false, false, false);
    ClearingRequest onlyDownloads = request(ClearingTimeframe::hour, false, false, false, true);
    EXPECT_FALSE(canRequestClearing(nothing, false));
    EXPECT_TRUE(canRequestClearing(onlyDownloads, false));
    // A request left at its defaults already has something chosen, unlike `nothing` above.
    EXPECT_TRUE(canRequestClearing(ClearingRequest{}, false));
    // The second argument says that the profile is busy, and that outweighs whatever is chosen.
    EXPECT_FALSE(canRequestClearing(ClearingRequest{}, true));
}

// Builds a record with a fresh id, so two made for the same profile stay distinct. The date is
// what the range is held against.
DownloadRecord finishedDownload(const Uuid& profile, const std::string& name, Date date) {
    DownloadRecord record;
    record.id = Uuid::make();
    record.profileID = profile;
    record.windowID = Uuid::make();
    record.name = name;
    record.date = date;
    record.finished = true;
    return record;
}

// Gives a file the age a test needs, in whole seconds. The assertion needs a void function, and
// when it fails it leaves this helper only, not the test that called it.
void setModified(const std::filesystem::path& file, Date date) {
    struct utimbuf times {};
    times.actime = times.modtime = static_cast<time_t>(date.unixSeconds());
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

// Launches an application with one profile whose visits and downloads are 10 minutes and 2 hours
// old. The limit of the last hour falls between the two: 600 seconds is inside 3600, 7200 is
// outside.
struct Clearing : ::testing::Test {
    Launch launch;
    // Refers into `launch`, which must therefore stay declared above it.
    test::TestEnvironment& env = launch.env;
    const Uuid personal = uuid(1);
    // Real time: the icon files carry it.
    const Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    const Date recent = now.addingSeconds(-600);
    const Date old = now.addingSeconds(-7200);
    // Declared after `launch`, so it is destroyed before the environment it runs on.
    std::unique_ptr<BrowserApplication> app;
    // Borrowed from the profile's runtime inside the application, and null until SetUp() has
    // started it.
    test::FakeWebsiteDataStore* store = nullptr;

    void SetUp() override {
        // The clock is set before the launch so that the application and the fixture agree on what
        // now is.
        env.clock.setWallTime(now);
        launch.writeSession(snapshot(1, profile(id(1), "personal"), id(1)));
        makeDirectory(env.dataDirectory(), 0700);
        // The records must be on disk before the application starts, since it takes its downloads
        // from this file. The directory has to be made first for the same reason.
        writeDownloadRecords(
            env.dataDirectory() / "downloads.json",
            {finishedDownload(personal, "recent.bin", recent), finishedDownload(personal, "old.bin", old)});
        app = launch.start();
        // The visits go in after the start and so exist in memory alone until something saves the
        // session. A test that compares the session file before and after has to save first.
        app->updateProfile(personal, [&](Profile& profile) {
            profile.history = {visitAt("https://old.test/", old), visitAt("https://recent.test/", recent)};
        });
        store = static_cast<test::FakeWebsiteDataStore*>(app->runtime(personal)->dataStore().get());
        // One domain has a leading dot and one doesn't. The values matter as well, since whole
        // cookies are compared later.
        store->cookies = {cookie("a.test", "one", "1"), cookie(".b.test", "two", "2")};
    }
    std::vector<std::string> visitAddresses() {
        std::vector<std::string> addresses;
        for (const auto& visit : app->profile(personal)->history) addresses.push_back(visit.address);
        return addresses;
    }
    std::vector<std::string> downloadNames() {
        std::vector<std::string> names;
        for (const auto& item : app->downloads().items()) names.push_back(item->name);
        return names;
    }
};

TEST_F(Clearing, TheLastHourTakesItsVisitsChoicesIconsAndDownloadsAndKeepsOlderOnes) {
    auto& choices = app->wonderbarChoices();
    // record() takes no date, so the clock is moved to give the two choices their ages and then
    // put back before the run.
    env.clock.setWallTime(old);
    choices.record(personal, "old", "https://old.test/");
    env.clock.setWallTime(recent);
    choices.record(personal, "new", "https://recent.test/");
    env.clock.setWallTime(now);
    auto icons = app->favicons().folder();
    makeDirectory(icons, 0700);
    writeFileAtomically(icons / "oldicon", "x", 0600);
    writeFileAtomically(icons / "newicon", "x", 0600);
    // The icons are told apart by the modification time of their files, so it is set by hand. Both
    // were written just now and would otherwise count as recent.
    setModified(icons / "oldicon", old);
    setModified(icons / "newicon", recent);

    bool done = false;
    clearBrowsingData(*app, request(ClearingTimeframe::hour, true, false, false, true), personal, now,
                      [&] { done = true; });
    // The profile is marked busy before the call returns, with no queue run yet, so no second
    // operation can slip in between.
    EXPECT_TRUE(app->busyProfileIDs->count(personal));
    env.settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(app->busyProfileIDs->count(personal));
    EXPECT_EQ(visitAddresses(), std::vector<std::string>{"https://old.test/"});
    ASSERT_EQ(choices.choices().size(), 1u);
    EXPECT_EQ(choices.choices()[0].query, "old");
    EXPECT_TRUE(std::filesystem::exists(icons / "oldicon"));
    EXPECT_FALSE(std::filesystem::exists(icons / "newicon"));
    EXPECT_EQ(downloadNames(), std::vector<std::string>{"old.bin"});
    // Nothing was asked of the website data.
    EXPECT_TRUE(store->deletedCookies.empty());
    EXPECT_TRUE(store->removals.empty());
    // The run saved at once.
    EXPECT_EQ(launch.savedVisitAddresses(personal), std::vector<std::string>{"https://old.test/"});
}

TEST_F(Clearing, CookiesGoWhateverTheRangeAndStorageAndCachesByItsWindow) {
    clearBrowsingData(*app, request(ClearingTimeframe::hour, false, true, true, false), personal, now);
    env.settle();
    // Both cookies go although the range is one hour, because the range doesn't apply to cookies.
    EXPECT_EQ(store->deletedCookies.size(), 2u);
    EXPECT_TRUE(store->cookies.empty());
    using Removal = std::pair<WebsiteDataKind, std::optional<std::chrono::microseconds>>;
    // The cookie choice brings the removal of storage with it, the cache choice that of caches.
    // Both get the hour as their window.
    EXPECT_EQ(store->removals, (std::vector<Removal>{{WebsiteDataKind::storage, std::chrono::seconds(3600)},
                                                     {WebsiteDataKind::caches, std::chrono::seconds(3600)}}));
    // What wasn't chosen stays, even the visit and the download that fall inside the range.
    EXPECT_EQ(visitAddresses().size(), 2u);
    EXPECT_EQ(downloadNames().size(), 2u);

    // Empties the log so that the next check sees the second run alone.
    store->removals.clear();
    clearBrowsingData(*app, request(ClearingTimeframe::all, false, false, true, false), personal, now);
    env.settle();
    // All time is passed as no window at all. Storage isn't asked for, because cookies weren't
    // chosen this time.
    EXPECT_EQ(store->removals, (std::vector<Removal>{{WebsiteDataKind::caches, std::nullopt}}));
}

TEST_F(Clearing, ABusyOrUnknownProfileIsLeftAlone) {
    // Marks the profile by hand, as another operation in progress would.
    app->busyProfileIDs.modify([&](auto& busy) { busy.insert(personal); });
    bool done = false;
    clearBrowsingData(*app, request(ClearingTimeframe::hour, true, true, false, false), personal, now,
                      [&] { done = true; });
    clearSiteData(*app, *Url::parse("https://a.test/"), personal, [&] { done = true; });
    env.settle();
    // A refused call doesn't run its completion, so a caller can't learn of the refusal by waiting
    // for it.
    EXPECT_FALSE(done);
    EXPECT_EQ(visitAddresses().size(), 2u);
    EXPECT_TRUE(store->deletedCookies.empty());
    EXPECT_TRUE(app->busyProfileIDs->count(personal));  // still the other operation's

    // A fresh id belongs to no profile, which is refused just as quietly as a busy one.
    clearBrowsingData(*app, ClearingRequest{}, Uuid::make(), now, [&] { done = true; });
    EXPECT_FALSE(done);
}

TEST_F(Clearing, ARunHoldsTheProfileUntilItsLastStepAndASecondRunWaitsForNothing) {
    // While this is set the store keeps its callbacks until releaseAll(), which leaves the first
    // run stopped midway with its profile still marked.
    store->holding = true;
    bool first = false, second = false;
    clearSiteData(*app, *Url::parse("https://a.test/"), personal, [&] { first = true; });
    clearBrowsingData(*app, request(ClearingTimeframe::hour, true, true, false, false), personal, now,
                      [&] { second = true; });
    EXPECT_TRUE(app->busyProfileIDs->count(personal));
    store->releaseAll();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);  // refused while the first ran
    EXPECT_FALSE(app->busyProfileIDs->count(personal));
    // The a.test cookie alone went. Had the second run been let in, it would have taken the
    // .b.test cookie too.
    EXPECT_EQ(store->deletedCookies, std::vector<WebsiteCookie>{cookie("a.test", "one", "1")});
}

TEST_F(Clearing, AStoreThatDropsItsCallbackStillFreesTheProfile) {
    store->holding = true;
    bool done = false;
    clearBrowsingData(*app, request(ClearingTimeframe::hour, false, true, false, false), personal, now,
                      [&] { done = true; });
    EXPECT_TRUE(app->busyProfileIDs->count(personal));
    // Clearing the list destroys the callbacks without calling them. The run has to end on that as
    // well, or the profile would stay busy and refuse later clearings.
    store->held.clear();  // the engine went away without answering
    EXPECT_TRUE(done);
    EXPECT_FALSE(app->busyProfileIDs->count(personal));
}

TEST_F(Clearing, ASiteKeepsItsSiblingsAndSubdomains) {
    // The second argument is the cookie's name, used here as a label for how its domain relates to
    // the host.
    store->cookies = {cookie("shop.example.com", "host"),     cookie(".shop.example.com", "dotted host"),
                      cookie("example.com", "site"),          cookie(".example.com", "dotted site"),
                      cookie("other.example.com", "sibling"), cookie("deep.shop.example.com", "subdomain")};
    store->dataRecords = {"example.com", "other.example.com", "shop.example.com", "elsewhere.test"};
    // The host is written in mixed case and must still match the lower-case cookies and records.
    clearSiteData(*app, *Url::parse("https://Shop.Example.com/page"), personal);
    env.settle();
    std::vector<std::string> kept;
    for (const auto& cookie : store->cookies) kept.push_back(cookie.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"sibling", "subdomain"}));
    // "example.com" goes as the site and "shop.example.com" as the host itself. The order of the
    // rest is unchanged.
    EXPECT_EQ(store->dataRecords, (std::vector<std::string>{"other.example.com", "elsewhere.test"}));
    EXPECT_EQ(visitAddresses().size(), 2u);  // history stays
    EXPECT_FALSE(app->busyProfileIDs->count(personal));
}

// The clearing hands the session and the records to their writers: while the main thread goes
// on, the files still hold what was cleared, and they change when the background jobs run.
TEST_F(Clearing, TheClearedSessionAndRecordsAreWrittenInBackgroundJobs) {
    // The fixture put the visits in memory after the start, so they are saved first. Otherwise the
    // file would have nothing to show as still unchanged.
    app->saveAllNow();
    const std::vector<std::string> both = {"https://old.test/", "https://recent.test/"};
    ASSERT_EQ(launch.savedVisitAddresses(personal), both);
    bool done = false;
    clearBrowsingData(*app, request(ClearingTimeframe::hour, true, false, false, true), personal, now,
                      [&] { done = true; });
    // The steps before the save, one background job at a time, until the run is over.
    for (int round = 0; round < 100; ++round) {
        // The main queue is emptied before each look at `done`, and one background job at most
        // runs after it. That stops the loop as soon as the run is over, with the writes still
        // waiting. The limit of 100 rounds keeps a run that never ends from hanging the test.
        env.mainQueue.runUntilIdle();
        if (done || !env.background.runNext()) break;
    }
    ASSERT_TRUE(done);
    // Reads the file anew at each call, so the same check can be made before and after the writes.
    auto records = [&] { return readFile(env.dataDirectory() / "downloads.json"); };
    EXPECT_GT(env.background.pendingCount(), 0u);
    EXPECT_NE(records().find("recent.bin"), std::string::npos);
    EXPECT_EQ(launch.savedVisitAddresses(personal), both);
    // Runs the waiting writes, after which both files show the cleared state.
    env.settle();
    EXPECT_EQ(records().find("recent.bin"), std::string::npos);
    EXPECT_NE(records().find("old.bin"), std::string::npos);
    EXPECT_EQ(launch.savedVisitAddresses(personal), std::vector<std::string>{"https://old.test/"});
}

// On real threads: the writes run off the main thread, and a quit right after the clearing, which
// waits for the writes and not for the main loop, leaves the cleared files on disk.
TEST(ClearingOnThreads, TheWritesRunOffTheMainThreadAndAQuitRightAfterKeepsThem) {
    Launch launch;
    // Ends before the environment its jobs report to.
    test::ThreadPoolQueue pool;
    auto& env = launch.env;
    const Uuid personal = uuid(1);
    const Date now = env.clock.now();
    launch.writeSession(snapshot(1, profile(id(1), "personal"), id(1)));
    writeDownloadRecords(env.dataDirectory() / "downloads.json",
                         {finishedDownload(personal, "recent.bin", now.addingSeconds(-600)),
                          finishedDownload(personal, "old.bin", now.addingSeconds(-7200))});
    auto app = launch.startOn(pool);
    // The hook below runs on whichever thread does the save, so the list of thread ids needs a
    // lock for writing and for reading.
    std::mutex lock;
    std::vector<std::thread::id> writers;
    // Notes the thread of each save that gets as far as this hook. The number it is handed isn't
    // needed.
    app->sessionWriter().afterRevisionCheck = [&](std::int64_t) {
        std::lock_guard guard(lock);
        writers.push_back(std::this_thread::get_id());
    };
    bool done = false;
    clearBrowsingData(*app, request(ClearingTimeframe::hour, false, false, false, true), personal, now,
                      [&] { done = true; });
    // Only the main queue is run by hand here, as the pool's threads work on their own.
    for (int round = 0; round < 100 && !done; ++round) env.mainQueue.runUntilIdle();
    ASSERT_TRUE(done);
    // The program quits: the main loop runs no more, and the end waits for the writes.
    app->waitForSaves();
    auto records = decodeDownloadRecords(readFile(env.dataDirectory() / "downloads.json"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "old.bin");
    std::lock_guard guard(lock);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(writers.empty());
    // The test's own thread plays the main thread, so a save made on it would show up here.
    for (const auto& writer : writers) EXPECT_NE(writer, std::this_thread::get_id());
}

}  // namespace
