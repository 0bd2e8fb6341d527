/*
 * Holds the rules that turn a raw power reading into a PowerState and decide from it whether power
 * saver is in force. powerStateOf normalizes the device; the two rules then take its result and
 * share one charge test.
 */
#include "core/monitor/PowerRules.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

// A threshold of 0 or less disables the test, and an unknown percentage never passes. With a
// threshold of 20, a charge of 20 passes and 21 doesn't.
bool chargeAtOrBelow(const PowerState& power, std::int64_t threshold) {
    return !power.charging && power.batteryPercent && threshold > 0 && *power.batteryPercent <= threshold;
}

}  // namespace

PowerState powerStateOf(const std::optional<PowerDevice>& device, bool powerSaverProfile) {
    PowerState state;
    state.systemLowPower = powerSaverProfile;
    // The desktop's mode is already stored, so it is reported even without a battery.
    if (!device || device->type != powerDeviceBattery || !device->isPresent) return state;
    state.hasInternalBattery = true;
    state.charging = !device->onBattery;
    // Bounding the double before the cast keeps a huge value from overflowing it. 79.9 becomes 79,
    // and 100.7 becomes 100.
    if (device->energyFull != 0 && std::isfinite(device->percentage))
        state.batteryPercent = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::clamp(device->percentage, -1.0, 101.0)), 0, 100);
    return state;
}

bool saverRule(const PowerState& power, const BrowserPreferences& preferences) {
    return power.hasInternalBattery && !preferences.effectiveGameMode() &&
           (preferences.effectivePowerSaver() || power.systemLowPower ||
            chargeAtOrBelow(power, preferences.effectivePowerSaverThreshold()));
}

bool batterySaverTriggered(const PowerState& power, std::int64_t threshold) {
    return power.hasInternalBattery && (power.systemLowPower || chargeAtOrBelow(power, threshold));
}

}  // namespace mirl
