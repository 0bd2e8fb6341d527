#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/base/MainQueue.h"

namespace mirl {

class Desktop;
struct BrowserPreferences;

// What identifies a view's refresh loop: the four weather preferences joined by ":"
// ("false:Lisbon:false:automatic"). A change of any restarts the loop.
std::string weatherRefreshTaskID(const BrowserPreferences& preferences);

// When a view that shows the weather refreshes it: as it comes on screen, when the task id
// changes, every 15 minutes while the application is active, and whenever the application
// becomes active. The view calls appear(), disappear() and update() (after any change of its
// model); `refresh` does one refresh with the preferences of that moment.
class WeatherRefresh {
public:
    static constexpr std::chrono::seconds interval{900};

    WeatherRefresh(MainQueue& queue, Desktop& desktop, std::function<std::string()> taskID,
                   std::function<void()> refresh);
    ~WeatherRefresh();
    WeatherRefresh(const WeatherRefresh&) = delete;
    WeatherRefresh& operator=(const WeatherRefresh&) = delete;

    void appear();
    void disappear();
    // Restarts the loop when the task id changed while on screen.
    void update();

    bool running() const { return runningID_.has_value(); }

private:
    void pass();
    void stop();

    MainQueue& queue_;
    Desktop& desktop_;
    std::function<std::string()> taskID_;
    std::function<void()> refresh_;
    std::optional<std::string> runningID_;
    std::optional<MainQueue::TaskID> next_;
    sigc::connection becameActive_;
};

}  // namespace mirl
