#pragma once

#include <string>

namespace mirl {

class WeatherService;

// Whether the weather may use the current location.
enum class LocationAuthorization { notDetermined, denied, authorizedAlways };

// Follows the current location for the weather. Deliberately minimal until the weather task
// brings the location layer: access has not been granted, so nothing is ever located.
class WeatherLocationMonitor {
public:
    explicit WeatherLocationMonitor(WeatherService& weather) : weather_(weather) {}

    LocationAuthorization authorization = LocationAuthorization::notDetermined;

    // Stops waiting for a first location and shows `message` as the weather's error.
    void fail(const std::string& message);
    // Once per wait: marks the weather as loading and asks for one location.
    void requestLocation();
    bool waiting() const { return waiting_; }

private:
    WeatherService& weather_;
    bool waiting_ = false;
};

}  // namespace mirl
