/*
 * Keeps an extension's alarms by name, wakes for them through timers on the main queue and mirrors
 * them to a file when one is given. The constructor only loads them; no timer runs until start().
 * A change is made on a copy, which is written first and then replaces alarms_, so a call whose
 * write fails leaves alarms and timers as they were. When a timer runs out, fire() moves a
 * repeating alarm on or drops a single one, sets the next timer and tells the listener last. Times
 * are milliseconds since the Unix epoch, periods and delays minutes.
 */
#include "core/extensions/ExtensionAlarms.h"

#include <algorithm>
#include <cmath>

#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr double millisecondsPerMinute = 60'000;
// One day, 86,400,000 milliseconds.
constexpr double longestAlarmWait = 24 * 60 * millisecondsPerMinute;

// A number the details give, finite; none when absent. Throws for another type.
std::optional<double> detail(const JsonValue& details, const char* key) {
    const JsonValue* value = details.find(key);
    if (!value || value->isNull()) return std::nullopt;
    if (!value->isNumber() || !std::isfinite(value->asDouble()))
        throw ExtensionCallError(std::string("Invalid value for “") + key + "”.");
    return value->asDouble();
}

// Takes the whole list or nothing: one bad entry throws, and the constructor then sets the file
// aside.
std::vector<ExtensionAlarm> readAlarms(const JsonValue& list) {
    if (!list.isArray()) throw JsonError("not a list");
    std::vector<ExtensionAlarm> alarms;
    for (const auto& entry : list.asArray()) {
        const std::string* name = stringMember(entry, "name");
        auto time = numberMember(entry, "scheduledTime");
        if (!name || !time || !std::isfinite(*time)) throw JsonError("an alarm without name or time");
        ExtensionAlarm alarm{*name, *time, numberMember(entry, "periodInMinutes")};
        // nextAlarmTime divides by the period, so zero or a non-finite number must not get in from
        // the file.
        if (alarm.periodInMinutes && !(std::isfinite(*alarm.periodInMinutes) && *alarm.periodInMinutes > 0))
            throw JsonError("an alarm with a bad period");
        alarms.push_back(std::move(alarm));
    }
    return alarms;
}

}  // namespace

ExtensionAlarm alarmFromDetails(const std::string& name, const JsonValue& details, double now) {
    if (!details.isObject() && !details.isNull()) throw ExtensionCallError("Invalid alarm details.");
    auto when = detail(details, "when");
    auto delay = detail(details, "delayInMinutes");
    auto period = detail(details, "periodInMinutes");
    if (when && delay) throw ExtensionCallError("Cannot set both when and delayInMinutes.");
    if (!when && !delay && !period)
        throw ExtensionCallError("Must set at least one of when, delayInMinutes, or periodInMinutes.");
    // A delay of zero is accepted and makes the alarm due at once; a period of zero is not.
    if ((delay && *delay < 0) || (period && *period <= 0))
        throw ExtensionCallError("The alarm’s delay and period must be positive.");
    ExtensionAlarm alarm{name, 0, std::nullopt};
    // A period that is too short is raised, not refused. A delay is taken as given.
    if (period) alarm.periodInMinutes = std::max(*period, shortestAlarmPeriod);
    // With only a period, the first firing comes one (raised) period from now. A `when` in the
    // past is kept as it is, and schedule() then waits zero.
    if (when)
        alarm.scheduledTime = *when;
    else
        alarm.scheduledTime = now + (delay ? *delay : *alarm.periodInMinutes) * millisecondsPerMinute;
    return alarm;
}

JsonValue alarmJson(const ExtensionAlarm& alarm) {
    auto shown = JsonValue::object({{"name", alarm.name}, {"scheduledTime", alarm.scheduledTime}});
    if (alarm.periodInMinutes) shown["periodInMinutes"] = *alarm.periodInMinutes;
    return shown;
}

// With a schedule at 1,000, a period of one minute and now at 150,000, two whole periods have
// passed, so the next time is 1,000 + 3 × 60,000 = 181,000.
double nextAlarmTime(const ExtensionAlarm& alarm, double now) {
    double period = alarm.periodInMinutes.value_or(shortestAlarmPeriod) * millisecondsPerMinute;
    // The periods missed meanwhile are skipped, keeping in step with the first schedule.
    double missed = now > alarm.scheduledTime ? std::floor((now - alarm.scheduledTime) / period) : 0;
    return alarm.scheduledTime + period * (missed + 1);
}

ExtensionAlarms::ExtensionAlarms(std::optional<std::filesystem::path> file, const Clock& clock,
                                 MainQueue& queue, std::function<void(const JsonValue& alarm)> fired,
                                 SideFileProblem problem)
    : file_(std::move(file)),
      clock_(clock),
      queue_(queue),
      fired_(std::move(fired)),
      problem_(std::move(problem)) {
    // Without a file the alarms live in memory only.
    if (!file_ || !std::filesystem::exists(*file_)) return;
    try {
        for (auto& alarm : readAlarms(parseJson(readFile(*file_)))) alarms_[alarm.name] = std::move(alarm);
    } catch (const std::exception& error) {
        alarms_.clear();
        setSideFileAside(*file_, "The extension’s alarms", error, problem_);
    }
}

ExtensionAlarms::~ExtensionAlarms() {
    // The queued tasks hold `this`, so they must not outlive the object.
    for (const auto& [name, task] : timers_) queue_.cancel(task);
}

double ExtensionAlarms::now() const { return clock_.now().unixSeconds() * 1000; }

void ExtensionAlarms::start() {
    // A second run would overwrite the task ids in timers_, and the first timers could no longer
    // be cancelled.
    if (started_) return;
    started_ = true;
    for (const auto& [name, alarm] : alarms_) schedule(name);
}

std::vector<ExtensionAlarm> ExtensionAlarms::alarms() const {
    std::vector<ExtensionAlarm> list;
    for (const auto& [name, alarm] : alarms_) list.push_back(alarm);
    return list;
}

JsonValue ExtensionAlarms::perform(const std::string& api, const JsonValue& args) {
    // A null name becomes the empty string, so the unnamed alarm is an ordinary entry under that
    // key.
    auto nameAt = [&](std::size_t index) {
        const JsonValue& given = args[index];
        if (given.isNull()) return std::string();
        if (!given.isString()) throw ExtensionCallError("Wrong arguments for " + api + ".");
        return given.asString();
    };
    if (api == "alarms.create") {
        std::string name = nameAt(0);
        auto alarm = alarmFromDetails(name, args[1], now());
        auto next = alarms_;
        // The old alarm of that name goes first, so replacing one still works when the limit is
        // reached.
        next.erase(name);
        if (next.size() >= mostAlarms)
            throw ExtensionCallError("An extension can have at most " + std::to_string(mostAlarms) +
                                     " alarms.");
        next[name] = alarm;
        // Throws if the write fails, before memory or timers change.
        keep(next);
        alarms_ = std::move(next);
        // The old timer must be cancelled before schedule() stores a new id over its own.
        unschedule(name);
        schedule(name);
        return JsonValue();
    }
    if (api == "alarms.get") {
        auto found = alarms_.find(nameAt(0));
        return found == alarms_.end() ? JsonValue() : alarmJson(found->second);
    }
    if (api == "alarms.getAll") {
        auto list = JsonValue::array();
        for (const auto& [name, alarm] : alarms_) list.push_back(alarmJson(alarm));
        return list;
    }
    if (api == "alarms.clear") {
        std::string name = nameAt(0);
        if (!alarms_.contains(name)) return false;
        auto next = alarms_;
        next.erase(name);
        keep(next);
        alarms_ = std::move(next);
        unschedule(name);
        return true;
    }
    if (api == "alarms.clearAll") {
        // Written before the timers are cancelled, so a failed write leaves the alarms running.
        keep({});
        for (const auto& [name, task] : timers_) queue_.cancel(task);
        timers_.clear();
        alarms_.clear();
        return true;
    }
    throw ExtensionCallError("unsupported extension API: " + api);
}

void ExtensionAlarms::schedule(const std::string& name) {
    if (!started_) return;
    auto found = alarms_.find(name);
    if (found == alarms_.end()) return;
    // A far alarm wakes once a day to look again: the queue's timers don't reach years ahead.
    double wait = std::clamp(found->second.scheduledTime - now(), 0.0, longestAlarmWait);
    auto delay =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(wait));
    timers_[name] = queue_.postAfter(delay, [this, name] {
        // This task has run, so its id is dropped before schedule() may store the next one.
        timers_.erase(name);
        auto found = alarms_.find(name);
        // The time is compared again, as the wait may have been cut to a day. An alarm that is
        // gone falls to fire(), which returns at once.
        if (found != alarms_.end() && found->second.scheduledTime > now())
            schedule(name);
        else
            fire(name);
    });
}

void ExtensionAlarms::unschedule(const std::string& name) {
    auto found = timers_.find(name);
    if (found == timers_.end()) return;
    queue_.cancel(found->second);
    timers_.erase(found);
}

void ExtensionAlarms::fire(const std::string& name) {
    auto found = alarms_.find(name);
    if (found == alarms_.end()) return;
    // The listeners hear the time it was due, as in Chrome.
    JsonValue shown = alarmJson(found->second);
    // `shown` was made before this, so it carries the time that was due and not the next one.
    auto next = alarms_;
    if (found->second.periodInMinutes)
        next[name].scheduledTime = nextAlarmTime(found->second, now());
    else
        next.erase(name);
    try {
        keep(next);
    } catch (const ExtensionCallError& error) {
        // The alarm still fires; after a restart it may fire once more.
        if (problem_) problem_(error.what());
    }
    alarms_ = std::move(next);
    // For a single alarm this finds no entry and does nothing.
    schedule(name);
    // Comes last, with alarms_ and timers_ already up to date, so that the listener can create or
    // clear alarms itself.
    if (fired_) fired_(shown);
}

void ExtensionAlarms::keep(const std::map<std::string, ExtensionAlarm>& alarms) {
    if (!file_) return;
    auto list = JsonValue::array();
    for (const auto& [name, alarm] : alarms) list.push_back(alarmJson(alarm));
    try {
        // Mode 0600 lets only the file's owner read and write it.
        writeFileAtomically(*file_, writeJson(list), 0600);
    } catch (const std::exception& error) {
        // Turned into the error type that fire() catches and that perform() throws for a refused
        // call.
        throw ExtensionCallError(std::string("The alarms couldn’t be kept: ") + error.what());
    }
}

}  // namespace mirl
