#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::ManualMainQueue;
using test::TempDir;

constexpr double day = 86'400;
const std::string header = "# Version 2024060100, Last Updated Sat Jun  1 07:07:01 2024 UTC";

// An IANA-style list: the header, the six required labels and generated ones up to `count`.
std::string ianaList(std::size_t count = 1200, std::vector<std::string> extra = {}, std::string head = header,
                     std::string_view lineBreak = "\n") {
    std::vector<std::string> labels = {"COM", "ORG", "NET", "EDU", "UK", "DE"};
    for (std::size_t i = 0; labels.size() < count; ++i) labels.push_back("TLD" + std::to_string(i));
    for (auto& label : extra) labels.push_back(std::move(label));
    std::string text = head;
    for (const auto& label : labels) text.append(lineBreak).append(label);
    return text + std::string(lineBreak);
}

TEST(TopLevelDomains, BuiltInListComesFromTheProgramsResources) {
    const auto& known = knownTopLevelDomains();
    EXPECT_GT(known.size(), 1400u);
    for (const char* label : {"com", "org", "uk", "de", "za", "ck", "zw", "xn--p1ai", "app"})
        EXPECT_TRUE(known.contains(std::string_view(label))) << label;
    for (const auto& label : known) {
        EXPECT_EQ(label.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
            << label;
        EXPECT_NE(label.front(), '#');
    }
    TopLevelDomains domains;
    EXPECT_EQ(*domains.domains(), known);
    EXPECT_TRUE(domains.contains("com"));
    EXPECT_FALSE(domains.contains("notatld"));
}

TEST(TopLevelDomains, ParseAcceptsOnlyWellFormedLists) {
    struct Case {
        const char* name;
        std::string list;
        bool accepted;
    };
    const Case cases[] = {
        {"upper-case list", ianaList(), true},
        {"crlf line ends", ianaList(1200, {}, header, "\r\n"), true},
        {"blank and comment lines", ianaList(1200, {"", "# a comment", "xn--p1ai"}), true},
        {"version without date", ianaList(1200, {}, "# Version 2024060100"), true},
        {"exactly 1000 labels", ianaList(1000), true},
        {"999 labels", ianaList(999), false},
        {"nine-digit version", ianaList(1200, {}, "# Version 202406010, x"), false},
        {"letters in version", ianaList(1200, {}, "# Version 20240601ab, x"), false},
        {"no header", ianaList(1200, {}, "COMMENT"), false},
        {"header not first", "\nCOM\n" + ianaList(), false},
        {"com twice", ianaList(1200, {"com"}), false},
        {"trailing space", ianaList(1200, {"abc "}), false},
        {"underscore", ianaList(1200, {"a_b"}), false},
        {"leading hyphen", ianaList(1200, {"-ab"}), false},
        {"trailing hyphen", ianaList(1200, {"ab-"}), false},
        {"64-byte label", ianaList(1200, {std::string(64, 'a')}), false},
        {"non-ASCII label", ianaList(1200, {"рф"}), false},
        {"invalid UTF-8", ianaList(1200, {"\xFF"}), false},
        {"empty", "", false},
        {"too large", ianaList(1200, {std::string(100'000, '#')}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TopLevelDomains::parse(c.list).has_value(), c.accepted) << c.name;

    auto withoutUk = ianaList();
    withoutUk.replace(withoutUk.find("\nUK\n"), 4, "\nXX\n");
    EXPECT_FALSE(TopLevelDomains::parse(withoutUk));

    auto set = TopLevelDomains::parse(ianaList(1200, {"XN--P1AI"}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->size(), 1201u);
    EXPECT_TRUE(set->contains(std::string_view("com")));
    EXPECT_TRUE(set->contains(std::string_view("xn--p1ai")));
    EXPECT_FALSE(set->contains(std::string_view("COM")));
}

// A download that the test answers by hand.
struct FakeFetch {
    std::vector<std::string> requested;
    std::vector<AssetTransfer::Completion> pending;

    TopLevelDomains::Fetch fetch() {
        return [this](const Url& url, AssetTransfer::Completion completion) {
            requested.push_back(url.absoluteString());
            pending.push_back(std::move(completion));
        };
    }
    void answer(AssetResult result) {
        ASSERT_FALSE(pending.empty());
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(std::move(result));
    }
};

class TopLevelDomainsRefresh : public ::testing::Test {
protected:
    TopLevelDomainsRefresh() {
        domains.changes().connect([this] { ++changes; });
    }

    void writeSnapshot(Date updated, const std::string& text) {
        writeFileAtomically(folder / "iana-tlds.json",
                            encodeDocument(TopLevelDomains::Snapshot{updated, text}));
    }
    std::string listWith(std::string label) { return ianaList(1200, {std::move(label)}); }
    // Each case starts as if no download had failed before.
    void forgetFailedAttempt() { std::filesystem::remove(folder / "iana-tlds-attempt.json"); }
    AssetResult failure() {
        return AssetResult::failure(std::make_exception_ptr(URLError(URLError::Code::cannotFindHost, "x")));
    }

    TempDir folder;
    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeFetch fake;
    TopLevelDomains domains{fake.fetch()};
    int changes = 0;
};

TEST_F(TopLevelDomainsRefresh, FirstStartDownloadsAndSavesTheList) {
    domains.refresh(folder.path(), queue, clock);
    queue.runUntilIdle();
    ASSERT_EQ(fake.requested, std::vector<std::string>{"https://data.iana.org/TLD/tlds-alpha-by-domain.txt"});
    EXPECT_TRUE(domains.refreshing());
    EXPECT_EQ(*domains.domains(), knownTopLevelDomains());

    fake.answer(AssetResult::success(listWith("NEWTLD")));
    EXPECT_FALSE(domains.refreshing());
    EXPECT_TRUE(domains.contains("newtld"));
    EXPECT_FALSE(domains.contains("za"));  // the downloaded list replaces the built-in one
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(domains.updated(), clock.now());

    auto file = folder / "iana-tlds.json";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto snapshot = decodeDocument<TopLevelDomains::Snapshot>(readFile(file));
    EXPECT_EQ(snapshot.updated, clock.now());
    EXPECT_EQ(snapshot.text, listWith("NEWTLD"));

    // Fresh now: the hourly steps download nothing until the list is a week old.
    queue.advance(6 * 24h);
    EXPECT_EQ(fake.requested.size(), 1u);
    queue.advance(25h);
    EXPECT_EQ(fake.requested.size(), 2u);
}

TEST_F(TopLevelDomainsRefresh, SnapshotIsAdoptedAndRenewedByAge) {
    struct Case {
        const char* name;
        double age;
        bool adopted;
        bool downloads;
    };
    const Case cases[] = {
        {"six days old", 6 * day, true, false},
        {"eight days old", 8 * day, true, true},
        {"just now", 0, true, false},
        {"in the future", -60, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetFailedAttempt();
        FakeFetch fetch;
        TopLevelDomains fresh{fetch.fetch()};
        writeSnapshot(clock.now().addingSeconds(-c.age), listWith("SNAPTLD"));
        bool done = false;
        fresh.refreshIfNeeded(folder.path(), clock.now(), [&] { done = true; });
        EXPECT_EQ(fresh.contains("snaptld"), c.adopted);
        EXPECT_EQ(fresh.loadedFile(), folder / "iana-tlds.json");
        EXPECT_EQ(fetch.requested.size(), c.downloads ? 1u : 0u);
        EXPECT_EQ(done, !c.downloads);
        if (c.downloads) {
            fetch.answer(
                AssetResult::failure(std::make_exception_ptr(URLError(URLError::Code::timedOut, "x"))));
            EXPECT_TRUE(done);
        }
    }
}

TEST_F(TopLevelDomainsRefresh, RefusedFilesAndDownloadsKeepTheSetInUse) {
    const std::string refused[] = {
        "not json",
        "{\"updated\": 1}",
        "{\"text\": \"x\"}",
        "{\"updated\": \"yesterday\", \"text\": \"x\"}",
        encodeDocument(TopLevelDomains::Snapshot{clock.now(), ianaList(999)}),
        std::string(200'001, ' '),
    };
    for (const auto& bytes : refused) {
        writeFileAtomically(folder / "iana-tlds.json", bytes);
        forgetFailedAttempt();
        FakeFetch fetch;
        TopLevelDomains fresh{fetch.fetch()};
        fresh.refreshIfNeeded(folder.path(), clock.now(), [] {});
        EXPECT_EQ(*fresh.domains(), knownTopLevelDomains()) << bytes.substr(0, 40);
        EXPECT_FALSE(fresh.updated());
        ASSERT_EQ(fetch.requested.size(), 1u) << "a refused snapshot leads to a download";

        // A refused or oversized download changes nothing and writes nothing.
        std::string before = readFile(folder / "iana-tlds.json");
        fetch.answer(AssetResult::success(ianaList(1200, {"bad label"})));
        EXPECT_EQ(*fresh.domains(), knownTopLevelDomains());
        EXPECT_FALSE(fresh.updated());
        EXPECT_EQ(readFile(folder / "iana-tlds.json"), before);
    }
    // Extra members of a snapshot are ignored.
    writeFileAtomically(
        folder / "iana-tlds.json",
        "{\"extra\":[1],\"updated\":" + std::to_string(clock.now().secondsSinceReferenceDate) +
            ",\"text\":" + writeJson(JsonValue(listWith("OKTLD"))) + "}");
    TopLevelDomains fresh{fake.fetch()};
    fresh.refreshIfNeeded(folder.path(), clock.now(), [] {});
    EXPECT_TRUE(fresh.contains("oktld"));
}

TEST_F(TopLevelDomainsRefresh, FailedDownloadIsRetriedNextHour) {
    domains.refresh(folder.path(), queue, clock);
    queue.runUntilIdle();
    ASSERT_EQ(fake.requested.size(), 1u);
    fake.answer(AssetResult::failure(std::make_exception_ptr(AssetHTTPError(500, "data.iana.org"))));
    EXPECT_FALSE(domains.refreshing());
    EXPECT_FALSE(domains.updated());
    EXPECT_FALSE(std::filesystem::exists(folder / "iana-tlds.json"));

    queue.advance(59min);
    EXPECT_EQ(fake.requested.size(), 1u);
    queue.advance(1min);
    EXPECT_EQ(fake.requested.size(), 2u);

    // While a download is under way no step starts another, and the loop waits for it.
    queue.advance(5h);
    EXPECT_EQ(fake.requested.size(), 2u);
    fake.answer(AssetResult::success(ianaList()));
    EXPECT_TRUE(domains.updated());
}

TEST_F(TopLevelDomainsRefresh, StartsWithinAnHourOfAFailedDownloadAskNothing) {
    // The first start finds no way to IANA; the proxy of the second answers with a page that
    // is no list.
    struct Start {
        const char* name;
        std::chrono::minutes after;  // since the previous start
        bool downloads;
        std::optional<std::string> answer;  // none: the download fails
    };
    const Start starts[] = {
        {"first start", 0min, true, std::nullopt},
        {"a minute later", 1min, false, std::nullopt},
        {"an hour after the failure", 59min, true, "<html>blocked</html>"},
        {"soon after a refused list", 10min, false, std::nullopt},
        {"an hour after that", 50min, true, ianaList()},
        {"after the list came", 1min, false, std::nullopt},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        clock.advance(start.after);
        FakeFetch fetch;
        ManualMainQueue startQueue{clock};
        TopLevelDomains started{fetch.fetch()};
        started.refresh(folder.path(), startQueue, clock);
        startQueue.runUntilIdle();
        ASSERT_EQ(fetch.requested.size(), start.downloads ? 1u : 0u);
        // The start never waits for the download.
        EXPECT_EQ(started.refreshing(), start.downloads);
        if (!start.downloads) continue;
        fetch.answer(start.answer ? AssetResult::success(*start.answer) : failure());
        bool listCame = start.answer && start.answer->starts_with("# Version");
        EXPECT_EQ(started.updated().has_value(), listCame);
        EXPECT_EQ(std::filesystem::exists(folder / "iana-tlds-attempt.json"), !listCame);
    }
}

TEST_F(TopLevelDomainsRefresh, ANoteOfAFailureThatCannotBeReadOrLiesAheadHoldsNothingBack) {
    const std::string notes[] = {
        "not json",
        "{}",
        writeJson(JsonValue::object({{"attempted", JsonValue(clock.now().secondsSinceReferenceDate + 60)}})),
        std::string(2000, ' '),
    };
    for (const auto& note : notes) {
        writeFileAtomically(folder / "iana-tlds-attempt.json", note);
        FakeFetch fetch;
        TopLevelDomains fresh{fetch.fetch()};
        fresh.refreshIfNeeded(folder.path(), clock.now(), [] {});
        EXPECT_EQ(fetch.requested.size(), 1u) << note.substr(0, 40);
        EXPECT_FALSE(fresh.failedAttempt());
    }
}

TEST_F(TopLevelDomainsRefresh, IdenticalListSendsNoChangeAndSecondRefreshDoesNothing) {
    domains.refresh(folder.path(), queue, clock);
    domains.refresh(folder.path(), queue, clock);
    queue.runUntilIdle();
    ASSERT_EQ(fake.requested.size(), 1u);
    fake.answer(AssetResult::success(listWith("SAMETLD")));
    EXPECT_EQ(changes, 1);

    clock.setWallTime(clock.now().addingSeconds(8 * day));
    queue.advance(1h);
    ASSERT_EQ(fake.requested.size(), 2u);
    fake.answer(AssetResult::success(listWith("SAMETLD")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(domains.updated(), clock.now());
}

TEST_F(TopLevelDomainsRefresh, DestroyedObjectIgnoresItsLateDownload) {
    FakeFetch fetch;
    {
        TopLevelDomains shortLived{fetch.fetch()};
        shortLived.refresh(folder.path(), queue, clock);
        queue.runUntilIdle();
    }
    ASSERT_EQ(fetch.pending.size(), 1u);
    fetch.answer(AssetResult::success(ianaList()));
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "iana-tlds.json"));
}

}  // namespace
}  // namespace mirl
