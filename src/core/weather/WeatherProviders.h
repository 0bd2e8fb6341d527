#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "core/weather/WeatherRecords.h"

namespace mirl {

class Clock;
class MainQueue;
class UserDefaults;

// What an asynchronous provider call ends with: the value, or the error it failed with.
template <class T>
struct WeatherOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    static WeatherOutcome success(T value) { return {std::move(value), nullptr}; }
    static WeatherOutcome failure(std::exception_ptr error) { return {std::nullopt, std::move(error)}; }
};

// The functions the weather service gets its data from. Each calls its completion once, on
// the main thread, later or at once.
struct WeatherProviders {
    using PlaceDone = std::function<void(WeatherOutcome<WeatherPlace>)>;
    using SnapshotDone = std::function<void(WeatherOutcome<WeatherSnapshot>)>;

    // Whether the WeatherKit provider may be asked at all.
    std::function<bool()> appleAvailable = [] { return false; };
    std::function<void(const std::string& name, PlaceDone done)> geocode;
    std::function<void(const WeatherPlace& place, SnapshotDone done)> appleForecast;
    std::function<void(const WeatherPlace& place, SnapshotDone done)> openForecast;
};

// Open-Meteo's geocoder and forecast over the shared small-asset download, at the addresses
// the user defaults name when asked; WeatherKit is not available on this system.
WeatherProviders openMeteoProviders(MainQueue& queue, const UserDefaults& defaults, const Clock& clock);

}  // namespace mirl
