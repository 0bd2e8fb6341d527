#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/weather/LocationSource.h"

namespace mirl {

class UserDefaults;
class WeatherService;

// The great-circle distance in metres between two coordinates in degrees.
double locationDistance(double latitude1, double longitude1, double latitude2, double longitude2);

// The start of the date's day in the local time zone (TZ), in seconds since 1970.
double localDayStart(Date date);

// Limits the weather refreshes that moves cause by themselves: a move counts when it is at
// least 1000 m from the last counted place, at most three a day. Kept in the user defaults
// under "<prefix>.day", ".count", ".latitude" and ".longitude", so it holds across launches.
class WeatherLocationRefreshBudget {
public:
    // `dayStart`: the start of a date's day in the user's calendar, in seconds since 1970.
    WeatherLocationRefreshBudget(UserDefaults& defaults, std::function<double(Date)> dayStart,
                                 std::string prefix = "mirl.weather.location");

    // Whether a move to `fix` at `now` may refresh the weather; a yes is counted.
    bool allowRefresh(const LocationFix& fix, Date now);
    // Stores the fix as the last counted place, without counting.
    void record(const LocationFix& fix);
    // Removes the stored place, which is where the user was.
    void forgetPlace();

private:
    std::string key(const char* suffix) const { return prefix_ + suffix; }

    UserDefaults& defaults_;
    std::function<double(Date)> dayStart_;
    std::string prefix_;
};

// What the monitor reads of the preferences at the moment of use.
struct WeatherLocationSettings {
    bool usesCurrentLocation = false;
    bool fahrenheit = true;
    std::string provider = "automatic";
};

// Follows the computer's location for the weather: asks for access and for a first location,
// then follows moves within the budget, and shows access and location problems as the
// weather's error.
class WeatherLocationMonitor {
public:
    static constexpr const char* deniedText = "allow location access in Settings to see local weather";
    static constexpr const char* notAskedText =
        "enable current location in weather settings to allow location access";
    static constexpr const char* failedText = "couldn’t find your location. try again in weather settings.";

    WeatherLocationMonitor(WeatherService& weather, LocationSource& source, UserDefaults& defaults,
                           std::function<WeatherLocationSettings()> settings, std::function<Date()> now,
                           std::function<double(Date)> dayStart);
    ~WeatherLocationMonitor();
    WeatherLocationMonitor(const WeatherLocationMonitor&) = delete;
    WeatherLocationMonitor& operator=(const WeatherLocationMonitor&) = delete;

    LocationAuthorization authorization() const { return source_.authorizationStatus(); }

    // The settings' current-location switch; `allowPrompt` lets an unasked question be asked.
    void setEnabled(bool enabled, bool allowPrompt);
    // Refreshes the weather for the last location, or asks for one; never prompts.
    void refreshCurrentLocation();
    // Once per wait: marks the weather as loading and asks for one location.
    void requestLocation();
    // Stops waiting and shows `message` as the weather's error.
    void fail(const std::string& message);
    // The start-up's rule: the last three steps of refreshCurrentLocation().
    void startUp();

    bool awaitingInitialLocation() const { return awaitingInitialLocation_; }
    bool monitoring() const { return monitoring_; }
    const std::optional<LocationFix>& lastLocation() const { return lastLocation_; }

private:
    void authorizationChanged();
    void locationsUpdated(const std::vector<LocationFix>& fixes);
    void locationFailed();
    void refreshWeather(const LocationFix& fix);
    void requestByAuthorization();

    WeatherService& weather_;
    LocationSource& source_;
    WeatherLocationRefreshBudget budget_;
    std::function<WeatherLocationSettings()> settings_;
    std::function<Date()> now_;
    std::optional<LocationFix> lastLocation_;
    bool awaitingInitialLocation_ = false;
    bool monitoring_ = false;
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
