#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/MainQueue.h"
#include "core/extensions/ExtensionSideFile.h"

namespace mirl {

class Clock;

// One alarm as extensions see it: its time in milliseconds since 1970, and its period when it
// repeats.
struct ExtensionAlarm {
    std::string name;
    double scheduledTime = 0;
    std::optional<double> periodInMinutes;
};

// The shortest period an alarm repeats at, in minutes, as Chrome keeps for installed extensions:
// a shorter one would wake the extension many times a second.
inline constexpr double shortestAlarmPeriod = 0.5;
// How many alarms one extension may hold at a time.
inline constexpr std::size_t mostAlarms = 500;

// The alarm `alarms.create` makes of its name and details at `now` (milliseconds since 1970);
// throws ExtensionCallError with the caller's text for details it can't take.
ExtensionAlarm alarmFromDetails(const std::string& name, const JsonValue& details, double now);
JsonValue alarmJson(const ExtensionAlarm& alarm);
// When a repeating alarm that was due at its scheduled time fires next, after `now`.
double nextAlarmTime(const ExtensionAlarm& alarm, double now);

// The alarms of one loaded extension on the application's clock, kept in a file of its record's
// folder (none keeps them in memory) so they outlive a restart. An alarm that came due while the
// browser was not running fires once when the alarms start, as in Chrome.
class ExtensionAlarms {
public:
    // Reads `file` when given; a file that can't be read is set aside and the extension starts
    // with no alarms. `fired` hears each alarm as it fires; `problem` hears that a file was set
    // aside, or that a fired alarm couldn't be written down.
    ExtensionAlarms(std::optional<std::filesystem::path> file, const Clock& clock, MainQueue& queue,
                    std::function<void(const JsonValue& alarm)> fired, SideFileProblem problem = {});
    ~ExtensionAlarms();
    ExtensionAlarms(const ExtensionAlarms&) = delete;
    ExtensionAlarms& operator=(const ExtensionAlarms&) = delete;

    // Starts the timers, once the extension can hear its alarms; the ones already due fire soon.
    void start();
    // Performs "alarms.create", "get", "getAll", "clear" or "clearAll" with its arguments.
    // Throws ExtensionCallError for bad arguments or a failed write; nothing then changes.
    JsonValue perform(const std::string& api, const JsonValue& args);

    std::vector<ExtensionAlarm> alarms() const;

private:
    double now() const;
    void schedule(const std::string& name);
    void unschedule(const std::string& name);
    void fire(const std::string& name);
    void keep(const std::map<std::string, ExtensionAlarm>& alarms);

    std::optional<std::filesystem::path> file_;
    const Clock& clock_;
    MainQueue& queue_;
    std::function<void(const JsonValue&)> fired_;
    SideFileProblem problem_;
    bool started_ = false;
    std::map<std::string, ExtensionAlarm> alarms_;
    std::map<std::string, MainQueue::TaskID> timers_;
};

}  // namespace mirl
