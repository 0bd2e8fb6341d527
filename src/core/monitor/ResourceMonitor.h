#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/Published.h"
#include "core/monitor/BrowsingTimeRecord.h"

namespace mirl {

struct BrowserPreferences;

// Power and activity state and the browsing-time records. Deliberately minimal until the
// monitor task brings the power-source layer and the activity policies: it reads no power
// source yet, and keeps the records it loaded.
class ResourceMonitor {
public:
    // The preferences in force, read whenever the power-saver rule is applied.
    using Preferences = std::function<const BrowserPreferences&()>;

    // Loads the browsing-time records of `recordsFile` ("browsing-time.json").
    ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences);

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::int64_t>> batteryPercent{objectWillChange, std::nullopt};
    Published<bool> charging{objectWillChange, false};
    Published<bool> hasInternalBattery{objectWillChange, false};
    Published<bool> systemLowPower{objectWillChange, false};
    // The power saver is in force.
    Published<bool> saverEnabled{objectWillChange, false};
    Published<std::vector<BrowsingTimeRecord>> records{objectWillChange, {}};

    // Reads the power state again and re-applies the power-saver rule.
    void refreshPowerState();
    // The power saver would be on by itself, whatever the switch and game mode say: a battery
    // machine in the system's power-saving mode, or running on battery at or below the threshold.
    bool batterySaverTriggered() const;

private:
    Preferences preferences_;
};

}  // namespace mirl
