/*
 * Drives FaviconService with downloads that the test answers by hand, so the order of addresses,
 * the sharing of requests and the waits after failures can be checked step by step. A lookup runs
 * the main queue until it is idle and leaves its downloads open in FakeFetch; answering one and
 * running the queue again brings either the callback or the next download. Time passes only when a
 * test moves the clock. Code that answers a download directly has to run the main queue itself
 * before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SiteFixtures.h"
#include "core/base/AtomicFile.h"
#include "core/base/Base64.h"
#include "core/sites/FaviconService.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

using test::fixture;

using test::url;

// Downloads that the test answers by hand, in the order they were asked for.
struct FakeFetch {
    // A request is open as long as `done` is set; answering and cancelling both empty it. Requests
    // are shared because the cancel function given to the service may outlive the test's list,
    // which some tests clear between steps.
    struct Request {
        std::string address;
        AssetTransfer::Completion done;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Request>> requests;

    // The function handed out records the download instead of starting it, and returns the
    // function that cancels it. It captures this object, which must therefore outlive the service.
    IconFetch fetch() {
        return [this](const Url& url, AssetTransfer::Completion done) -> std::function<void()> {
            auto request = std::make_shared<Request>(Request{url.absoluteString(), std::move(done)});
            requests.push_back(request);
            return [request] {
                request->cancelled = true;
                // Taking the completion out before calling it lets it run once at most: a cancel
                // after an answer only sets the flag. The failure is reported inside the cancel
                // call, not later.
                if (auto done = std::exchange(request->done, nullptr))
                    done(AssetResult::failure(
                        std::make_exception_ptr(URLError(URLError::Code::cancelled, "cancelled"))));
            };
        };
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r->address);
        return out;
    }
    // Answers the oldest open request.
    std::string answer(std::optional<std::string> bytes) {
        for (auto r : requests) {  // a copy: answering may ask for more
            if (!r->done) continue;
            auto done = std::exchange(r->done, nullptr);
            // No value stands for a 404 from the host, while an empty string would be a successful
            // download of no bytes.
            done(bytes ? AssetResult::success(*bytes)
                       : AssetResult::failure(std::make_exception_ptr(AssetHTTPError(404, "host"))));
            return r->address;
        }
        // Fails the test but lets it go on, with an empty address as the result.
        ADD_FAILURE() << "no open request";
        return "";
    }
    std::size_t open() const {
        std::size_t count = 0;
        for (const auto& r : requests) count += r->done != nullptr;
        return count;
    }
};

class FaviconServiceTest : public ::testing::Test {
protected:
    FaviconServiceTest() { background.runsAtOnce = true; }

    // Asks for an icon and keeps what arrives.
    struct Answer {
        // Tells a callback that came without an image from one that hasn't come yet; `image` is
        // null in both cases.
        bool arrived = false;
        IconImageRef image;
        IconRequest request;
    };
    std::shared_ptr<Answer> ask(const std::string& page, IconLookup lookup = {},
                                std::optional<Uuid> profile = std::nullopt) {
        auto answer = std::make_shared<Answer>();
        // Weak: the answer holds the request, which holds this callback.
        answer->request =
            service.icon(url(page), profile, lookup, [weak = std::weak_ptr(answer)](IconImageRef image) {
                // Tests that ignore the result of ask() have dropped the answer by now. The lookup
                // still runs to its end, and there is just nothing left to fill in.
                auto answer = weak.lock();
                if (!answer) return;
                answer->arrived = true;
                answer->image = std::move(image);
            });
        // By the time ask() returns, the downloads that have a free slot are open, and a lookup
        // that needs none has already called back.
        queue.runUntilIdle();
        return answer;
    }
    // Fails every open request until none is left, and returns the addresses asked for.
    std::vector<std::string> failAll() {
        std::vector<std::string> asked;
        // Failing one address usually opens the next, so the count is taken anew each time round.
        // For a single lookup the result is the order in which its sources were tried.
        while (fetch.open() > 0) {
            asked.push_back(fetch.answer(std::nullopt));
            queue.runUntilIdle();
        }
        return asked;
    }
    void succeed() {
        // Goes to the oldest open request, whichever lookup it belongs to, so tests with several
        // lookups depend on the order in which they asked.
        fetch.answer(fixture("blue.png"));
        queue.runUntilIdle();
    }
    // Sets `refresh` as well, which takes the lookup past the one-minute wait after a site's
    // failure. The five-minute wait for an unchanged set of links still applies.
    static IconLookup declared(std::vector<std::string> links) {
        IconLookup lookup;
        for (const auto& link : links) lookup.declared.push_back(url(link));
        lookup.refresh = true;
        return lookup;
    }
    static IconLookup rootFirst() {
        IconLookup lookup;
        lookup.preferRoot = true;
        return lookup;
    }
    static IconLookup discovering() {
        IconLookup lookup;
        lookup.discoverPage = true;
        return lookup;
    }
    static IconLookup listRow() {
        IconLookup lookup;
        lookup.listRow = true;
        return lookup;
    }

    test::TempDir temp;
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    FakeFetch fetch;
    // Built last from the members above and destroyed first, so the queues, the clock and the open
    // downloads are still there while it shuts down.
    FaviconService service{temp / "Favicons", queue, background, clock, fetch.fetch()};
};

TEST_F(FaviconServiceTest, TriesSourcesInOrderAndEachAddressOnce) {
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* page;
        IconLookup lookup;
        List tried;
    };
    // In the first case the plain http link is missing from the expected list, because the host is
    // public, and /favicon.ico is tried at its declared place and skipped among the well-known
    // paths. In the http case the move to https keeps port 8080.
    const Case cases[] = {
        {"declared, then well-known, with a declared well-known address in its place",
         "https://site.test/a/b",
         declared({"https://cdn.test/i.png", "https://site.test/favicon.ico", "http://site.test/x.png"}),
         {"https://cdn.test/i.png", "https://site.test/favicon.ico", "https://site.test/apple-touch-icon.png",
          "https://site.test/favicon.png", "https://site.test/favicon.svg"}},
        {"the root icon first, not again",
         "https://site.test/a",
         rootFirst(),
         {"https://site.test/favicon.ico", "https://site.test/apple-touch-icon.png",
          "https://site.test/favicon.png", "https://site.test/favicon.svg"}},
        {"fixed addresses of a subdomain between declared and well-known",
         "https://old.reddit.com/r/x",
         declared({"https://cdn.test/r.png"}),
         {"https://cdn.test/r.png", "https://www.redditstatic.com/shreddit/assets/favicon/192x192.png",
          "https://old.reddit.com/favicon.ico", "https://old.reddit.com/apple-touch-icon.png",
          "https://old.reddit.com/favicon.png", "https://old.reddit.com/favicon.svg"}},
        {"an http page on a public host: https only, and its home page is not read",
         "http://site.test:8080/p",
         discovering(),
         {"https://site.test:8080/favicon.ico", "https://site.test:8080/apple-touch-icon.png",
          "https://site.test:8080/favicon.png", "https://site.test:8080/favicon.svg"}},
        {"page discovery reads the home page",
         "https://home.test/deep/page",
         discovering(),
         {"https://home.test/", "https://home.test/favicon.ico", "https://home.test/apple-touch-icon.png",
          "https://home.test/favicon.png", "https://home.test/favicon.svg"}},
    };
    for (const auto& c : cases) {
        // Nothing is open at this point, because failAll() ended the previous case, so the list
        // can be emptied.
        fetch.requests.clear();
        clock.advance(61s);  // past the wait after the previous case's failure
        auto answer = ask(c.page, c.lookup);
        EXPECT_EQ(failAll(), c.tried) << c.name;
        EXPECT_TRUE(answer->arrived) << c.name;
        EXPECT_FALSE(answer->image) << c.name;
    }
}

TEST_F(FaviconServiceTest, ALocalDevelopmentServerIsAskedOverHTTP) {
    auto answer = ask("http://localhost:8080/app", discovering());
    ASSERT_EQ(fetch.addresses(), std::vector<std::string>{"http://localhost:8080/"});
    fetch.answer(R"(<link rel=icon href="/own.png"><link rel=icon href="http://localhost:9090/other.png">)"
                 R"(<link rel=icon href="http://127.0.0.1:8080/other-host.png">)");
    queue.runUntilIdle();
    EXPECT_EQ(failAll(), (std::vector<std::string>{
                             "http://localhost:8080/own.png", "http://localhost:8080/favicon.ico",
                             "http://localhost:8080/apple-touch-icon.png",
                             "http://localhost:8080/favicon.png", "http://localhost:8080/favicon.svg"}));
}

TEST_F(FaviconServiceTest, AHomePageOfMoreThan512000BytesIsNotScanned) {
    std::string tag = "<link rel=icon href=/found.png>";
    for (std::size_t size : {std::size_t{512'000}, std::size_t{512'001}}) {
        fetch.requests.clear();
        // The size is part of the host name, so the second round is a new site and isn't held back
        // by the first one's failure.
        ask("https://size" + std::to_string(size) + ".test/", discovering());
        // The tag is filled up with spaces to exactly `size` bytes, so both pages hold the same
        // link and differ by one byte of length.
        fetch.answer(tag + std::string(size - tag.size(), ' '));
        queue.runUntilIdle();
        ASSERT_FALSE(fetch.requests.empty());
        // A scanned page leads to its link next, and one that is too long leads straight to the
        // well-known paths.
        bool scanned = fetch.requests.back()->address.ends_with("/found.png");
        EXPECT_EQ(scanned, size == 512'000) << size;
        failAll();
    }
}

TEST_F(FaviconServiceTest, ConcurrentAskersShareOneRequest) {
    auto first = ask("https://site.test/a", rootFirst());
    // Another page of the same site: lookups are joined by site, not by address.
    auto second = ask("https://site.test/b", rootFirst());
    EXPECT_EQ(fetch.requests.size(), 1u);
    succeed();
    ASSERT_TRUE(first->image);
    // Compares pointers: both askers hold the very same image, not equal copies.
    EXPECT_EQ(first->image, second->image);
    EXPECT_EQ(first->image->width, 32);
    // Now it is in memory, and on disk for regular profiles.
    EXPECT_EQ(service.cachedIcon(url("https://site.test/c"), std::nullopt), first->image);
    EXPECT_TRUE(std::filesystem::exists(service.assets().iconFile("https://site.test")));
    EXPECT_EQ(service.pendingCount(), 0u);
}

TEST_F(FaviconServiceTest, ForceReplacesARunningRequest) {
    auto plain = ask("https://site.test/", rootFirst());
    IconLookup force;
    force.force = true;
    auto forced = ask("https://site.test/", force);
    // The second download opened at once, so the forced lookup didn't wait for the first one to
    // end.
    ASSERT_EQ(fetch.requests.size(), 2u);
    EXPECT_TRUE(fetch.requests[0]->cancelled);
    queue.runUntilIdle();
    // The replaced request ends with whatever memory holds: nothing yet.
    EXPECT_TRUE(plain->arrived);
    EXPECT_FALSE(plain->image);
    // The first request was closed by its cancelling, so the oldest open one is the forced
    // lookup's.
    succeed();
    EXPECT_TRUE(forced->image);
}

TEST_F(FaviconServiceTest, ARequestWithoutPageDiscoveryDoesNotShareOneWithIt) {
    auto discovered = ask("https://site.test/", discovering());
    auto plain = ask("https://site.test/", rootFirst());
    // The running lookup was still at the home page. The plain one replaces it and starts with the
    // root icon.
    EXPECT_TRUE(fetch.requests[0]->cancelled);
    EXPECT_EQ(fetch.requests.back()->address, "https://site.test/favicon.ico");
    // The other way round, a discovering request shares a plain one.
    auto discoveredToo = ask("https://site.test/", discovering());
    std::size_t asked = fetch.requests.size();
    succeed();
    EXPECT_EQ(fetch.requests.size(), asked);
    EXPECT_TRUE(plain->image);
    // One answer served both, and they hold the same image.
    EXPECT_EQ(discoveredToo->image, plain->image);
}

TEST_F(FaviconServiceTest, TheSameDeclaredLinksAreNotTriedAgainForFiveMinutes) {
    auto links = declared({"https://cdn.test/i.png"});
    ask("https://site.test/", links);
    failAll();
    std::size_t asked = fetch.requests.size();
    // Ends at once without an image and without a download, though `refresh` is set.
    auto again = ask("https://site.test/", links);
    EXPECT_TRUE(again->arrived);
    EXPECT_EQ(fetch.requests.size(), asked);
    clock.advance(299s);
    ask("https://site.test/", links);
    EXPECT_EQ(fetch.requests.size(), asked);
    // 299 + 1 = 300 seconds: the wait is over at exactly five minutes. The lookups in between
    // didn't extend it.
    clock.advance(1s);
    ask("https://site.test/", links);
    EXPECT_EQ(fetch.requests.size(), asked + 1);
    failAll();
    asked = fetch.requests.size();
    // The wait belongs to the set of links, so a different link is tried right away, even just
    // after a failure.
    ask("https://site.test/", declared({"https://cdn.test/other.png"}));
    EXPECT_EQ(fetch.requests.size(), asked + 1);
}

TEST_F(FaviconServiceTest, AFailedSiteIsLeftAloneForAMinuteByPlainRequests) {
    ask("https://site.test/", rootFirst());
    failAll();
    std::size_t asked = fetch.requests.size();
    clock.advance(59s);
    auto plain = ask("https://site.test/", rootFirst());
    EXPECT_TRUE(plain->arrived);
    EXPECT_EQ(fetch.requests.size(), asked);
    IconLookup refresh;
    // A refresh goes past the wait that has just held back the plain lookup. It fails as well, so
    // the 60 seconds below are counted from that later failure.
    refresh.refresh = true;
    ask("https://site.test/", refresh);
    EXPECT_EQ(fetch.requests.size(), asked + 1);
    failAll();
    asked = fetch.requests.size();
    clock.advance(60s);
    ask("https://site.test/", rootFirst());
    EXPECT_EQ(fetch.requests.size(), asked + 1);
}

TEST_F(FaviconServiceTest, AListRowTakesTheStoredFileAtAnyAgeAndElseFetchesOnlyTheRootIcon) {
    for (const char* site : {"https://old.test", "https://older.test"})
        service.assets().write(fixture("blue.png"), service.assets().iconFile(site));
    queue.runUntilIdle();
    // A week and a day after the file was written: a plain lookup fetches anew.
    clock.setWallTime(Date::fromSystemTime(std::chrono::system_clock::now()).addingSeconds(8 * 86400.0));
    // The wall time is based on the system's clock because the file's date comes from the real
    // file system, not from the manual clock. At eight days old the stored icon no longer
    // satisfies a plain lookup, which then fails on the four well-known paths.
    ask("https://old.test/", rootFirst());
    EXPECT_EQ(failAll().size(), 4u);
    // Also right after that plain lookup failed.
    auto stored = ask("https://old.test/page", listRow());
    EXPECT_TRUE(stored->image);
    // No lookup has touched this site before, so the image can only come from its old file.
    EXPECT_TRUE(ask("https://older.test/page", listRow())->image);
    EXPECT_EQ(fetch.open(), 0u);

    fetch.requests.clear();
    IconLookup everything = listRow();  // the other options go with a list row
    everything.discoverPage = true;
    everything.declared = {url("https://cdn.test/i.png")};
    everything.refresh = true;
    auto fetched = ask("https://new.test/deep/page", everything);
    // One address in all: neither the home page nor the declared link is tried, and the other
    // well-known paths are left out too.
    EXPECT_EQ(failAll(), std::vector<std::string>{"https://new.test/favicon.ico"});
    EXPECT_TRUE(fetched->arrived);
    EXPECT_FALSE(fetched->image);
}

TEST_F(FaviconServiceTest, ListRowsOfAFailedSiteAskTheNetworkNothingForAnHour) {
    // Forty rows over five sites, shown twice.
    std::vector<std::shared_ptr<Answer>> rows;
    // Rows 0, 5, 10 and so on belong to site0, so a showing has eight rows for a site, on
    // different pages.
    auto showRows = [&] {
        for (int row = 0; row < 40; ++row)
            rows.push_back(
                ask("https://site" + std::to_string(row % 5) + ".test/" + std::to_string(row), listRow()));
    };
    showRows();
    // Five downloads for forty rows, since the rows of a site share one. Only three run at once;
    // the other two open as failAll() goes along.
    EXPECT_EQ(failAll().size(), 5u);
    EXPECT_EQ(service.listFailureCount(), 5u);
    clock.advance(59min);
    showRows();
    EXPECT_EQ(fetch.open(), 0u);
    EXPECT_EQ(fetch.requests.size(), 5u);
    // Covers both showings, 80 rows: the held-back ones are also told that there is no icon and
    // aren't left waiting.
    for (const auto& row : rows) EXPECT_TRUE(row->arrived && !row->image);

    // Other askers are not held back by a list row's failure.
    ask("https://site0.test/", rootFirst());
    EXPECT_EQ(fetch.requests.size(), 6u);
    failAll();
    // An icon found meanwhile, by a tab's declared links, ends the wait.
    ask("https://site1.test/", declared({"data:image/png;base64," + base64Encode(fixture("blue.png"))}));
    EXPECT_TRUE(ask("https://site1.test/x", listRow())->image);
    std::size_t asked = fetch.requests.size();
    // Makes 60 minutes since the first showing. The site asked next is one that no other lookup
    // has touched since then, so its wait has run its full length.
    clock.advance(1min);
    ask("https://site2.test/", listRow());
    EXPECT_EQ(fetch.requests.size(), asked + 1);
    EXPECT_EQ(fetch.requests.back()->address, "https://site2.test/favicon.ico");
}

TEST_F(FaviconServiceTest, AListRowSharesAnyRequestAndAPlainOneGoesOnAfterAListRowsFailure) {
    auto discovered = ask("https://a.test/", discovering());
    // A list row wants the root icon alone, yet it joins the running discovery instead of
    // replacing it, as a plain lookup would.
    auto row = ask("https://a.test/x", listRow());
    ASSERT_EQ(fetch.requests.size(), 1u);
    EXPECT_FALSE(fetch.requests[0]->cancelled);
    fetch.answer(std::nullopt);  // no home page
    queue.runUntilIdle();
    succeed();  // its root icon
    EXPECT_TRUE(discovered->image);
    EXPECT_EQ(row->image, discovered->image);

    fetch.requests.clear();
    auto listed = ask("https://b.test/", listRow());
    // The other way round, the discovering lookup joins the row's download of the root icon, and
    // nothing is cancelled.
    auto plain = ask("https://b.test/", discovering());
    ASSERT_EQ(fetch.requests.size(), 1u);
    EXPECT_FALSE(fetch.requests[0]->cancelled);
    fetch.answer(std::nullopt);
    queue.runUntilIdle();
    // The shared failure is final for the row, while the other asker has sources left and stays
    // open.
    EXPECT_TRUE(listed->arrived && !listed->image);
    EXPECT_FALSE(plain->arrived);
    // The plain request now reads the home page, as it would have by itself.
    ASSERT_EQ(fetch.requests.size(), 2u);
    EXPECT_EQ(fetch.requests[1]->address, "https://b.test/");
    fetch.answer(R"(<link rel=icon href="/own.png">)");
    queue.runUntilIdle();
    succeed();
    EXPECT_TRUE(plain->image);
}

TEST_F(FaviconServiceTest, TheListRowFailuresGoOldestFirstPastTheirLimit) {
    Uuid profile = Uuid::make();  // a private profile: nothing touches the disk
    auto page = [](std::size_t i) { return "https://site" + std::to_string(i) + ".test/"; };
    for (std::size_t i = 0; i < FaviconService::listFailureLimit; ++i) {
        ask(page(i), listRow(), profile);
        fetch.answer(std::nullopt);
        queue.runUntilIdle();
        // Gives the failures different times, so there is a single oldest one to drop.
        clock.advance(100ms);
    }
    fetch.requests.clear();
    // One site more than the limit. Its failure pushes out that of site 0, and the count stays at
    // the limit.
    ask(page(FaviconService::listFailureLimit), listRow(), profile);
    failAll();
    EXPECT_EQ(service.listFailureCount(), FaviconService::listFailureLimit);
    // Site 1 is still remembered, so the one request is the extra site's from above. Site 0 has
    // been forgotten and is asked again, which makes two.
    ask(page(1), listRow(), profile);
    EXPECT_EQ(fetch.requests.size(), 1u);
    ask(page(0), listRow(), profile);
    EXPECT_EQ(fetch.requests.size(), 2u);
    failAll();
}

TEST_F(FaviconServiceTest, MemoryKeepsThe512IconsStoredLast) {
    Uuid profile = Uuid::make();  // a private profile: nothing goes to disk
    std::string icon = "data:image/png;base64," + base64Encode(fixture("blue.png"));
    auto page = [](int i) { return "https://site" + std::to_string(i) + ".test/"; };
    // The icon travels inside the link itself, so 512 lookups finish without a single download.
    for (int i = 0; i < 512; ++i) ask(page(i), declared({icon}), profile);
    EXPECT_TRUE(fetch.requests.empty());
    // Shows that 512 icons fit. If reading counted as use, this line would save site 0 and the
    // next icon would push out site 1 instead.
    EXPECT_TRUE(service.cachedIcon(url(page(0)), profile));  // reading refreshes nothing
    ask(page(512), declared({icon}), profile);
    EXPECT_FALSE(service.cachedIcon(url(page(0)), profile));
    EXPECT_TRUE(service.cachedIcon(url(page(1)), profile));
    EXPECT_TRUE(service.cachedIcon(url(page(512)), profile));
    EXPECT_FALSE(std::filesystem::exists(temp / "Favicons"));
}

TEST_F(FaviconServiceTest, RegularProfilesShareIconsAndPrivateOnesKeepOffTheDisk) {
    // Written straight to the folder, so at first the icon is on disk but not in the service's
    // memory.
    service.assets().write(fixture("blue.png"), service.assets().iconFile("https://site.test"));
    queue.runUntilIdle();
    Uuid privateProfile = Uuid::make();

    IconImageRef stored;
    service.storedIcon(url("https://site.test/x"), std::nullopt, [&](IconImageRef image) { stored = image; });
    queue.runUntilIdle();
    ASSERT_TRUE(stored);
    // Reading the stored file has also put it into the memory shared by regular profiles, as the
    // same image.
    EXPECT_EQ(service.cachedIcon(url("https://site.test/"), std::nullopt), stored);
    EXPECT_FALSE(service.cachedIcon(url("https://site.test/"), privateProfile));

    bool arrived = false;
    IconImageRef privateStored;
    service.storedIcon(url("https://site.test/x"), privateProfile, [&](IconImageRef image) {
        arrived = true;
        privateStored = image;
    });
    queue.runUntilIdle();
    // The callback comes for the private profile too, without an image, so an asker isn't left
    // waiting.
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(privateStored);

    // A private lookup ignores the stored file, and writes nothing when it finds an icon.
    auto found = ask("https://other.test/", rootFirst(), privateProfile);
    ASSERT_EQ(fetch.requests.size(), 1u);
    succeed();
    EXPECT_TRUE(found->image);
    EXPECT_FALSE(std::filesystem::exists(service.assets().iconFile("https://other.test")));
    // Memory is separate as well: what a private profile found isn't shown to regular ones.
    EXPECT_FALSE(service.cachedIcon(url("https://other.test/"), std::nullopt));
}

TEST_F(FaviconServiceTest, AForgottenPrivateProfileGetsNothingMore) {
    Uuid profile = Uuid::make();
    // Two states to clear: this lookup still has an open download, while the next one's icon is
    // already in memory.
    auto running = ask("https://site.test/", rootFirst(), profile);
    auto done = ask("https://done.test/",
                    declared({"data:image/png;base64," + base64Encode(fixture("blue.png"))}), profile);
    ASSERT_TRUE(done->image);
    service.forgetPrivateProfile(profile);
    // Checked before the queue runs: the download is cancelled within the call itself.
    EXPECT_TRUE(fetch.requests[0]->cancelled);
    queue.runUntilIdle();
    EXPECT_FALSE(running->image);
    EXPECT_EQ(service.pendingCount(), 0u);
    EXPECT_FALSE(service.cachedIcon(url("https://done.test/"), profile));
}

TEST_F(FaviconServiceTest, AddressesWithoutASiteKeyHaveNoIcon) {
    // User information, a local file, a scheme of the browser's own and a missing host. Such an
    // address ends with a callback without an image, and no download is opened for it.
    for (const char* page :
         {"https://user@site.test/", "file:///tmp/x.html", "mirl://history", "https:/no-host"}) {
        auto answer = ask(page, rootFirst());
        EXPECT_TRUE(answer->arrived) << page;
        EXPECT_FALSE(answer->image) << page;
        EXPECT_FALSE(service.cachedIcon(url(page), std::nullopt)) << page;
    }
    EXPECT_TRUE(fetch.requests.empty());
}

TEST_F(FaviconServiceTest, WhenEveryAskerCancelsTheRequestEnds) {
    auto first = ask("https://site.test/", rootFirst());
    auto second = ask("https://site.test/", rootFirst());
    first->request.cancel();
    queue.runUntilIdle();
    // The shared download goes on as long as one asker is left.
    EXPECT_FALSE(fetch.requests[0]->cancelled);
    second->request.cancel();
    queue.runUntilIdle();
    EXPECT_TRUE(fetch.requests[0]->cancelled);
    EXPECT_EQ(service.pendingCount(), 0u);
    // An asker who cancelled hears nothing more, not even that there is no icon.
    EXPECT_FALSE(first->arrived);
    EXPECT_FALSE(second->arrived);
}

// A service that goes while its fetches are open or waiting lets go of its askers' callbacks
// and everything they hold at once, also for a discovery whose entry a forced request replaced.
TEST_F(FaviconServiceTest, AServiceThatGoesReleasesWhatItsOpenRequestsHold) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
        // Declared before the service, so these handles are still there when it is destroyed: it
        // has to let go of the callbacks by itself, without a cancel from its askers.
        std::vector<IconRequest> requests;
        FaviconService shortLived(temp / "Other", queue, background, clock, fetch.fetch());
        IconLookup force = rootFirst();
        force.force = true;
        // The second lookup forces its way past the first for the same site. With b, c and d that
        // makes four sites for three slots, so at least one fetch is waiting when the service
        // goes.
        for (auto [page, lookup] : {std::pair{"https://a.test/", rootFirst()},
                                    {"https://a.test/", force},
                                    {"https://b.test/", rootFirst()},
                                    {"https://c.test/", rootFirst()},
                                    {"https://d.test/", rootFirst()}})
            requests.push_back(shortLived.icon(url(page), std::nullopt, lookup, [held](IconImageRef) {}));
        queue.runUntilIdle();
        ASSERT_GT(fetch.open(), 0u);
        // Drops the test's own reference, so from here on only the callbacks keep the number
        // alive.
        held.reset();
    }
    // Before the main queue runs again, as at a quit.
    EXPECT_TRUE(watch.expired());
    // Jobs the service left in the main queue run now that it is gone, and must manage without it.
    queue.runUntilIdle();
}

TEST_F(FaviconServiceTest, AtMostThreeFetchesRunAtOnce) {
    std::vector<std::shared_ptr<Answer>> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(ask("https://site" + std::to_string(i) + ".test/", rootFirst()));
    EXPECT_EQ(fetch.requests.size(), 3u);
    EXPECT_EQ(service.requestQueue().waitingCount(), 2u);
    // The answer frees a slot, and the fourth site's download opens in it while the fifth goes on
    // waiting.
    succeed();
    EXPECT_EQ(fetch.requests.size(), 4u);
    EXPECT_EQ(fetch.requests.back()->address, "https://site3.test/favicon.ico");  // first come, first served
    // A waiting fetch whose request is cancelled leaves the queue.
    answers[4]->request.cancel();
    queue.runUntilIdle();
    EXPECT_EQ(service.requestQueue().waitingCount(), 0u);
}

}  // namespace
}  // namespace mirl
