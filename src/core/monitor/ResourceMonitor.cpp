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

void ResourceMonitor::refreshPowerState() {
    const auto& preferences = preferences_();
    std::int64_t threshold = preferences.powerSaverThreshold.value_or(0);
    bool lowCharge =
        !charging.get() && batteryPercent.get() && threshold > 0 && *batteryPercent.get() <= threshold;
    saverEnabled = hasInternalBattery.get() && !preferences.gameMode.value_or(false) &&
                   (preferences.powerSaver.value_or(false) || systemLowPower.get() || lowCharge);
}

}  // namespace mirl
