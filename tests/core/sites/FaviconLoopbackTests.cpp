/*
 * Runs FaviconService with its real downloads against HTTP servers on the loopback address, while
 * its clock and main queue are moved by hand. A lookup is started, then the main queue is run
 * until the callback has come, because answers arrive from a worker thread in real time. Counters
 * in the servers' handlers tell an icon that was downloaded from one that was stored, and a site
 * that was asked from one left alone. The last test works without the fixture, as it has to
 * destroy the service in the middle of a download.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SiteFixtures.h"
#include "core/base/AtomicFile.h"
#include "core/base/SiteOriginKey.h"
#include "core/sites/FaviconService.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/HeldAnswers.h"
#include "support/LoopbackServer.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

using test::fixture;

// The real service and downloads against a server on 127.0.0.1, which counts what it is asked.
class FaviconLoopbackTest : public ::testing::Test {
protected:
    FaviconLoopbackTest() {
        // With this set, no test here has to drive the background queue itself.
        background.runsAtOnce = true;
        // The handlers run on server threads, hence the atomic counters, and are registered before
        // start() so that the list of routes doesn't change while requests are served.
        server.server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            ++homeRequests;
            res.set_content(R"(<html><head><link rel="icon" href="/icons/site.png"></head></html>)",
                            "text/html");
        });
        server.server.Get("/icons/site.png", [this](const httplib::Request&, httplib::Response& res) {
            ++iconRequests;
            res.set_content(fixture("blue.png"), "image/png");
        });
        server.server.set_error_handler([this](const httplib::Request&, httplib::Response&) { ++misses; });
        server.start();
    }

    // Runs the main queue until `done` holds, waiting for the worker's answers as they come;
    // false after 30 seconds of real time, so a broken download fails instead of hanging.
    bool runUntil(const std::function<bool()>& done) {
        // Measured on the real clock: the manual one moves only when a test advances it, so a
        // deadline on it would never pass here.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (queue.runUntilIdle() == 0) std::this_thread::yield();
        }
        return true;
    }

    IconImageRef lookUp(const std::string& page, IconLookup lookup,
                        std::optional<Uuid> profile = std::nullopt) {
        bool arrived = false;
        IconImageRef image;
        // The IconRequest that comes back is dropped at once, which doesn't cancel the lookup;
        // cancelling takes a call to its cancel().
        service.icon(*Url::parse(page), profile, lookup, [&](IconImageRef found) {
            arrived = true;
            image = std::move(found);
        });
        EXPECT_TRUE(runUntil([&] { return arrived; }));
        return image;
    }

    test::TempDir temp;
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    test::LoopbackServer server;
    std::atomic<int> homeRequests{0};
    std::atomic<int> iconRequests{0};
    std::atomic<int> misses{0};
    // Declared after the queues and the clock it refers to, so it is destroyed before them.
    FaviconService service{temp / "Favicons", queue, background, clock};
};

TEST_F(FaviconLoopbackTest, APageThatDeclaresAnIconGetsItForItsTab) {
    test::FakePageFactory pages;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host(pages, stores, clock);
    host.iconProvider = &service;
    Uuid profileID = Uuid::make();
    host.profiles[profileID].id = profileID;
    SavedTab saved;
    auto tab = BrowserTab::make(saved, profileID, host, clock, queue);
    host.members.insert(tab.get());

    std::string address = server.url("/page");
    tab->load(*Url::parse(address));
    auto& page = static_cast<test::FakeWebPage&>(*tab->existingWebView());
    // Has to follow load(), which starts the navigation whose handle is passed here.
    page.finishLoad(tab->currentNavigation.handle, address, "page");
    // The page answers the query for its declared icons.
    auto scripts = page.scripts;
    ASSERT_FALSE(scripts.empty());
    scripts.back().done({JsonValue::array({server.url("/icons/site.png")}), {}});
    ASSERT_TRUE(runUntil([&] { return TabFavicons::iconOf(*tab) != nullptr; }));
    EXPECT_EQ(TabFavicons::iconOf(*tab)->width, 32);
    EXPECT_EQ(iconRequests.load(), 1);
    // The stored file is found by the site's origin key and not by the page's address, so other
    // pages of the site use the same one.
    EXPECT_TRUE(std::filesystem::exists(service.assets().iconFile(*siteOriginKey(*Url::parse(address)))));
    // The set holds a bare pointer to the tab, which is destroyed before the host, so it is taken
    // out first.
    host.members.clear();
}

TEST_F(FaviconLoopbackTest, PageDiscoveryReadsTheHomePageOverLocalHTTP) {
    IconLookup lookup;
    lookup.discoverPage = true;
    auto image = lookUp(server.url("/somewhere/deep"), lookup);
    ASSERT_TRUE(image);
    // The page asked about is /somewhere/deep, yet the request goes to "/", whose link then leads
    // to the icon.
    EXPECT_EQ(homeRequests.load(), 1);
    EXPECT_EQ(iconRequests.load(), 1);
}

TEST_F(FaviconLoopbackTest, AFailingHostIsNotAskedAgainWithinAMinute) {
    test::LoopbackServer failing;
    std::atomic<int> asked{0};
    failing.server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.status = 404;
        return httplib::Server::HandlerResponse::Handled;
    });
    failing.start();
    IconLookup lookup;
    lookup.preferRoot = true;
    EXPECT_FALSE(lookUp(failing.url("/"), lookup));
    int first = asked.load();
    EXPECT_EQ(first, 4);  // the four well-known paths
    // The wait ends at exactly 60 seconds: at 59 the lookup fails without a request, and one
    // second later the four paths are asked again, which makes eight in all.
    clock.advance(59s);
    EXPECT_FALSE(lookUp(failing.url("/"), lookup));
    EXPECT_EQ(asked.load(), first);
    clock.advance(1s);
    EXPECT_FALSE(lookUp(failing.url("/"), lookup));
    EXPECT_EQ(asked.load(), 2 * first);
}

TEST_F(FaviconLoopbackTest, AListRowGetsTheRootIconWithOneRequestAndLaterFromTheDisk) {
    test::LoopbackServer site;
    std::atomic<int> asked{0};
    site.server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        ++asked;
        if (req.path == "/favicon.ico")
            res.set_content(fixture("blue.png"), "image/png");
        else
            res.status = 404;
        return httplib::Server::HandlerResponse::Handled;
    });
    site.start();
    IconLookup lookup;
    lookup.listRow = true;
    ASSERT_TRUE(lookUp(site.url("/deep/page"), lookup));
    EXPECT_EQ(asked.load(), 1);
    queue.advance(1s);  // past the folder's prune

    // The next run finds it stored.
    FaviconService next{temp / "Favicons", queue, background, clock};
    IconImageRef stored;
    next.icon(*Url::parse(site.url("/other")), std::nullopt, lookup,
              [&](IconImageRef image) { stored = image; });
    ASSERT_TRUE(runUntil([&] { return stored != nullptr; }));
    // The second service began with an empty memory, and another page of the same site got the
    // icon without a new request, so it came from the folder.
    EXPECT_EQ(asked.load(), 1);
}

TEST_F(FaviconLoopbackTest, APrivateProfilesIconsNeverReachTheDisk) {
    IconLookup lookup;
    lookup.declared = {*Url::parse(server.url("/icons/site.png"))};
    lookup.refresh = true;
    Uuid privateProfile = Uuid::make();
    ASSERT_TRUE(lookUp(server.url("/"), lookup, privateProfile));
    EXPECT_EQ(iconRequests.load(), 1);
    queue.advance(1s);  // past any prune
    // Not even the folder has been made, so neither a write nor a prune has touched the disk.
    EXPECT_FALSE(std::filesystem::exists(temp / "Favicons"));
}

// A service that goes while its download is at the server takes the answer with it: nothing is
// posted to its queue afterwards.
TEST(FaviconAbandonTest, AnIconAnsweredAfterTheServiceWentIsNeverHeard) {
    test::LoopbackServer slow;
    test::HeldAnswers held;
    slow.server.Get("/late.png", [hold = held.holder()](const httplib::Request&, httplib::Response& res) {
        hold();
        res.set_content(fixture("blue.png"), "image/png");
    });
    slow.start();
    test::TempDir temp;
    test::ManualClock clock;
    test::ManualBackgroundQueue background;
    background.runsAtOnce = true;
    // Both are held by pointer so that the service can go at a chosen moment while its queue stays
    // behind to be looked at.
    auto queue = std::make_unique<test::WaitingMainQueue>();
    auto service = std::make_unique<FaviconService>(temp / "Favicons", *queue, background, clock);
    IconLookup lookup;
    lookup.declared = {*Url::parse(slow.url("/late.png"))};
    lookup.refresh = true;
    int answers = 0;
    service->icon(*Url::parse(slow.url("/")), std::nullopt, lookup, [&](IconImageRef) { ++answers; });
    // Runs the main queue until the request has reached the server, so the download is certainly
    // under way when the service is destroyed.
    while (held.arrived() == 0)
        if (queue->pending() == 0 || !queue->runNext()) std::this_thread::yield();
    service.reset();
    while (queue->pending() > 0) queue->runNext();
    held.release();
    // The worker carries on with other downloads.
    test::WaitingMainQueue other;
    std::optional<AssetResult> after;
    // What this download brings doesn't matter, as an error fills `after` too. Its arrival shows
    // that the worker has got past the late answer, so the queue checked below can be taken as
    // final.
    data(*Url::parse(slow.url("/missing")), 1000, 8, true, other,
         [&](AssetResult r) { after = std::move(r); });
    EXPECT_TRUE(other.runNext());
    EXPECT_TRUE(after);
    EXPECT_EQ(answers, 0);
    // The late answer, which came before the other one, was never posted.
    EXPECT_EQ(queue->pending(), 0u);
}

}  // namespace
}  // namespace mirl
