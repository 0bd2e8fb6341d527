#include "core/monitor/ResourceMonitor.h"

#include "core/base/AtomicFile.h"
#include "core/app/BrowserApplication.h"

namespace mirl {

ResourceMonitor::ResourceMonitor(std::weak_ptr<BrowserApplication*> application)
    : application_(std::move(application)) {
    auto owner = application_.lock();
    if (!owner || !*owner) return;
    try {
        records = decodeDocument<std::vector<BrowsingTimeRecord>>(
            readFile((*owner)->directory() / "browsing-time.json"));
    } catch (const std::exception&) {
        // No records yet, or a file that cannot be read: recording starts afresh.
    }
}

bool ResourceMonitor::hasApplication() const {
    auto owner = application_.lock();
    return owner && *owner;
}

void ResourceMonitor::refreshPowerState() {
    auto owner = application_.lock();
    if (!owner || !*owner) return;
    const auto& preferences = (*owner)->preferences();
    std::int64_t threshold = preferences.powerSaverThreshold.value_or(0);
    bool lowCharge =
        !charging.get() && batteryPercent.get() && threshold > 0 && *batteryPercent.get() <= threshold;
    saverEnabled = hasInternalBattery.get() && !preferences.gameMode.value_or(false) &&
                   (preferences.powerSaver.value_or(false) || systemLowPower.get() || lowCharge);
}

}  // namespace mirl
