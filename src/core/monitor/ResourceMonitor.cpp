/*
 * Keeps the power state and browsing-time records current and publishes both. Construction takes a
 * first power reading and loads the records; startTicking then begins a timer chain that adds time
 * and, every few ticks, refreshes power and saves. Power readings flow into the published fields,
 * from which the saver state is derived before the activity policies run. The day's totals are
 * computed from the records on request.
 */
#include "core/monitor/ResourceMonitor.h"

#include <cerrno>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/model/BrowserPreferences.h"
#include "core/monitor/BrowsingTime.h"
#include "core/monitor/PowerRules.h"

namespace mirl {

namespace {

constexpr const char* unreadableRecordsWhat = "The browsing-time records";
const std::string keptRecordsText =
    "The browsing-time records couldn’t be read or copied aside, so they were left unchanged and won’t be "
    "saved: ";

}  // namespace

ResourceMonitor::ResourceMonitor(const std::filesystem::path& recordsFile, Preferences preferences,
                                 PowerSource* power)
    : preferences_(std::move(preferences)), power_(power) {
    // One signal stands for all five fields, so a listener needs a single connection.
    for (auto* field : {&batteryPercent.changed(), &charging.changed(), &hasInternalBattery.changed(),
                        &systemLowPower.changed(), &saverEnabled.changed()})
        field->connect([this] { powerChanged.emit(); });
    if (power_) {
        powerChanged_ = power_->changed.connect([this] { refreshPowerState(); });
        refreshPowerState();
    }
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
        // The same limit applies as when adding time, and again the front of the list goes.
        if (loaded.size() > browsingTimeRecordLimit)
            loaded.erase(loaded.begin(), loaded.end() - static_cast<std::ptrdiff_t>(browsingTimeRecordLimit));
        // Assigned only after decoding succeeded, so a damaged file can't leave a partial list.
        records = std::move(loaded);
    } catch (const std::exception& e) {
        // Recording starts afresh, but the damaged records are kept: the next save replaces the file.
        try {
            auto kept = setAside(recordsFile, "browsing-time-unreadable-", ".json");
            loadProblem_ = unreadableFileText(unreadableRecordsWhat, kept.filename().string(), e.what());
        } catch (const FileError& copyError) {
            // Without a copy, a save would replace the only remaining data, so the records become
            // unwritable.
            recordsWritable_ = false;
            loadProblem_ = keptRecordsText + copyError.what();
        }
    }
}

ResourceMonitor::~ResourceMonitor() {
    powerChanged_.disconnect();
    if (queue_ && timer_) queue_->cancel(*timer_);
}

namespace {

PowerState shownPower(const ResourceMonitor& monitor) {
    return PowerState{monitor.hasInternalBattery.get(), monitor.batteryPercent.get(), monitor.charging.get(),
                      monitor.systemLowPower.get()};
}

template <class T>
void storeChanged(Published<T>& field, const T& value) {
    // A reading equal to the last makes no assignment, so listeners don't hear repeats.
    if (field.get() != value) field = value;
}

}  // namespace

void ResourceMonitor::refreshPowerState() {
    if (power_) {
        PowerState power = power_->state();
        storeChanged(hasInternalBattery, power.hasInternalBattery);
        storeChanged(batteryPercent, power.batteryPercent);
        storeChanged(charging, power.charging);
        storeChanged(systemLowPower, power.systemLowPower);
    }
    // This must follow the four writes, since the saver rule reads the published fields. It runs
    // without a power source too, because preferences also affect the rule.
    applyActivityPolicies();
}

void ResourceMonitor::refreshSoon() {
    // Before startTicking there is no queue to post to, so the refresh happens at once.
    if (!queue_) {
        refreshPowerState();
        return;
    }
    queue_->post(lifetime_.guard([](ResourceMonitor& self) { self.refreshPowerState(); }));
}

void ResourceMonitor::applyActivityPolicies() {
    // The saver state is stored first so that the callback finds the new value.
    storeChanged(saverEnabled, saverRule(shownPower(*this), preferences_()));
    if (activityPolicies) activityPolicies();
}

bool ResourceMonitor::batterySaverTriggered() const {
    // The namespace is needed because the member of the same name hides the free function.
    return mirl::batterySaverTriggered(shownPower(*this), preferences_().effectivePowerSaverThreshold());
}

// May be called again: the pending timer is cancelled on its old queue first, so two chains don't
// run together. Queue and clock are kept as pointers and must outlive the ticking.
void ResourceMonitor::startTicking(MainQueue& queue, Clock& clock, TabsForTime tabs, std::function<void()> save) {
    if (queue_ && timer_) queue_->cancel(*timer_);
    queue_ = &queue;
    clock_ = &clock;
    tabs_ = std::move(tabs);
    save_ = std::move(save);
    // The first tick measures from here, not from construction.
    previousTick_ = clock.monotonic();
    scheduleTick();
}

void ResourceMonitor::scheduleTick() {
    timer_ = queue_->postAfter(tickInterval, lifetime_.guard([](ResourceMonitor& self) {
        // The timer has fired, so its handle is dropped before anything could try to cancel it.
        // The next tick is scheduled only after this one finishes.
        self.timer_.reset();
        self.tick();
        self.scheduleTick();
    }));
}

void ResourceMonitor::tick() {
    auto now = clock_ ? clock_->monotonic() : previousTick_;
    double interval = std::chrono::duration<double>(now - previousTick_).count();
    // Moved forward even when the interval is rejected below. After a 12-second gap nothing is
    // added, and a next tick 2 seconds later adds 2, not 14.
    previousTick_ = now;
    ++ticks_;
    bool refresh = ticks_ % ticksPerRefresh == 0;
    // Comes before the tracking test, so power stays current with time tracking off.
    if (refresh) refreshPowerState();
    if (!preferences_().effectiveTracksScreenTime() || !(interval > 0) || interval > longestBrowsingTimeInterval)
        return;
    // When no tab counted, the records aren't reassigned.
    if (tabs_)
        if (auto updated = addBrowsingTime(records.get(), tabs_(), dayKey(), interval)) records = std::move(*updated);
    // Reached only with tracking on and a usable interval; a refresh tick that returned above
    // leaves saving to a later one.
    if (refresh && save_) save_();
}

// The day comes from the wall clock, intervals from the monotonic one. A tick just after midnight
// credits its whole interval to the new day.
std::string ResourceMonitor::dayKey() const {
    return browsingDayKey(clock_ ? clock_->now() : Date::fromSystemTime(std::chrono::system_clock::now()));
}

std::int64_t ResourceMonitor::minutesToday(const Uuid& profileID) const {
    return minutesOn(records.get(), profileID, dayKey());
}

std::vector<std::pair<std::string, double>> ResourceMonitor::hostsToday(const Uuid& profileID, int limit) const {
    return hostsOn(records.get(), profileID, dayKey(), limit);
}

}  // namespace mirl
