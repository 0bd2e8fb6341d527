/*
 * Drives an application's start one step at a time through fake queues, stores and services, and
 * checks what exists after each step. Each launch first puts its files, preferences or held
 * services in place, since the start reads them, then builds the application and drains the queues
 * by hand. The rest of the start runs from the main queue, so checks made before the first drain
 * see a half-started application and later ones see the result. Terms of use, the first drawn
 * frame and the content rule store can each hold part of the start back, and the tests release
 * them in a chosen order.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/network/TopLevelDomains.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/passwords/PasswordVault.h"
#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "core/session/PendingProfileDeletions.h"
#include "core/sync/ICloudSync.h"
#include "core/tabs/BrowserTab.h"
#include "core/weather/LocationSource.h"
#include "core/weather/WeatherLocationMonitor.h"
#include "core/weather/WeatherService.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeContentRuleStore.h"
#include "support/FakeWeather.h"
#include "support/FakeWebPage.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// A content blocker of the one built-in list, ads.example.com, on the launch's queues and `store`.
std::unique_ptr<ContentBlocker> startUpBlocker(Launch& launch, test::FakeContentRuleStore& store) {
    ContentBlocker::Services services;
    // The blocker gets bare pointers to the queues and the store, so both must outlive the
    // application that takes the blocker over. The tests keep to this by declaring the launch and
    // the store before the application.
    services.mainQueue = &launch.env.mainQueue;
    services.background = &launch.env.background;
    services.store = &store;
    // One domain makes one rule list, and so one lookup and at most one compile. The counts of 1
    // in the tests below rest on this.
    services.builtInList = [] { return std::optional<std::string>("ads.example.com\n"); };
    return std::make_unique<ContentBlocker>(std::move(services));
}

}  // namespace

// Constructing the application leaves the rest of the start to a job on the main queue. The caller
// therefore holds the object, with ready still false and no resource monitor, before that job
// runs, and can open windows or connect to it first.
TEST(StartUp, RunsOnlyAfterTheCodeThatMadeTheApplication) {
    Launch launch;
    auto app = launch.start();
    EXPECT_FALSE(app->ready.get());
    EXPECT_FALSE(app->resourceMonitor());
    launch.env.mainQueue.runUntilIdle();
    EXPECT_TRUE(app->ready.get());
    EXPECT_TRUE(app->resourceMonitor());
}

// The window and its tab are made while the start is still queued. When the drain finishes the
// start, it must neither replace the window's tabs nor move the selection, so the same tab is
// looked for in the list, by membership and as the selected one.
TEST(StartUp, ATabOpenedBeforeTheStartFinishesStaysTheWindowsOwn) {
    Launch launch;
    auto app = launch.start();
    auto window = app->makeInitialWindows().front();
    auto tab = window->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    launch.env.mainQueue.runUntilIdle();
    ASSERT_TRUE(app->ready.get());
    auto tabs = window->tabs();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), tab), tabs.end());
    EXPECT_TRUE(window->contains(*tab));
    EXPECT_EQ(window->selectedTab(), tab);
}

TEST(StartUp, WaitsForTheTermsAndStopsWhenTheyAreDeclined) {
    for (bool accepted : {true, false}) {
        Launch launch;
        LegalAcceptance terms(false);
        BrowserApplication::Options options;
        options.terms = &terms;
        auto app = launch.start(std::move(options));
        launch.env.mainQueue.runUntilIdle();
        // The queue is already empty here, so a false ready means that the start waits for an
        // answer to the terms and not just for its turn on the queue.
        EXPECT_FALSE(app->ready.get());
        if (accepted)
            terms.accept();
        else
            terms.decline();
        launch.env.mainQueue.runUntilIdle();
        EXPECT_EQ(app->ready.get(), accepted);
        // Declining leaves the application without a resource monitor as well as not ready, so
        // code that runs after a refusal can't count on the services being there.
        EXPECT_EQ(app->resourceMonitor() != nullptr, accepted);
    }
}

// Switching the wait off does more than skip the question: the start reaches ready, but no
// resource monitor is made. Ready alone therefore doesn't prove that the services exist.
TEST(StartUp, WithoutTheTermsWaitThereAreNoServices) {
    Launch launch;
    BrowserApplication::Options options;
    options.waitsForTerms = false;
    auto app = launch.start(std::move(options));
    launch.env.mainQueue.runUntilIdle();
    EXPECT_TRUE(app->ready.get());
    EXPECT_FALSE(app->resourceMonitor());
}

TEST(StartUp, ADeletionLeftUnfinishedIsFinishedAfterTheSessionStopsNamingTheProfile) {
    Launch launch;
    // The program ended right after journaling: the session still lists the profile.
    launch.writeJournal("[\"" + id(2) + "\"]");
    launch.writeSession(snapshot(2, profile(id(1), "home") + "," + profile(id(2), "gone"), id(1)));
    // Gives the deleted profile something to clean up in each place: an extensions directory and a
    // stored login. The login of profile 1 is there to show that the cleanup picks by profile and
    // doesn't empty the whole keyring.
    makeDirectory(launch.env.dataDirectory() / "Extensions" / id(2), 0700);
    launch.env.logins.stored.push_back({PasswordVault::service(uuid(2)), "someone", std::nullopt, "", "secret"});
    launch.env.logins.stored.push_back({PasswordVault::service(uuid(1)), "someone", std::nullopt, "", "kept"});

    auto app = launch.start();
    // The journaled profile is gone from the list before any queue has run, although the session
    // file named it. Only the removal of its data is left for later.
    EXPECT_EQ(app->profiles->size(), 1u);
    launch.env.settle();

    EXPECT_EQ(launch.sessionText().find(id(2)), std::string::npos);
    EXPECT_TRUE(app->pendingProfileDeletions().empty());
    // A finished journal is written back as an empty list and not deleted.
    EXPECT_EQ(readFile(launch.env.dataDirectory() / "pending-profile-deletions.json"), "[]");
    ASSERT_EQ(launch.env.logins.stored.size(), 1u);
    EXPECT_EQ(launch.env.logins.stored[0].data, "kept");
    EXPECT_FALSE(std::filesystem::exists(launch.env.dataDirectory() / "Extensions" / id(2)));
    // Comparing with a list of one element checks the profile and also that the removal was asked
    // for just once. The same holds for the data removal below.
    EXPECT_EQ(launch.env.dataStores.removed, std::vector<Uuid>{uuid(2)});
    EXPECT_EQ(launch.env.dataStores.dataRemoved, std::vector<Uuid>{uuid(2)});
    EXPECT_FALSE(app->error.get());
    EXPECT_TRUE(app->ready.get());
}

TEST(StartUp, ACleanupThatFailsIsReportedAndTriedAgainAtTheNextLaunch) {
    Launch launch;
    launch.writeJournal("[\"" + id(2) + "\"]");
    // The session no longer names profile 2, so the journal is the only record that its data still
    // has to go.
    launch.writeSession(snapshot(2, profile(id(1), "home"), id(1)));
    launch.env.logins.failing = true;
    auto app = launch.start();
    launch.env.settle();
    ASSERT_TRUE(app->error.get());
    EXPECT_EQ(*app->error.get(),
              "Profile data cleanup is pending: the login keyring couldn’t answer: test failure");
    // A failed cleanup is reported but doesn't hold up the start: the application still becomes
    // ready and has its services.
    EXPECT_TRUE(app->ready.get());
    EXPECT_TRUE(app->resourceMonitor());
    // The journal is read back from disk and not from the application, because the next launch has
    // only the file to learn from. Dropping the entry before the cleanup succeeds would leave the
    // login behind for good.
    EXPECT_EQ(readPendingProfileDeletions(launch.env.dataDirectory() / "pending-profile-deletions.json"),
              std::set<Uuid>{uuid(2)});

    // Both applications use the same launch environment, so the first is destroyed before the
    // second is made on the same files and queues.
    app.reset();
    launch.env.logins.failing = false;
    auto next = launch.start();
    launch.env.settle();
    EXPECT_FALSE(next->error.get());
    EXPECT_TRUE(next->pendingProfileDeletions().empty());
}

// A location service that has not asked the user yet.
struct UnaskedLocation final : LocationSource {
    LocationAuthorization authorizationStatus() const override {
        return LocationAuthorization::notDetermined;
    }
    // The requests do nothing, so the status stays undetermined and no location ever arrives. A
    // case that uses the current location must therefore end in its error without an answer from
    // here.
    void requestAuthorization() override {}
    void requestLocation() override {}
    void startMonitoringSignificantChanges() override {}
    void stopMonitoringSignificantChanges() override {}
};

TEST(StartUp, TheWeatherFollowsItsPreferences) {
    struct Case {
        const char* preferences;
        // What the geocoder is asked, then the shown temperature and the cached forecast's mode.
        std::vector<std::string> geocoded;
        // The forecast given below is 21.4 degrees Celsius. With fahrenheit off it is shown as 21;
        // otherwise 21.4 × 1.8 + 32 = 70.52, shown as 71.
        std::optional<std::int64_t> temperature;
        const char* forecastMode;
        std::optional<std::string> error;
    };
    // The first case sets both the current location and a city: the location wins, so Oslo is
    // never geocoded and the error is shown. The second adds no preferences and asks for nothing,
    // without an error. The last two differ in unit and provider, which shows in the temperature
    // and in the end of the cache key.
    const Case cases[] = {
        {R"(,"weatherUsesCurrentLocation":true,"weatherCity":"Oslo")",
         {},
         std::nullopt,
         nullptr,
         "enable current location in weather settings to allow location access"},
        {"", {}, std::nullopt, nullptr, std::nullopt},
        {R"(,"weatherCity":"Oslo","fahrenheit":false)", {"Oslo"}, 21, ":automatic", std::nullopt},
        {R"(,"weatherCity":"Oslo","weatherProvider":"open-meteo")", {"Oslo"}, 71, ":open", std::nullopt},
    };
    for (const auto& c : cases) {
        Launch launch;
        UnaskedLocation location;
        test::FakeWeather weather;
        // The fixture's own weatherCity and fahrenheit come first; later duplicates win.
        std::string prefs = preferences(c.preferences);
        launch.writeSession(snapshot(2, profile(id(1), "home"), id(1), prefs));
        BrowserApplication::Options options;
        options.weatherProviders = weather.owned();
        // The application is built directly here, because the location service has to be replaced
        // in the environment before the constructor receives it.
        auto environment = launch.env.environment();
        environment.location = &location;
        auto app = std::make_unique<BrowserApplication>(environment, std::move(options));
        launch.env.mainQueue.runUntilIdle();
        // The message dereferences the error, which is fine only because the assertion evaluates
        // what is streamed into it on failure, when an error is present.
        ASSERT_FALSE(app->error.get()) << *app->error.get();
        EXPECT_EQ(weather.geocodeNames, c.geocoded) << c.preferences;
        // Answers are given only where a geocode was asked for. The place goes first, since the
        // forecast is for its coordinates.
        if (!weather.geocodes.empty()) {
            weather.answerGeocode(WeatherPlace{"Oslo", 59.91, 10.75});
            weather.answerOpen(test::snapshotAt(21.4));
        }
        EXPECT_EQ(app->weather().temperature.get(), c.temperature) << c.preferences;
        if (c.forecastMode) {
            ASSERT_EQ(app->weather().cache().forecasts.size(), 1u);
            // The cache key is the coordinates followed by the mode, for example
            // "59.91,10.75:open", so forecasts fetched in different modes don't share an entry.
            EXPECT_EQ(app->weather().cache().forecasts.begin()->first,
                      std::string("59.91,10.75") + c.forecastMode);
        }
        EXPECT_EQ(app->weather().error.get(), c.error) << c.preferences;
        // Checked for the cases without a request too: a start that stops at an error or has no
        // city must not leave the loading state on.
        EXPECT_FALSE(app->weather().loading.get());
    }
}

TEST(StartUp, SyncThatIsOffIsMadeButNotStarted) {
    Launch launch;
    auto app = launch.start();
    launch.env.mainQueue.runUntilIdle();
    // The sync object and its status exist even when sync is off, so callers can show the status
    // without first checking whether it is enabled.
    EXPECT_FALSE(app->cloudSync().enabled.get());
    EXPECT_TRUE(app->cloudSync().status.get());
}

TEST(StartUp, StartsTheRefreshOfTheKnownTopLevelDomains) {
    Launch launch;
    auto app = launch.start();
    launch.env.mainQueue.runUntilIdle();
    EXPECT_TRUE(launch.env.topLevelDomains.refreshing());
    EXPECT_EQ(launch.env.topLevelDomainRequests, std::vector<std::string>{std::string(TopLevelDomains::listAddress)});
}

// A first start compiles the blocker's lists once the window has drawn, without holding the
// window back: the windows are ready at once, and a page the blocker filters goes to the engine
// only with the compiled lists on it. Pages of allowed sites don't wait.
TEST(StartUp, AFirstStartsPageLoadsOnlyOnceTheBlockersCompiledListsAreOnIt) {
    Launch launch;
    test::FakeContentRuleStore store;
    // Compiles collect in the store's held list until the test finishes them, which opens up the
    // time between a compile's start and its end for checks.
    store.holdsCompiles = true;
    BrowserApplication::Options options;
    options.blocker = startUpBlocker(launch, store);
    std::function<void()> firstFrameDrawn;
    // Keeps the continuation instead of running it, so the test decides when the window counts as
    // drawn.
    options.afterFirstFrame = [&](std::function<void()> next) { firstFrameDrawn = std::move(next); };
    auto app = launch.start(std::move(options));
    auto window = app->makeInitialWindows().front();
    launch.env.settle();
    ASSERT_TRUE(app->ready.get());
    ASSERT_TRUE(firstFrameDrawn);
    EXPECT_TRUE(store.held.empty()) << "compiles before the window has drawn";
    app->updateProfile(window->selectedProfileID.get(),
                       [](Profile& p) { p.allowedSites = {"allowed.example"}; });

    auto tab = window->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    auto allowed =
        window->openTab(Url::parse("https://allowed.example/"), std::nullopt, false, nullptr, true);
    // The views are checked before the casts, which would otherwise work on null pointers.
    ASSERT_TRUE(tab && tab->existingWebView() && allowed && allowed->existingWebView());
    auto& page = static_cast<test::FakeWebPage&>(*tab->existingWebView());
    auto& allowedPage = static_cast<test::FakeWebPage&>(*allowed->existingWebView());
    EXPECT_TRUE(page.loads.empty());
    EXPECT_EQ(tab->url.get(), Url::parse("https://example.com/")) << "the address shows while it waits";
    EXPECT_TRUE(tab->loading.get()) << "and the tab is loading";
    EXPECT_EQ(allowedPage.loads, std::vector<std::string>{"https://allowed.example/"});

    // Sent to another address while it waits: only that one loads.
    tab->load(*Url::parse("https://example.com/second"), false);
    firstFrameDrawn();
    launch.env.settle();
    // The drawn frame starts the compile but doesn't release the page, which still has no loads
    // until the compile is finished.
    ASSERT_EQ(store.held.size(), 1u);
    EXPECT_TRUE(page.loads.empty());
    store.finishHeld(0);
    launch.env.settle();
    ASSERT_EQ(app->blocker().ruleLists->size(), 1u);
    EXPECT_EQ(page.contentRuleLists, app->blocker().ruleLists.get());
    // The waiting page keeps only its latest address, so the first one is replaced and never
    // reaches the engine.
    EXPECT_EQ(page.loads, std::vector<std::string>{"https://example.com/second"});
    // Records how many lists the page had when the load began. The comparison of lists above would
    // also pass if they were added after the load; this one wouldn't.
    EXPECT_EQ(page.ruleListsAtLoads, std::vector<std::size_t>{1u});
    // The allowed site's page stays without lists even after the compile is done.
    EXPECT_TRUE(allowedPage.contentRuleLists.empty());

    // Found by lookup at the next launch: pages load at once, with the lists.
    Launch next;
    BrowserApplication::Options nextOptions;
    // The launch is new but the store is the same one, so the list compiled above is there to be
    // found.
    nextOptions.blocker = startUpBlocker(next, store);
    auto later = next.start(std::move(nextOptions));
    auto laterWindow = later->makeInitialWindows().front();
    next.env.settle();
    ASSERT_TRUE(later->ready.get());
    EXPECT_EQ(later->blocker().ruleLists->size(), 1u);
    // Still the one entry from the first launch. Compiles are held in this store, so a second one
    // would add an entry and the rule list above couldn't be ready yet.
    EXPECT_EQ(store.held.size(), 1u);
    auto laterTab =
        laterWindow->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(laterTab && laterTab->existingWebView());
    EXPECT_EQ(static_cast<test::FakeWebPage&>(*laterTab->existingWebView()).ruleListsAtLoads,
              std::vector<std::size_t>{1u});
}

// What waits for the lookups runs once the store has answered them, before any compile: a start
// with an address builds its window after them, so that the page loads at once when its lists
// were found, and a first start goes on while it compiles.
TEST(StartUp, WhatWaitsForTheBlockersLookUpsRunsOnceTheyAnswerAndBeforeAnyCompile) {
    for (bool compiledBefore : {true, false}) {
        Launch launch;
        test::FakeContentRuleStore store;
        store.holdsLookUps = true;
        store.holdsCompiles = true;
        const std::vector<std::string> domains{"ads.example.com"};
        if (compiledBefore) {
            // The identifier is computed from the domains, so they must match the blocker's
            // built-in list for the lookup to find this stored list.
            auto identifier = contentRuleListIdentifier(domains);
            store.stored[identifier] = std::make_shared<test::FakeRuleList>(identifier, 1);
        }
        BrowserApplication::Options options;
        options.blocker = startUpBlocker(launch, store);
        std::function<void()> firstFrameDrawn;
        options.afterFirstFrame = [&](std::function<void()> next) { firstFrameDrawn = std::move(next); };
        auto app = launch.start(std::move(options));
        launch.env.settle();
        int lookedUp = 0;
        app->whenContentRulesLookedUp([&] { ++lookedUp; });
        launch.env.settle();
        // The queues have run and the callback still hasn't, so it waits for the store's answer
        // and not merely for a turn on a queue.
        EXPECT_EQ(lookedUp, 0) << compiledBefore;
        ASSERT_EQ(store.heldLookUps.size(), 1u) << compiledBefore;

        store.answerHeldLookUp(0);
        launch.env.settle();
        EXPECT_EQ(lookedUp, 1) << compiledBefore;
        // When the list was found nothing is pending. When it wasn't, the rules are still pending
        // although the callback has already run, so the callback means looked up, not compiled.
        EXPECT_EQ(app->contentRulesPending(), !compiledBefore) << compiledBefore;
        EXPECT_TRUE(store.held.empty()) << "compiles before the window has drawn";
        // The wait for the first frame is asked for only when there is something to compile.
        EXPECT_EQ(static_cast<bool>(firstFrameDrawn), !compiledBefore) << compiledBefore;
        // Afterwards it runs at once.
        app->whenContentRulesLookedUp([&] { ++lookedUp; });
        // No queue is drained in between, so the second callback must have run inside the call
        // itself.
        EXPECT_EQ(lookedUp, 2) << compiledBefore;
    }
}

TEST(StartUp, TheBlockerLooksItsListsUpOnlyOnceTheTermsAreAccepted) {
    // Accepted at an earlier launch, the terms let the lookups run while the session is read;
    // terms still to accept keep the blocker waiting like everything else. Either way the store
    // is asked once for the one list.
    for (bool acceptedBefore : {true, false}) {
        Launch launch;
        test::FakeContentRuleStore store;
        LegalAcceptance terms(acceptedBefore);
        BrowserApplication::Options options;
        options.terms = &terms;
        options.readsSessionInBackground = true;
        options.blocker = startUpBlocker(launch, store);
        auto app = launch.start(std::move(options));
        launch.env.settle();
        // Terms accepted earlier give one lookup by now; open terms give none, even though the
        // queues have been run.
        EXPECT_EQ(store.lookUps.size(), acceptedBefore ? 1u : 0u) << acceptedBefore;
        EXPECT_EQ(app->ready.get(), acceptedBefore);
        if (!acceptedBefore) terms.accept();
        launch.env.settle();
        EXPECT_TRUE(app->ready.get()) << acceptedBefore;
        // For terms accepted earlier this is the second check, and the count must still be 1:
        // finishing the start doesn't repeat the early lookup.
        EXPECT_EQ(store.lookUps.size(), 1u) << acceptedBefore;
    }
}
