#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"
#include "core/weather/WeatherProviders.h"
#include "core/weather/WeatherRecords.h"

namespace mirl {

class Clock;

// One shown hour, in whole degrees of the chosen unit.
struct WeatherHour {
    Date date;
    std::int64_t temperature = 0;
    std::optional<MirlIcon> icon;
    std::optional<double> precipitationChance;

    bool operator==(const WeatherHour&) const = default;
};

// The hours of a snapshot after `now`, the first 24, converted to the unit.
std::vector<WeatherHour> shownHours(const WeatherSnapshot& snapshot, Date now, bool fahrenheit);

// The weather of a typed place or of a coordinate, for every view that shows it. Geocoding
// results and forecasts are cached in a file; refreshes for the same place or coordinate share
// one request; a failed key is left alone for a while; a saved forecast stands in when a
// refresh fails. Only the latest refresh changes what is shown.
class WeatherService {
public:
    using Done = std::function<void()>;

    static constexpr const char* unavailableText = "weather unavailable. check the location and try again.";
    static constexpr const char* savedWeatherText = "showing saved weather · couldn’t refresh";
    static constexpr const char* currentLocationName = "current location";

    // `cacheFile`: where places and forecasts are kept; none keeps them in memory only. The
    // file is written in `background`, one write after another.
    WeatherService(std::optional<std::filesystem::path> cacheFile, const Clock& clock,
                   WeatherProviders providers, BackgroundQueue& background);
    ~WeatherService();
    WeatherService(const WeatherService&) = delete;
    WeatherService& operator=(const WeatherService&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::int64_t>> temperature{objectWillChange, std::nullopt};
    Published<std::vector<WeatherHour>> hours{objectWillChange, {}};
    Published<std::string> city{objectWillChange, ""};
    Published<std::string> condition{objectWillChange, ""};
    Published<MirlIcon> icon{objectWillChange, MirlIcon::sun};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<bool> loading{objectWillChange, false};
    Published<std::optional<Date>> updated{objectWillChange, std::nullopt};
    Published<std::string> attribution{objectWillChange, "Open-Meteo"};
    Published<std::string> attributionURL{objectWillChange, "https://open-meteo.com/"};
    // The attribution's mark images (encoded), when the provider has them.
    Published<std::optional<Bytes>> attributionMarkLight{objectWillChange, std::nullopt};
    Published<std::optional<Bytes>> attributionMarkDark{objectWillChange, std::nullopt};

    // When set, every refresh shows what this sets instead of asking a provider: the
    // demonstration edition's fixed weather.
    std::function<void(WeatherService&)> fixture;

    // Shows the weather of a typed place in degrees Fahrenheit or Celsius from the named
    // provider ("automatic" or "open-meteo"); `done` runs when this refresh is over.
    void refresh(const std::string& city, bool fahrenheit, const std::string& provider, Done done = nullptr);
    // The same for a coordinate, shown as "current location".
    void refresh(double latitude, double longitude, bool fahrenheit, const std::string& provider,
                 Done done = nullptr);

    // Prunes the cache and writes it off the main thread; failures are ignored.
    void saveCache();

    const std::optional<std::filesystem::path>& cacheFile() const { return cacheFile_; }
    const WeatherCache& cache() const { return cache_; }

private:
    void place(const std::string& key, const std::string& query, WeatherProviders::PlaceDone done);
    void placeArrived(const std::string& key, WeatherOutcome<WeatherPlace> outcome);
    void loadForecast(const WeatherPlace& place, bool fahrenheit, const std::string& provider, const Uuid& id,
                      Done done);
    void forecast(const WeatherPlace& place, const std::string& key, bool allowApple,
                  WeatherProviders::SnapshotDone done);
    void fetchForecast(const WeatherPlace& place, bool allowApple, WeatherProviders::SnapshotDone done);
    void forecastArrived(const std::string& key, WeatherOutcome<WeatherSnapshot> outcome);
    void apply(const WeatherSnapshot& snapshot, const std::string& placeName, bool fahrenheit);
    void clearShown();
    void showFixture(const Done& done);
    void showFailure(const Uuid& id);
    // Ends a refresh: the failure text when it failed, then loading off when it is the latest.
    void finish(const Uuid& id, bool failed, const Done& done);
    bool retryPending(const std::string& key) const;

    std::optional<std::filesystem::path> cacheFile_;
    const Clock& clock_;
    WeatherProviders providers_;
    SerialQueue writes_;
    WeatherCache cache_;
    // Requests in flight and who waits for them, by city key and by forecast key.
    std::map<std::string, std::vector<WeatherProviders::PlaceDone>> locationRequests_;
    std::map<std::string, std::vector<WeatherProviders::SnapshotDone>> forecasts_;
    std::map<std::string, Date> retries_;
    Uuid requestID_ = Uuid::make();
    Lifetime<WeatherService> lifetime_{this};
};

}  // namespace mirl
