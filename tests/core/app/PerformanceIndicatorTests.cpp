/*
 * Checks the performance indicator in two layers. The first tests feed hand-filled facts to the
 * pure state function, or drive the pop-over's presentation object, with no application running.
 * The later ones start an application with a window and a resource monitor, change preferences or
 * monitor readings, and look at what the monitor, the derived state and the saved session make of
 * them. Time and background work move only when a test advances or runs the queues, so the order
 * of those calls matters.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/monitor/PerformanceIndicatorState.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/windows/BrowserWindowState.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

using Visibility = PerformanceIndicatorVisibility;
constexpr auto primary = IndicatorInk::primary;
constexpr auto secondary = IndicatorInk::secondary;
// The wording expected wherever the switch is neither held off by game mode nor already forced on.
constexpr const char* ordinaryDetail = "reduces background activity and sleeps eligible idle tabs sooner.";

}  // namespace

// The button is active when game mode or the saver is on. Visibility then decides whether it is
// shown: “always” shows it even when inactive, “never” hides it even when active, and whenActive
// follows the activity. An absent game mode counts as off, so {nullopt, true, never} gives the
// saver's icon and text, active but not shown.
TEST(PerformanceIndicatorState, ShownIconTextAndColourFollowTheModesAndTheVisibility) {
    struct Case {
        std::optional<bool> gameMode;
        bool saverEnabled;
        std::optional<Visibility> visibility;
        bool active, shown;
        MirlIcon icon;
        const char* modeText;
        IndicatorInk ink;
        const char* tooltip;
    };
    const auto game = MirlIcon::gameMode;
    const auto saver = MirlIcon::powerSaver;
    const Case cases[] = {
        // No stored visibility behaves as whenActive.
        {std::nullopt, false, std::nullopt, false, false, game, "standard", secondary, "performance controls · standard"},
        {true, false, std::nullopt, true, true, game, "game mode on", primary, "game mode on"},
        {false, true, std::nullopt, true, true, saver, "power saver on", primary, "power saver on"},
        {false, false, Visibility::whenActive, false, false, game, "standard", secondary,
         "performance controls · standard"},
        // Game mode wins over the power saver.
        {true, true, Visibility::whenActive, true, true, game, "game mode on", primary, "game mode on"},
        {std::nullopt, false, Visibility::always, false, true, game, "standard", secondary,
         "performance controls · standard"},
        {true, false, Visibility::never, true, false, game, "game mode on", primary, "game mode on"},
        {std::nullopt, true, Visibility::never, true, false, saver, "power saver on", primary, "power saver on"},
    };
    for (const auto& c : cases) {
        PerformanceFacts facts;
        facts.gameMode = c.gameMode;
        facts.saverEnabled = c.saverEnabled;
        facts.visibility = c.visibility;
        auto state = performanceIndicatorState(facts);
        // Several rows share a mode text, so the visibility is added to tell them apart in a
        // failure. It is tested first because an absent optional must not be dereferenced.
        SCOPED_TRACE(std::string(c.modeText) + (c.visibility ? std::string(" ") + toString(*c.visibility) : ""));
        EXPECT_EQ(state.isActive, c.active);
        EXPECT_EQ(state.isShown, c.shown);
        EXPECT_EQ(state.icon, c.icon);
        EXPECT_EQ(state.modeText, c.modeText);
        EXPECT_EQ(state.ink, c.ink);
        EXPECT_EQ(state.tooltip, c.tooltip);
        EXPECT_EQ(state.accessibilityValue, c.modeText);
    }
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(PerformanceIndicatorState::accessibilityLabel, "performance controls");
}

// The switch can be set only while game mode is off and nothing has triggered the saver, whether
// or not the saver is on. When both the threshold trigger and the system's low-power mode are
// true, the detail names the power saver profile. The “resumes afterward” sentence needs a stored
// choice of true; a stored false or an absent choice gets the shorter text.
TEST(PerformanceIndicatorState, ThePowerSaverSwitchAndItsDetail) {
    struct Case {
        std::optional<bool> gameMode, powerSaver;
        bool battery, saverEnabled, triggered, lowPower;
        bool showsPowerSaver, on, enabled;
        const char* detail;
    };
    const Case cases[] = {
        // Game mode holds the power saver off, and says whether the user's choice comes back.
        {true, true, true, false, false, false, true, false, false,
         "off while game mode is on. your power saver choice resumes afterward."},
        {true, false, true, false, false, false, true, false, false, "off while game mode is on."},
        {true, std::nullopt, true, false, true, true, true, false, false, "off while game mode is on."},
        // Forced on by the battery threshold, or by the system's power-saving mode.
        {false, std::nullopt, true, true, true, false, true, true, false, "on automatically at your battery threshold."},
        {std::nullopt, false, true, true, true, true, true, true, false,
         "on automatically with the power saver profile."},
        // The user's own switch.
        {false, true, true, true, false, false, true, true, true, ordinaryDetail},
        {std::nullopt, std::nullopt, true, false, false, false, true, false, true, ordinaryDetail},
        // Triggered but not (yet) in force: the switch cannot be set, the detail stays ordinary.
        {false, false, true, false, true, false, true, false, false, ordinaryDetail},
        // Without an internal battery there is no power-saver part at all.
        {false, true, false, false, false, false, false, false, true, ordinaryDetail},
    };
    for (const auto& c : cases) {
        PerformanceFacts facts;
        facts.gameMode = c.gameMode;
        facts.powerSaver = c.powerSaver;
        facts.hasInternalBattery = c.battery;
        facts.saverEnabled = c.saverEnabled;
        facts.batterySaverTriggered = c.triggered;
        facts.systemLowPower = c.lowPower;
        // Held fixed, so that the rows differ only in their power facts.
        facts.visibility = Visibility::always;
        auto state = performanceIndicatorState(facts);
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(state.gameModeOn, c.gameMode.value_or(false));
        EXPECT_EQ(state.showsPowerSaver, c.showsPowerSaver);
        EXPECT_EQ(state.powerSaverOn, c.on);
        EXPECT_EQ(state.powerSaverEnabled, c.enabled);
        EXPECT_EQ(state.powerSaverDetail, c.detail);
    }
}

// follow() is told whether the button is shown, and toggle() and dismiss() stand for the user.
// Losing the button closes the pop-over for good: getting it back does not restore the earlier
// open state, so another toggle is needed.
TEST(PerformanceIndicatorState, ThePopOverClosesWhenTheButtonStopsBeingShownAndNeverOpensByItself) {
    PerformanceIndicatorPresentation presentation;
    presentation.follow(false);
    EXPECT_FALSE(presentation.presented());
    presentation.follow(true);
    presentation.toggle();
    EXPECT_TRUE(presentation.presented());
    // Being told “shown” twice in a row is no change and must leave an open pop-over alone.
    presentation.follow(true);
    EXPECT_TRUE(presentation.presented());
    presentation.follow(false);
    EXPECT_FALSE(presentation.presented());
    // Shown again: it stays closed.
    presentation.follow(true);
    EXPECT_FALSE(presentation.presented());
    presentation.toggle();
    presentation.toggle();
    EXPECT_FALSE(presentation.presented());
    presentation.toggle();
    presentation.dismiss();
    EXPECT_FALSE(presentation.presented());

    // The first rendering only records: a pop-over open before it stays open.
    PerformanceIndicatorPresentation opened;
    opened.toggle();
    opened.follow(false);
    EXPECT_TRUE(opened.presented());
}

namespace {

// Declaration order matters: the application is started from `launch` and the window is opened by
// the application. Destruction runs in reverse, so the window reference goes first and the launch
// environment last. GoogleTest builds a new fixture for each test, so nothing carries over.
struct IndicatorModel : ::testing::Test {
    Launch launch;
    std::unique_ptr<BrowserApplication> app = launch.start();
    test::TestEnvironment& env = launch.env;
    std::shared_ptr<BrowserWindowState> window = app->openWindow(app->profiles.get()[0].id, std::nullopt, false);

    // The order follows the path of a save: 300 ms lets the debounce run out, the background queue
    // then does the writing, and the main queue finally handles what the write reports back. Only
    // after the last step is savePending() expected to be false.
    void finishSaves() {
        env.mainQueue.advance(300ms);
        env.background.runAll();
        env.mainQueue.runUntilIdle();
    }
    // Reads the facts afresh on each call, so it reflects the preferences and monitor at that
    // moment. It dereferences the application's monitor, so a test creates one with
    // makeResourceMonitor() before calling it.
    PerformanceIndicatorState shown() { return performanceIndicatorState(PerformanceFacts::read(app->preferences(), *app->resourceMonitor())); }
};

}  // namespace

TEST_F(IndicatorModel, ASwitchStoresAPresentValueRefreshesTheMonitorAndSavesOnce) {
    auto& monitor = app->makeResourceMonitor();
    monitor.hasInternalBattery = true;
    // Gets earlier saves out of the way, so that the pending save seen later can only come from
    // the switches.
    finishSaves();
    ASSERT_FALSE(app->savePending());
    EXPECT_FALSE(preferenceSwitchValue(app->preferences(), &BrowserPreferences::gameMode));

    setPreferenceSwitch(*window, &BrowserPreferences::powerSaver, true);
    EXPECT_EQ(app->preferences().powerSaver, std::optional<bool>(true));
    // The preferences' reaction ran: the monitor took the switch at once.
    EXPECT_TRUE(monitor.saverEnabled.get());
    EXPECT_EQ(shown().modeText, "power saver on");
    EXPECT_TRUE(app->savePending());

    setPreferenceSwitch(*window, &BrowserPreferences::gameMode, true);
    EXPECT_TRUE(preferenceSwitchValue(app->preferences(), &BrowserPreferences::gameMode));
    // The stored power saver choice is still true here; game mode merely overrides it in the
    // monitor.
    EXPECT_FALSE(monitor.saverEnabled.get());
    auto state = shown();
    EXPECT_EQ(state.tooltip, "game mode on");
    EXPECT_FALSE(state.powerSaverOn);
    EXPECT_FALSE(state.powerSaverEnabled);
    EXPECT_EQ(state.powerSaverDetail, "off while game mode is on. your power saver choice resumes afterward.");

    // Off is stored as a present false, never as absent.
    setPreferenceSwitch(*window, &BrowserPreferences::gameMode, false);
    EXPECT_EQ(app->preferences().gameMode, std::optional<bool>(false));
    // Nobody set the power saver again: it comes back because game mode left the stored choice
    // untouched.
    EXPECT_TRUE(monitor.saverEnabled.get());

    // The three writes wait for one debounced save.
    env.mainQueue.advance(300ms);
    EXPECT_EQ(env.background.pendingCount(), 1u);
    env.background.runAll();
    env.mainQueue.runUntilIdle();
    EXPECT_FALSE(app->savePending());
    auto onDisk = launch.sessionText();
    EXPECT_NE(onDisk.find(R"("gameMode":false)"), std::string::npos) << onDisk;
    EXPECT_NE(onDisk.find(R"("powerSaver":true)"), std::string::npos) << onDisk;
}

// The trigger is a question apart from whether the saver is in force: game mode is on for the
// whole table, yet rows still expect true.
TEST_F(IndicatorModel, TheMonitorTellsWhenThePowerSaverWouldBeOnByItself) {
    auto& monitor = app->makeResourceMonitor();
    // This is a copy, so edits to it reach the application only through setPreferences().
    auto preferences = app->preferences();
    preferences.powerSaverThreshold = 20;
    preferences.gameMode = true;
    app->setPreferences(preferences);
    struct Case {
        bool battery, lowPower, charging;
        std::optional<std::int64_t> percent;
        bool triggered;
    };
    // The threshold of 20 is inclusive: 20 percent triggers and 21 does not. Charging cancels it
    // even at 5 percent, and an unknown charge never counts as low.
    const Case cases[] = {
        {true, true, true, std::nullopt, true},  // the system's power-saving mode, even with game mode on
        {true, false, false, 20, true},          {true, false, false, 21, false},
        {true, false, true, 5, false},           {true, false, false, std::nullopt, false},
        {false, true, false, 5, false},  // no battery: never
    };
    for (const auto& c : cases) {
        monitor.hasInternalBattery = c.battery;
        monitor.systemLowPower = c.lowPower;
        monitor.charging = c.charging;
        monitor.batteryPercent = c.percent;
        EXPECT_EQ(monitor.batterySaverTriggered(), c.triggered)
            << c.battery << c.lowPower << c.charging << c.percent.value_or(-1);
    }
    // Without a threshold a low charge alone never triggers it.
    preferences.powerSaverThreshold = 0;
    // Zero means no threshold, so even 1 percent on battery leaves the saver untriggered.
    app->setPreferences(preferences);
    monitor.hasInternalBattery = true;
    monitor.systemLowPower = false;
    monitor.batteryPercent = 1;
    EXPECT_FALSE(monitor.batterySaverTriggered());
}

// The application becoming active or inactive, or a window taking or losing the focus, being
// minimized or closing, has the monitor read the power again on the next turn, and the saver
// follows what it reads.
TEST_F(IndicatorModel, TheFocusMovingRefreshesTheMonitor) {
    auto& monitor = app->makeResourceMonitor();
    monitor.hasInternalBattery = true;
    // Null windows and the kind `other` are enough here, because the refresh must not depend on
    // which window the event is about.
    const std::function<void()> moves[] = {
        [&] { env.desktop.applicationDidBecomeActive.emit(); },
        [&] { env.desktop.applicationDidResignActive.emit(); },
        [&] { env.desktop.windowDidBecomeKey.emit(nullptr, Desktop::WindowKind::other); },
        [&] { env.desktop.windowDidResignKey.emit(nullptr); },
        [&] { env.desktop.windowDidMiniaturize.emit(nullptr); },
        [&] { env.desktop.windowWillClose.emit(nullptr); },
    };
    // Flips on each pass, giving true, false, true and so on, so that every event has a change to
    // pick up. With a constant value, the passes after the first would succeed even if their event
    // did nothing.
    bool lowPower = false;
    for (const auto& move : moves) {
        lowPower = !lowPower;
        // Written past the pass, as the system's mode changing unheard would leave it.
        monitor.systemLowPower = lowPower;
        // Proves the monitor has not yet noticed the new value; otherwise the check after the
        // event would say nothing about the event.
        ASSERT_NE(monitor.saverEnabled.get(), lowPower);
        move();
        env.mainQueue.runUntilIdle();
        EXPECT_EQ(monitor.saverEnabled.get(), lowPower);
    }
}
