/*
 * Checks how the application object makes profile runtimes and shared services, and how changes to
 * profiles and preferences reach them. Most tests start one application with the profiles personal
 * and school, act through its calls, and then read the stored state or savePending. Delayed work
 * such as loading extensions and saving waits on the test environment's main queue, so a test
 * decides when it happens by draining or advancing that queue. Tests that need options or files in
 * place before start-up build their own Launch instead of using the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SessionFixtures.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/SideChatAccess.h"
#include "core/base/Json.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionManager.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/privacy/ContentBlocker.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sites/PopularSites.h"
#include "core/start/StartTimerService.h"
#include "core/sync/ICloudSync.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/WebNotifications.h"
#include "core/weather/WeatherService.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeDownloads.h"
#include "support/FakeWebPage.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// The order of the members matters: app is started from launch, so launch has to come first, and
// since members are destroyed in reverse, the application goes before the environment it runs in.
// A test may also reset app early and still use env.
struct Model : ::testing::Test {
    Launch launch;
    std::unique_ptr<BrowserApplication> app = launch.start();
    test::TestEnvironment& env = launch.env;

    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const auto& p : app->profiles.get()) names.push_back(p.name);
        return names;
    }
    // Gives the first match in stored order, and a default Uuid rather than a failure when no
    // profile has the name, so callers should pass a name that exists.
    Uuid idOf(const std::string& name) {
        for (const auto& p : app->profiles.get())
            if (p.name == name) return p.id;
        return Uuid();
    }
    // The list receives a copy of secret, so the id returned here is also the id of the stored
    // profile.
    Uuid addPrivateProfile() {
        Profile secret;
        secret.name = "secret";
        secret.privateMode = true;
        app->profiles.modify([&](auto& all) { all.push_back(secret); });
        return secret.id;
    }
};

}  // namespace

TEST_F(Model, ARuntimeIsMadeOnceAndLoadsItsExtensionsAfterTheCallerHasIt) {
    auto id = idOf("personal");
    auto* runtime = app->runtime(id);
    ASSERT_TRUE(runtime);
    // While this is set the load is still queued: the caller holds the runtime before the
    // extensions are restored, and draining the queue clears it.
    EXPECT_TRUE(runtime->extensionRestoration);
    EXPECT_EQ(app->runtime(id), runtime);
    EXPECT_FALSE(runtime->extensions().isDisposed());
    env.mainQueue.runUntilIdle();
    EXPECT_FALSE(runtime->extensionRestoration);
    EXPECT_EQ(app->runtime(id), runtime);
    EXPECT_FALSE(runtime->extensionRestoration);  // only the first lookup loads them
}

TEST_F(Model, APrivateProfileKeepsNothingOnDisk) {
    auto id = addPrivateProfile();
    EXPECT_FALSE(app->runtime(id)->dataStore()->isPersistent());
    // The regular profile is the control: it shows that persistence follows privateMode and is not
    // simply off for every store in a test run.
    EXPECT_TRUE(app->runtime(idOf("personal"))->dataStore()->isPersistent());
}

TEST_F(Model, AnUnknownProfileHasNoRuntime) { EXPECT_EQ(app->runtime(Uuid::make()), nullptr); }

// Each case starts again from a, b, c and checks both the order and whether a save was asked for.
// Moving a after c takes it out and puts it behind c, giving b, c, a. Moving a before b, next to
// itself or beside an unknown id leaves the order as it was, and then no save may be pending.
TEST_F(Model, ProfilesMoveBeforeOrAfterAnother) {
    struct Case {
        const char* moved;
        const char* reference;
        bool after;
        std::vector<std::string> expected;
        bool saves;
    };
    const Case cases[] = {
        {"a", "c", true, {"b", "c", "a"}, true},     {"c", "a", false, {"c", "a", "b"}, true},
        {"a", "b", false, {"a", "b", "c"}, false},   {"a", "a", true, {"a", "b", "c"}, false},
        {"a", "none", true, {"a", "b", "c"}, false},
    };
    for (const auto& c : cases) {
        std::vector<Profile> three(3);
        three[0].name = "a";
        three[1].name = "b";
        three[2].name = "c";
        app->profiles = three;
        // Whatever asked for a save earlier, such as the move in the previous case, has to run out
        // first, or the cases that expect false would see it.
        env.mainQueue.advance(1s);  // no save pending
        // The table holds only names, so none is turned into a fresh id that no profile has.
        app->moveProfile(idOf(c.moved), std::string(c.reference) == "none" ? Uuid::make() : idOf(c.reference),
                         c.after);
        EXPECT_EQ(order(), c.expected) << c.moved << " " << c.reference;
        EXPECT_EQ(app->savePending(), c.saves) << c.moved << " " << c.reference;
    }
}

// Sixteen pins are stored, at indexes 0 to 15. Index 14 is the fifteenth and keeps an unset
// presentation; index 15 is the sixteenth and becomes a row. The tabs and the selected tab set by
// the change are dropped from the stored profile. An update for an unknown id changes no name and
// adds no profile.
TEST_F(Model, UpdatesKeepFifteenGridPinsAndLeaveTheTabsToTheWindows) {
    auto id = idOf("personal");
    app->updateProfile(id, [](Profile& p) {
        p.pinShortcuts = std::vector<SavedTab>(16);
        p.tabs = std::vector<SavedTab>(2);
        p.selectedTab = p.tabs[0].id;
    });
    const auto& stored = *app->profile(id);
    EXPECT_FALSE((*stored.pinShortcuts)[14].pinPresentation);
    EXPECT_EQ((*stored.pinShortcuts)[15].pinPresentation, "row");
    EXPECT_TRUE(stored.tabs.empty());
    EXPECT_FALSE(stored.selectedTab);
    EXPECT_TRUE(app->savePending());
    app->updateProfile(Uuid::make(), [](Profile& p) { p.name = "nobody"; });
    EXPECT_EQ(order(), (std::vector<std::string>{"personal", "school"}));
}

TEST_F(Model, OnlyPrivateProfilesAreDiscardedWhenTheirLastWindowCloses) {
    // Lets saves from the start-up finish, so that the savePending check below speaks only of the
    // removal that is refused.
    env.mainQueue.advance(1s);
    app->removePrivateProfile(idOf("personal"));
    EXPECT_EQ(app->profiles->size(), 2u);
    EXPECT_FALSE(app->savePending());

    auto secret = addPrivateProfile();
    // The runtime, the private mark and the timer record are put in place so that the removal has
    // something to clear in each of them. Anything left behind would outlive the profile it
    // belongs to.
    app->runtime(secret);
    app->startTimers().privateProfiles.insert(secret);
    app->startTimers().records.modify([&](auto& all) { all[secret] = StartTimerRecord{}; });
    app->removePrivateProfile(secret);
    EXPECT_FALSE(app->profile(secret));
    EXPECT_EQ(app->runtimes().count(secret), 0u);
    EXPECT_EQ(app->startTimers().records->count(secret), 0u);
    EXPECT_EQ(app->startTimers().privateProfiles.count(secret), 0u);
    EXPECT_TRUE(app->savePending());
}

// A tab making its page makes the monitor when there is none yet, and the page gets its
// activity at once: in power saver a page no window shows is suspended.
TEST(ResourceMonitorMaking, APageMadeBeforeTheMonitorMakesItAndGetsItsActivity) {
    // Declared before launch and app, so it is destroyed after the application that gets its
    // address through the options.
    struct Battery final : PowerSource {
        PowerState state() const override { return {true, 80, false, false}; }
    } battery;
    Launch launch;
    BrowserApplication::Options options;
    options.powerSource = &battery;
    auto app = launch.start(std::move(options));
    auto changed = app->preferences();
    changed.powerSaver = true;
    app->setPreferences(changed);
    auto window = app->openWindow(app->profiles.get()[0].id, std::nullopt, false);
    // Neither the preference change nor the window may have made the monitor yet, or the test
    // could not show that the page makes it.
    ASSERT_FALSE(app->resourceMonitor());
    auto tab = window->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, false);
    ASSERT_TRUE(tab);
    tab->webView();
    ASSERT_TRUE(app->resourceMonitor());
    EXPECT_TRUE(app->resourceMonitor()->saverEnabled.get());
    EXPECT_EQ(static_cast<test::FakeWebPage&>(*tab->existingWebView()).policy,
              InactiveSchedulingPolicy::suspend);
    window->windowWillClose();
}

TEST_F(Model, OnlyPowerSettingsReachTheResourceMonitor) {
    auto changed = app->preferences();
    changed.gameMode = true;
    app->setPreferences(changed);  // no monitor yet: nothing is made
    EXPECT_FALSE(app->resourceMonitor());

    auto& monitor = app->makeResourceMonitor();
    monitor.hasInternalBattery = true;
    // Every refresh ends in the activity pass; power saver is stored only when it changes.
    int refreshes = 0;
    // The capture copies the present callback before the assignment replaces it, so the real pass
    // still runs after the count. Reading monitor.activityPolicies inside the body instead would
    // make the wrapper call itself without end.
    monitor.activityPolicies = [&refreshes, pass = monitor.activityPolicies] {
        ++refreshes;
        if (pass) pass();
    };

    changed = app->preferences();
    changed.sidebarWidth = 300;
    app->setPreferences(changed);
    EXPECT_EQ(refreshes, 0);

    // Two power settings change in one call and give one refresh, not two. The saver stays off, as
    // powerSaver itself has not been switched on yet.
    changed.gameMode = false;
    changed.powerSaverThreshold = 20;
    app->setPreferences(changed);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(monitor.saverEnabled.get());

    changed.powerSaver = true;
    app->setPreferences(changed);
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(monitor.saverEnabled.get());
}

// The addresses from two calls are compared, so a getter that built a new object each time would
// fail. The first check ties the single account to the primary one of the account set: both ways
// lead to one object.
TEST_F(Model, ServicesMadeOnFirstUseStayTheSame) {
    EXPECT_EQ(&app->chatGPTAccounts().primary, &app->chatGPTAccount());
    EXPECT_EQ(app->chatGPTAccount().connectionID, "primary");
    EXPECT_TRUE(app->chatGPTAccount().persistCredentials);
    EXPECT_EQ(&app->claudeAccount(), &app->claudeAccount());
    EXPECT_EQ(&app->chatArchive(), &app->chatArchive());
    EXPECT_EQ(&app->sideChatAccess(), &app->sideChatAccess());
    EXPECT_EQ(&app->cloudSync(), &app->cloudSync());
    EXPECT_EQ(&app->weatherLocation(), &app->weatherLocation());
    EXPECT_EQ(&app->notifications(), &app->notifications());
}

TEST(ModelServices, AnAccountHandedInIsUsedInsteadOfMakingOne) {
    Launch launch;
    BrowserApplication::Options options;
    options.chatGPTAccount = std::make_unique<ChatGPTAccount>(
        false, launch.env.defaults, "handed in", ChatGPTAccountServices{launch.env.mainQueue, launch.env.clock});
    // The plain pointer has to be taken before the options are moved, since the move hands the
    // account over and leaves the unique_ptr here empty.
    auto* given = options.chatGPTAccount.get();
    auto app = launch.start(std::move(options));
    EXPECT_EQ(&app->chatGPTAccount(), given);
    EXPECT_EQ(&app->chatGPTAccounts().primary, given);
}

// Of three records on disk only that of profile 1 stays: profile 3 is private and 9 belongs to no
// profile. Profile 2 is regular but has no record, and none is made for it.
TEST(ModelServices, TheTimersKeepOnlyTheRegularProfilesRecords) {
    Launch launch;
    std::string secret = profile(id(3), "secret");
    // Makes the third profile private by editing its JSON. 19 is the length of the replaced text:
    // 13 for the quoted key, 1 for the colon and 5 for false. If the fixture wrote it with a
    // space, find would miss and replace would throw.
    secret.replace(secret.find("\"privateMode\":false"), 19, "\"privateMode\":true");
    launch.writeSession(snapshot(2, profile(id(1), "a") + "," + profile(id(2), "b") + "," + secret, id(1)));
    std::string record =
        R"({"countdown":{"duration":1500,"remaining":1500,"finished":false},"stopwatch":{"accumulated":0}})";
    // Written before the application starts, so the file is there whenever the timers load. Its
    // form is a flat array in which each id is followed by its record.
    writeFileAtomically(launch.env.dataDirectory() / "start-timers.json",
                        "[\"" + id(1) + "\"," + record + ",\"" + id(3) + "\"," + record + ",\"" + id(9) +
                            "\"," + record + "]",
                        0600);
    auto app = launch.start();
    const auto& records = app->startTimers().records.get();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, uuid(1));
    EXPECT_EQ(encodeDocument(records.begin()->second), record);
    // Saving writes back only what was kept, so the dropped records leave the disk too. The
    // pending write has to settle before the file is read.
    app->startTimers().save();
    launch.env.settle();
    EXPECT_EQ(readFile(launch.env.dataDirectory() / "start-timers.json"),
              "[\"" + id(1) + "\"," + record + "]");
}

TEST_F(Model, TheDownloadRetentionFollowsThePreferenceAndOutlivesTheApplication) {
    // This copy is called again after each change, so it must look the preference up anew instead
    // of holding a number. Once the application is gone it answers 7 again, which means a copy
    // that lives longer must not depend on the application.
    auto retention = app->downloads().cacheRetentionDays;
    EXPECT_EQ(retention(), 7);
    auto changed = app->preferences();
    changed.downloadCacheDays = 30;
    app->setPreferences(changed);
    EXPECT_EQ(retention(), 30);
    // A new retention prunes at once: a transfer no download needs goes.
    const auto orphan = launch.env.dataDirectory() / "Transfers" / "orphan";
    std::ofstream(orphan) << "x";
    changed.downloadCacheDays = 2;
    app->setPreferences(changed);
    EXPECT_FALSE(std::filesystem::exists(orphan));
    app.reset();
    EXPECT_EQ(retention(), 7);
}

// One write each to the blocker, downloads, weather, sites and tab previews must give one
// announcement each, five in total. The writes to cloud sync and side chat access must leave the
// count there.
TEST_F(Model, FiveServicesAnnounceTheirChangesThroughTheApplication) {
    int announced = 0;
    app->objectWillChange.connect([&] { ++announced; });
    app->blocker().updating = true;
    test::addDownload(app->downloads(), Uuid::make());
    app->weather().loading = true;
    app->sites().entries = std::vector<PopularSite>{};
    app->tabPreviews().entries = std::map<Uuid, TabPreviewCache::Entry>{};
    EXPECT_EQ(announced, 5);
    app->cloudSync().enabled = false;
    app->sideChatAccess().authenticating = false;
    EXPECT_EQ(announced, 5);
}

TEST_F(Model, TheWeatherCacheLivesInTheCachesFolder) {
    EXPECT_EQ(app->weather().cacheFile(), env.home / "cache" / "app.quorvel.mirl" / "weather-v1.json");
    EXPECT_FALSE(std::filesystem::exists(env.home / "cache" / "app.quorvel.mirl"));
}

TEST_F(Model, SwitchingAIFeaturesOffDisablesOnlyAnAIAlternateSearch) {
    struct Case {
        SearchRedirect::Provider provider;
        bool enabledAfter;
    };
    const Case cases[] = {{SearchRedirect::Provider::duckduckgo, true},
                          {SearchRedirect::Provider::chatgpt, false},
                          {SearchRedirect::Provider::automatic, false}};
    for (const auto& c : cases) {
        auto changed = app->preferences();
        // A new redirect each round starts enabled, as the duckduckgo case shows. Without it the
        // false left by the chatgpt round would let the automatic case pass by itself.
        changed.alternateSearch = SearchRedirect{};
        changed.alternateSearch->provider = c.provider;
        app->setPreferences(changed);
        app->setAIFeaturesEnabled(false);
        EXPECT_EQ(app->preferences().aiFeaturesEnabled, false);
        EXPECT_EQ(app->preferences().alternateSearch->enabled, c.enabledAfter);
        EXPECT_EQ(app->preferences().alternateSearch->provider, c.provider);
        EXPECT_TRUE(app->savePending());
        app->setAIFeaturesEnabled(true);
        EXPECT_EQ(app->preferences().aiFeaturesEnabled, true);
        EXPECT_EQ(app->preferences().alternateSearch->enabled, c.enabledAfter);  // not switched back on
    }
}

TEST_F(Model, RequiringThePasswordLocksTheSideChatEitherWay) {
    for (bool required : {false, true}) {
        int locks = 0;
        // Unlocking comes before the handler is connected, so this write is not counted and locks
        // shows only what the call below does.
        app->sideChatAccess().unlocked = true;
        auto connection = app->sideChatAccess().unlocked.changed().connect([&] { ++locks; });
        app->setRequireSideChatPassword(required);
        EXPECT_EQ(app->preferences().requireSideChatPassword, required);
        EXPECT_FALSE(app->sideChatAccess().unlocked.get());
        EXPECT_EQ(locks, 1);
        // The handler refers to this round's locks, so it has to go before the round ends and that
        // variable with it.
        connection.disconnect();
    }
}
