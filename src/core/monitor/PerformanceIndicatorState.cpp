/*
 * Derives what the performance indicator shows from the preferences and the monitor's power state.
 * PerformanceFacts::read gathers the inputs once, and performanceIndicatorState turns them into
 * texts, icon and switch states without touching the monitor again. The pop-over's open state is
 * kept apart, because it must survive from one derivation to the next. Switch writes go through
 * the window's preferences and reach the indicator when the facts are next read.
 */
#include "core/monitor/PerformanceIndicatorState.h"

#include "core/model/BrowserPreferences.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/windows/WindowContext.h"

namespace mirl {

PerformanceFacts PerformanceFacts::read(const BrowserPreferences& preferences, const ResourceMonitor& monitor) {
    PerformanceFacts facts;
    facts.gameMode = preferences.gameMode;
    facts.powerSaver = preferences.powerSaver;
    facts.visibility = preferences.performanceIndicatorVisibility;
    facts.saverEnabled = monitor.saverEnabled.get();
    facts.hasInternalBattery = monitor.hasInternalBattery.get();
    facts.systemLowPower = monitor.systemLowPower.get();
    // This one is computed on call from the monitor's power fields and the current threshold,
    // while the three above are published values.
    facts.batterySaverTriggered = monitor.batterySaverTriggered();
    return facts;
}

namespace {

// The order of the tests decides the text. Game mode comes first, and the power-saver profile is
// named ahead of the threshold, so a low charge with the profile on is credited to the profile.
std::string powerSaverDetailText(const PerformanceFacts& facts, bool gameMode) {
    if (gameMode && facts.powerSaver.value_or(false))
        return "off while game mode is on. your power saver choice resumes afterward.";
    if (gameMode) return "off while game mode is on.";
    if (facts.saverEnabled && facts.batterySaverTriggered && facts.systemLowPower)
        return "on automatically with the power saver profile.";
    if (facts.saverEnabled && facts.batterySaverTriggered) return "on automatically at your battery threshold.";
    return "reduces background activity and sleeps eligible idle tabs sooner.";
}

}  // namespace

PerformanceIndicatorState performanceIndicatorState(const PerformanceFacts& facts) {
    PerformanceIndicatorState state;
    const bool gameMode = facts.gameMode.value_or(false);
    state.isActive = gameMode || facts.saverEnabled;
    // An unset visibility behaves as whenActive, so the indicator is hidden in standard mode until
    // the user chooses otherwise.
    switch (facts.visibility.value_or(PerformanceIndicatorVisibility::whenActive)) {
    case PerformanceIndicatorVisibility::whenActive: state.isShown = state.isActive; break;
    case PerformanceIndicatorVisibility::always: state.isShown = true; break;
    case PerformanceIndicatorVisibility::never: state.isShown = false; break;
    }
    // Game mode takes precedence when both facts are true.
    if (gameMode) {
        state.icon = MirlIcon::gameMode;
        state.modeText = "game mode on";
        state.ink = IndicatorInk::primary;
    } else if (facts.saverEnabled) {
        state.icon = MirlIcon::powerSaver;
        state.modeText = "power saver on";
        state.ink = IndicatorInk::primary;
    } else {
        state.icon = MirlIcon::gameMode;
        state.modeText = "standard";
        state.ink = IndicatorInk::secondary;
    }
    state.tooltip = state.isActive ? state.modeText : "performance controls · standard";
    state.accessibilityValue = state.modeText;
    state.gameModeOn = gameMode;
    state.showsPowerSaver = facts.hasInternalBattery;
    // Game mode comes from the preferences and saverEnabled from the monitor's last update, so
    // both can be true for a moment; the test keeps the switch off then.
    state.powerSaverOn = !gameMode && facts.saverEnabled;
    // While the saver is triggered by itself, the user's switch can't turn it off, so it is
    // locked. At 15 percent on battery with a threshold of 20, it shows on and disabled.
    state.powerSaverEnabled = !gameMode && !facts.batterySaverTriggered;
    state.powerSaverDetail = powerSaverDetailText(facts, gameMode);
    return state;
}

void PerformanceIndicatorPresentation::follow(bool isShown) {
    // Only a change from shown to hidden closes the pop-over. The first call has no earlier value,
    // and repeated hidden calls change nothing.
    if (shown_ && *shown_ && !isShown) presented_ = false;
    shown_ = isShown;
}

bool preferenceSwitchValue(const BrowserPreferences& preferences, std::optional<bool> BrowserPreferences::*field) {
    return (preferences.*field).value_or(false);
}

void setPreferenceSwitch(WindowContext& store, std::optional<bool> BrowserPreferences::*field, bool on) {
    // Editing a copy keeps the other preferences; the save is scheduled after the new set is in
    // place.
    BrowserPreferences preferences = store.preferences();
    preferences.*field = on;
    store.setPreferences(std::move(preferences));
    store.scheduleSave();
}

}  // namespace mirl
