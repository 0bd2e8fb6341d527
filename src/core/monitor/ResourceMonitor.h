#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

    // Loads the browsing-time records of `recordsFile` ("browsing-time.json"). A file that can't
    // be decoded is copied aside as "browsing-time-unreadable-<UUID>.json" and recording starts
    // afresh; one that can't be read or copied is left as it is, and this run writes none
    // (`recordsWritable`). Either way `loadProblem` says what happened.
    ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences);

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::int64_t>> batteryPercent{objectWillChange, std::nullopt};
    Published<bool> charging{objectWillChange, false};
    Published<bool> hasInternalBattery{objectWillChange, false};
    Published<bool> systemLowPower{objectWillChange, false};
    // The power saver is in force.
    Published<bool> saverEnabled{objectWillChange, false};
    Published<std::vector<BrowsingTimeRecord>> records{objectWillChange, {}};

    // What went wrong with the records' file at load; none when it read, or did not exist.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    // False when the file on disk holds records this run could not read and is their only copy.
    bool recordsWritable() const { return recordsWritable_; }

    // Reads the power state again and re-applies the power-saver rule.
    void refreshPowerState();
    // The power saver would be on by itself, whatever the switch and game mode say: a battery
    // machine in the system's power-saving mode, or running on battery at or below the threshold.
    bool batterySaverTriggered() const;

private:
    Preferences preferences_;
    std::optional<std::string> loadProblem_;
    bool recordsWritable_ = true;
};

}  // namespace mirl
