/*
 * Keeps one view's weather up to date through a chain of tasks on the main queue. appear()
 * subscribes to application activation and starts the chain: a pass refreshes if the application
 * is active, then posts the next pass. update() restarts the chain under a new id; disappear()
 * ends it and the subscription. runningID_ is set while the loop is on.
 */
#include "core/weather/WeatherRefresh.h"

#include "core/base/Desktop.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

std::string weatherRefreshTaskID(const BrowserPreferences& preferences) {
    return std::string(preferences.effectiveWeatherUsesCurrentLocation() ? "true" : "false") + ":" +
           preferences.weatherCity + ":" + (preferences.fahrenheit ? "true" : "false") + ":" +
           preferences.effectiveWeatherProvider();
}

WeatherRefresh::WeatherRefresh(MainQueue& queue, Desktop& desktop, std::function<std::string()> taskID,
                               std::function<void()> refresh)
    : queue_(queue), desktop_(desktop), taskID_(std::move(taskID)), refresh_(std::move(refresh)) {}

WeatherRefresh::~WeatherRefresh() { disappear(); }

void WeatherRefresh::appear() {
    if (runningID_) return;
    becameActive_ = desktop_.applicationDidBecomeActive.connect([this] { refresh_(); });
    runningID_ = taskID_();
    pass();
}

void WeatherRefresh::disappear() {
    becameActive_.disconnect();
    stop();
}

void WeatherRefresh::update() {
    if (!runningID_) return;
    auto id = taskID_();
    if (id == *runningID_) return;
    // stop() also clears runningID_, so the new id is set after it.
    stop();
    runningID_ = id;
    pass();
}

void WeatherRefresh::pass() {
    // Here next_ may name the very task that is running, so it is dropped before refresh_ can lead
    // to stop().
    next_.reset();
    if (desktop_.applicationActive) refresh_();
    // The refresh may have taken the view off screen.
    if (!runningID_) return;
    next_ = queue_.postAfter(interval, [this] { pass(); });
}

void WeatherRefresh::stop() {
    if (next_) queue_.cancel(*next_);
    next_.reset();
    runningID_.reset();
}

}  // namespace mirl
