#include "core/monitor/ResourceMonitor.h"

#include <cerrno>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

namespace {

const std::string unreadableRecordsText = "The browsing-time records couldn’t be read";
const std::string keptRecordsText =
    "The browsing-time records couldn’t be read or copied aside, so they were left unchanged and won’t be "
    "saved: ";

}  // namespace

ResourceMonitor::ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences)
    : preferences_(std::move(preferences)) {
    std::string bytes;
    try {
        bytes = readFile(recordsFile);
    } catch (const FileError& e) {
        if (e.code() == ENOENT) return;  // no records yet
        // Unreadable for now (permissions, I/O): keep it and don't write over it.
        recordsWritable_ = false;
        loadProblem_ = keptRecordsText + e.what();
        return;
    }
    try {
        auto loaded = decodeDocument<std::vector<BrowsingTimeRecord>>(bytes);
        if (loaded.size() > browsingTimeRecordLimit)
            loaded.erase(loaded.begin(), loaded.end() - static_cast<std::ptrdiff_t>(browsingTimeRecordLimit));
        records = std::move(loaded);
    } catch (const std::exception& e) {
        // Recording starts afresh, but the damaged records are kept: the next save replaces the file.
        try {
            auto kept = setAside(recordsFile, "browsing-time-unreadable-", ".json");
            loadProblem_ = unreadableRecordsText + ". A backup was retained: " +
                           kept.filename().string() + ". " + e.what();
        } catch (const FileError& copyError) {
            recordsWritable_ = false;
            loadProblem_ = keptRecordsText + copyError.what();
        }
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
