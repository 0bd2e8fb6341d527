#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/monitor/BrowsingTimeRecord.h"
#include "core/monitor/PowerSource.h"

namespace mirl {

struct BrowserPreferences;
struct BrowsingTimeTab;

// Power and activity state and the browsing-time records: the machine's battery and
// power-saver mode from its power source, whether power saver is in force, and every five
// seconds the time of the pages the user looks at or listens to.
class ResourceMonitor {
public:
    // The preferences in force, read whenever the power-saver rule is applied.
    using Preferences = std::function<const BrowserPreferences&()>;
    // The live tabs of every profile as the tick weighs them.
    using TabsForTime = std::function<std::vector<BrowsingTimeTab>()>;

    static constexpr auto tickInterval = std::chrono::seconds(5);
    // Every sixth tick reads the power state again and saves the records.
    static constexpr std::int64_t ticksPerRefresh = 6;

    // Loads the browsing-time records of `recordsFile` ("browsing-time.json"). A file that can't
    // be decoded is copied aside as "browsing-time-unreadable-<UUID>.json" and recording starts
    // afresh; one that can't be read or copied is left as it is, and this run writes none
    // (`recordsWritable`). Either way `loadProblem` says what happened.
    // `power` (not owned, outliving the monitor) is heard from at once; without one the power
    // fields keep what they are given.
    ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences, PowerSource* power = nullptr);
    ~ResourceMonitor();
    ResourceMonitor(const ResourceMonitor&) = delete;
    ResourceMonitor& operator=(const ResourceMonitor&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::int64_t>> batteryPercent{objectWillChange, std::nullopt};
    Published<bool> charging{objectWillChange, false};
    Published<bool> hasInternalBattery{objectWillChange, false};
    Published<bool> systemLowPower{objectWillChange, false};
    // The power saver is in force.
    Published<bool> saverEnabled{objectWillChange, false};
    Published<std::vector<BrowsingTimeRecord>> records{objectWillChange, {}};
    // Fires after a power field above (the battery, charging, low power, the saver) changed: what
    // views of the power state follow, without the browsing time's records of every tick.
    sigc::signal<void()> powerChanged;
    // Game mode is in effect: a key window shows a page on screen with game mode on.
    bool gameActivityHeld = false;

    // What went wrong with the records' file at load; none when it read, or did not exist.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    // False when the file on disk holds records this run could not read and is their only copy.
    bool recordsWritable() const { return recordsWritable_; }

    // Reads the power source again (each field stored only when it changed) and runs the
    // activity pass.
    void refreshPowerState();
    // Reads the power source again on the next turn of the ticking queue: what the application
    // becoming active or inactive and a window taking the focus ask for. Before ticking starts
    // it reads at once.
    void refreshSoon();
    // Stores whether power saver is in force, then runs `activityPolicies` when set.
    void applyActivityPolicies();
    std::function<void()> activityPolicies;
    // The power saver would be on by itself, whatever the switch and game mode say: a battery
    // machine in the system's power-saving mode, or running on battery at or below the threshold.
    bool batterySaverTriggered() const;

    // Starts the five-second tick on `queue`'s clock; the interval counts from now. `save`
    // writes the records (every sixth tick while recording).
    void startTicking(MainQueue& queue, Clock& clock, TabsForTime tabs, std::function<void()> save);
    // One tick: the elapsed monotonic time goes to today's records of the counted tabs, when
    // recording is on and the interval is above 0 and at most 10 seconds.
    void tick();
    std::int64_t ticks() const { return ticks_; }

    // Today's whole minutes of a profile, and its hosts by time (at most min(limit, 8)).
    std::int64_t minutesToday(const Uuid& profileID) const;
    std::vector<std::pair<std::string, double>> hostsToday(const Uuid& profileID, int limit) const;
    std::string dayKey() const;

private:
    void scheduleTick();

    Preferences preferences_;
    PowerSource* power_ = nullptr;
    sigc::connection powerChanged_;
    MainQueue* queue_ = nullptr;
    Clock* clock_ = nullptr;
    TabsForTime tabs_;
    std::function<void()> save_;
    std::optional<MainQueue::TaskID> timer_;
    std::chrono::nanoseconds previousTick_{0};
    std::int64_t ticks_ = 0;
    std::optional<std::string> loadProblem_;
    bool recordsWritable_ = true;
    Lifetime<ResourceMonitor> lifetime_{this};
};

}  // namespace mirl
