/*
 * Drives the sleep passes and a tab's own checks with fake pages, a fake host, and a clock and
 * queue moved by hand. A pass asks a page through a script; the test answers by calling the
 * script's done callback, where a scroll position lets the tab sleep and an empty value keeps it
 * awake. makeTabs must come before a pass, since it puts the tabs into the application's runtime.
 * The tests of canUnload and unloadIfEligible call the tab directly, with no pass in between.
 */
#include <gtest/gtest.h>
#include <limits>

#include "SessionFixtures.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/tabs/BrowserTab.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// Live tabs of one profile in a window of their own, each showing a loaded page, the first
// the longest unused.
struct Sleeping : ::testing::Test {
    // The order of declaration matters: app and env come from launch, and host is built from
    // factory and env.
    Launch launch;
    std::unique_ptr<BrowserApplication> app = launch.start();
    test::TestEnvironment& env = launch.env;
    test::FakePageFactory factory;
    test::FakeTabHost host{factory, env.dataStores, env.clock};
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    // How many scripts of each tab have been answered. It lasts across passes, so a page asked
    // before is answered again only when its script count grows.
    std::map<const BrowserTab*, std::size_t> answered;

    void SetUp() override { env.mainQueue.runUntilIdle(); }
    // The runtimes hold the tabs, which point at the window: both go before it.
    void TearDown() override {
        tabs.clear();
        // Members go in reverse order of declaration, so without this reset the host would go
        // before the application whose runtimes still hold tabs.
        app.reset();
    }

    void makeTabs(int count, double idleSeconds) {
        auto profileID = app->profiles.get()[0].id;
        host.profiles[profileID] = *app->profile(profileID);
        for (int i = 0; i < count; ++i) {
            auto tab = BrowserTab::make(SavedTab{}, profileID, host, env.clock, env.mainQueue);
            host.members.insert(tab.get());
            std::string address = "https://site" + std::to_string(i) + ".test/";
            tab->load(*Url::parse(address));
            pageOf(*tab).finishLoad(tab->currentNavigation.handle, address, "page");
            // Tab i was last used idleSeconds - i seconds ago: with 3600, tab 0 has been idle for
            // 3600 seconds and tab 9 for 3591.
            tab->lastActivated = env.clock.now().addingSeconds(-idleSeconds + i);
            app->runtime(profileID)->insertTab(tab->id, tab);
            tabs.push_back(tab);
        }
    }
    // The tab must have a page, as the pointer is not checked here, and the reference is good only
    // while the page lives.
    test::FakeWebPage& pageOf(BrowserTab& tab) {
        return static_cast<test::FakeWebPage&>(*tab.existingWebView());
    }
    void sleepOn() {
        auto p = app->preferences();
        p.sleepIdleTabs = true;
        app->setPreferences(p);
    }
    int indexOf(const BrowserTab* tab) {
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].get() == tab) return static_cast<int>(i);
        return -1;
    }
    // Runs a pass, answering each page check (refusing unless `accept`), and returns the
    // tabs asked, in order.
    std::vector<int> pass(bool accept = false) {
        std::vector<int> asked;
        bool finished = false;
        app->runSleepPass([&] { finished = true; });
        // Answers one page per round and then starts over, because an answer can end the pass or
        // make it ask another tab.
        while (!finished) {
            bool answeredOne = false;
            for (auto& tab : tabs) {
                if (!tab->existingWebView()) continue;
                auto scripts = pageOf(*tab).scriptsBesidesIconQuery();
                // Equal counts mean that this pass has not asked the tab: after one answered pass
                // both are 1, and a new question makes it 2 against 1.
                if (scripts.size() <= answered[tab.get()]) continue;
                answered[tab.get()] = scripts.size();
                asked.push_back(indexOf(tab.get()));
                // A tab that sleeps releases its page, and the page's scripts with it.
                auto done = scripts.back()->done;
                done({accept ? JsonValue::object({{"x", 0}, {"y", 0}}) : JsonValue(), {}});
                answeredOne = true;
                break;
            }
            // No page is waiting, so more rounds would change nothing; the check below then fails
            // if the pass has not ended.
            if (!answeredOne) break;
        }
        EXPECT_TRUE(finished);
        return asked;
    }
};

}  // namespace

TEST_F(Sleeping, NoTabSleepsUnlessItIsSwitchedOnOrThePowerSaverIsInForce) {
    makeTabs(3, 3 * 3600);
    EXPECT_TRUE(pass().empty());
    EXPECT_TRUE(app->resourceMonitor());  // the pass looks at the power saver
}

TEST_F(Sleeping, ThePowerSaverSleepsTabsAfterFiveMinutesWhateverThePreference) {
    auto p = app->preferences();
    p.sleepIdleTabs = false;
    // The preference would ask for 14400 idle seconds and is switched off besides, so the sleep at
    // 301 seconds can come only from the power saver.
    p.tabSleepMinutes = 240;
    app->setPreferences(p);
    makeTabs(1, 301);
    app->makeResourceMonitor().saverEnabled = true;
    EXPECT_EQ(pass(true), std::vector<int>{0});
    EXPECT_TRUE(tabs[0]->sleeping.get());
}

TEST_F(Sleeping, TabsIdleForLessThanTheIntervalAreLeftAlone) {
    sleepOn();
    // The tabs have been idle for 1740 and 1739 seconds. With no page asked, there is no place for
    // a later pass to go on from.
    makeTabs(2, 29 * 60);
    EXPECT_TRUE(pass().empty());
    EXPECT_FALSE(app->sleepProbeAfter());
}

TEST_F(Sleeping, PassesWalkThroughTheCandidatesOldestFirstAndGoOnWhereTheLastStopped) {
    sleepOn();
    makeTabs(10, 3600);
    // Of ten candidates, eight are asked. The next pass starts after tab 7, takes 8 and 9, and
    // wraps round to 0 for the six that remain.
    EXPECT_EQ(pass(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(app->sleepProbeAfter(), tabs[7]->id);
    EXPECT_EQ(pass(), (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5}));
}

TEST_F(Sleeping, APassEndsWithTheFirstTabThatSleeps) {
    sleepOn();
    makeTabs(4, 3600);
    EXPECT_EQ(pass(true), std::vector<int>{0});
    EXPECT_TRUE(tabs[0]->sleeping.get());
    EXPECT_FALSE(tabs[1]->sleeping.get());
}

TEST_F(Sleeping, TheLoopRunsOnceAMinuteAfterStartUp) {
    sleepOn();
    makeTabs(1, 3600);
    env.mainQueue.advance(59s);
    EXPECT_TRUE(pageOf(*tabs[0]).scriptsBesidesIconQuery().empty());
    env.mainQueue.advance(1s);
    ASSERT_EQ(pageOf(*tabs[0]).scriptsBesidesIconQuery().size(), 1u);
    auto done = pageOf(*tabs[0]).scriptsBesidesIconQuery().back()->done;
    // The empty answer ends the first pass and leaves the tab its page, so the next count is the
    // old script plus a new one.
    done({JsonValue(), {}});
    env.mainQueue.advance(60s);
    EXPECT_EQ(pageOf(*tabs[0]).scriptsBesidesIconQuery().size(), 2u);
}

TEST_F(Sleeping, TabsInUseStayAwake) {
    makeTabs(1, 3600);
    auto& tab = *tabs[0];
    auto& page = pageOf(tab);
    ASSERT_TRUE(tab.canUnload(60s, true));
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    };
    const Case cases[] = {
        {"camera or microphone", [&] { page.capturingMedia = true; }, [&] { page.capturingMedia = false; }},
        {"inspector", [&] { page.inspectorShown = true; }, [&] { page.inspectorShown = false; }},
        {"full screen", [&] { page.fullscreen = true; }, [&] { page.fullscreen = false; }},
        {"held by the window", [&] { host.awake.insert(&tab); }, [&] { host.awake.clear(); }},
        {"pointer held", [&] { tab.pointerCaptureFrame = 1; }, [&] { tab.pointerCaptureFrame.reset(); }},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_FALSE(tab.canUnload(60s, true)) << c.what;
        // Undone in every round, and checked, so that the refusal is down to this one condition
        // and the next row starts from a tab that may sleep.
        c.reset();
        EXPECT_TRUE(tab.canUnload(60s, true)) << c.what;
    }
}

TEST_F(Sleeping, AScrollPositionThatIsNoNumberKeepsTheTabAwake) {
    makeTabs(1, 3600);
    // Stays empty until the callback runs, so comparing with false also proves that an answer
    // came.
    std::optional<bool> slept;
    tabs[0]->unloadIfEligible(60s, true, [&](bool result) { slept = result; });
    auto scripts = pageOf(*tabs[0]).scriptsBesidesIconQuery();
    ASSERT_EQ(scripts.size(), 1u);
    auto done = scripts.back()->done;
    done({JsonValue::object({{"x", std::numeric_limits<double>::infinity()}, {"y", 0}}), {}});
    EXPECT_EQ(slept, false);
    EXPECT_TRUE(tabs[0]->existingWebView());
}

TEST_F(Sleeping, TabsThatCouldNotComeBackAsTheyWereStayAwake) {
    makeTabs(1, 3600);
    auto& tab = *tabs[0];
    auto& page = pageOf(tab);
    const auto address = page.currentAddress;
    const auto list = page.list;
    const auto url = tab.url.get();
    ASSERT_TRUE(tab.canUnload(60s, true));
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    };
    const Case cases[] = {
        {"pinned", [&] { tab.pinned = true; }, [&] { tab.pinned = false; }},
        {"a built-in page", [&] { tab.page = BrowserPage::settings; }, [&] { tab.page = BrowserPage::web; }},
        {"loading", [&] { tab.loading = true; }, [&] { tab.loading = false; }},
        {"the page loading", [&] { page.pageLoading = true; }, [&] { page.pageLoading = false; }},
        {"an error page", [&] { tab.navigationError = "failed"; },
         [&] { tab.navigationError = std::nullopt; }},
        {"a reader article", [&] { tab.readerArticle = "text"; }, [&] { tab.readerArticle = std::nullopt; }},
        {"media", [&] { tab.mediaSources.media = std::vector<MediaSource>{MediaSource{}}; },
         [&] { tab.mediaSources.media = std::vector<MediaSource>{}; }},
        {"not loaded in this run", [&] { tab.loaded = false; }, [&] { tab.loaded = true; }},
        {"a navigation that may not sleep", [&] { tab.sleepEligibleNavigation = false; },
         [&] { tab.sleepEligibleNavigation = true; }},
        {"already asleep", [&] { tab.sleeping = true; }, [&] { tab.sleeping = false; }},
        {"the page elsewhere", [&] { page.currentAddress = "https://elsewhere.test/"; },
         [&] { page.currentAddress = address; }},
        {"a local file",
         [&] {
             // Both addresses change together; otherwise the tab would be refused for a page that
             // is elsewhere, as in the row above, and not for the file address.
             tab.url = Url::parse("file:///tmp/page.html");
             page.currentAddress = "file:///tmp/page.html";
         },
         [&] {
             tab.url = url;
             page.currentAddress = address;
         }},
        {"no state to come back with", [&] { page.list = {}; }, [&] { page.list = list; }},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_FALSE(tab.canUnload(60s, true)) << c.what;
        c.reset();
        EXPECT_TRUE(tab.canUnload(60s, true)) << c.what;
    }
    // Idle for exactly the interval is enough; a second short of it is not.
    EXPECT_TRUE(tab.canUnload(3600s, true));
    // The clock stands still in this test, so tab 0 is idle for exactly the 3600 seconds it was
    // given.
    EXPECT_FALSE(tab.canUnload(3601s, true));
}

TEST_F(Sleeping, ATabThatChangesWhileItsPageIsAskedStaysAwake) {
    struct Case {
        const char* what;
        std::function<void(BrowserTab&)> change;
    };
    const Case cases[] = {
        {"a new navigation", [](BrowserTab& tab) { tab.currentNavigation.id = Uuid::make(); }},
        {"selected", [&](BrowserTab& tab) { host.selected = &tab; }},
        {"its page released", [](BrowserTab& tab) { tab.releaseWebView(); }},
        {"pinned", [](BrowserTab& tab) { tab.pinned = true; }},
    };
    // One tab for each case, as the changes to the tabs are left in place.
    makeTabs(static_cast<int>(std::size(cases)), 3600);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& tab = *tabs[i];
        std::optional<bool> slept;
        tab.unloadIfEligible(60s, true, [&](bool result) { slept = result; });
        auto scripts = pageOf(tab).scriptsBesidesIconQuery();
        ASSERT_EQ(scripts.size(), 1u) << cases[i].what;
        // Taken before the change, because one of the changes releases the page.
        auto done = scripts.back()->done;
        cases[i].change(tab);
        // An answer that would let the tab sleep, so only the change can keep it awake.
        done({JsonValue::object({{"x", 0}, {"y", 120}}), {}});
        EXPECT_EQ(slept, false) << cases[i].what;
        EXPECT_FALSE(tab.sleeping.get()) << cases[i].what;
        EXPECT_FALSE(tab.currentNavigation.sleepScrollPosition) << cases[i].what;
        // The host is shared by all the cases, so the selection must not carry over to the next
        // tab.
        host.selected = nullptr;
    }
}
