#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Published.h"
#include "core/monitor/BrowsingTimeRecord.h"

namespace mirl {

class BrowserApplication;

// Power and activity state and the browsing-time records. Deliberately minimal until the
// monitor task brings the power-source layer and the activity policies: it reads no power
// source yet, and keeps the records it loaded.
class ResourceMonitor {
public:
    // Loads "browsing-time.json" of the application's data folder.
    explicit ResourceMonitor(std::weak_ptr<BrowserApplication*> application);

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::int64_t>> batteryPercent{objectWillChange, std::nullopt};
    Published<bool> charging{objectWillChange, false};
    Published<bool> hasInternalBattery{objectWillChange, false};
    Published<bool> systemLowPower{objectWillChange, false};
    // The power saver is in force.
    Published<bool> saverEnabled{objectWillChange, false};
    Published<std::vector<BrowsingTimeRecord>> records{objectWillChange, {}};

    // Held weakly: every operation does nothing once the application is gone.
    const std::weak_ptr<BrowserApplication*>& application() const { return application_; }
    bool hasApplication() const;

    // Reads the power state again and re-applies the power-saver rule.
    void refreshPowerState();

private:
    std::weak_ptr<BrowserApplication*> application_;
};

}  // namespace mirl
