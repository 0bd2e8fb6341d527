#include "core/monitor/ResourceMonitor.h"

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

ResourceMonitor::ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences)
    : preferences_(std::move(preferences)) {
    try {
        records = decodeDocument<std::vector<BrowsingTimeRecord>>(readFile(recordsFile));
    } catch (const std::exception&) {
        // No records yet, or a file that cannot be read: recording starts afresh.
    }
}

namespace {

bool chargeAtOrBelow(const ResourceMonitor& monitor, std::int64_t threshold) {
    const auto& percent = monitor.batteryPercent.get();
    return !monitor.charging.get() && percent && threshold > 0 && *percent <= threshold;
}

}  // namespace

void ResourceMonitor::refreshPowerState() {
    const auto& preferences = preferences_();
    bool lowCharge = chargeAtOrBelow(*this, preferences.effectivePowerSaverThreshold());
    saverEnabled = hasInternalBattery.get() && !preferences.effectiveGameMode() &&
                   (preferences.effectivePowerSaver() || systemLowPower.get() || lowCharge);
}

bool ResourceMonitor::batterySaverTriggered() const {
    return hasInternalBattery.get() &&
           (systemLowPower.get() || chargeAtOrBelow(*this, preferences_().effectivePowerSaverThreshold()));
}

}  // namespace mirl
