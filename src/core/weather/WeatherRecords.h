#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/icons/MirlIcon.h"

namespace mirl {

// A geocoded place: the name to show and its coordinate in degrees.
struct WeatherPlace {
    std::string name;
    double latitude = 0;
    double longitude = 0;

    bool operator==(const WeatherPlace&) const = default;
};

// Finite, latitude within ±90 and longitude within ±180, bounds included.
bool isUsable(const WeatherPlace& place);
bool isUsableCoordinate(double latitude, double longitude);

// One stored forecast, always in degrees Celsius.
struct WeatherSnapshot {
    enum class Source { apple, openMeteo };

    struct Hour {
        Date date;
        double celsius = 0;
        // The raw value of a MirlIcon.
        std::optional<std::string> icon;
        // 0 to 1.
        std::optional<double> precipitationChance;

        bool operator==(const Hour&) const = default;
    };

    Date updated;
    double celsius = 0;
    std::vector<Hour> hours;
    std::string condition;
    // The raw value of a MirlIcon.
    std::string icon;
    Source source = Source::openMeteo;
    std::string attributionURL;
    std::optional<Bytes> lightMark;
    std::optional<Bytes> darkMark;

    bool operator==(const WeatherSnapshot&) const = default;

    // Temperatures within −120…80 °C, finite hour dates, chances within 0…1 and an https
    // attribution link, or an http one on the local network.
    bool isValid() const;
};

const char* toString(WeatherSnapshot::Source source);

// A place with the moment it was geocoded.
struct WeatherLocated {
    WeatherPlace place;
    Date updated;

    bool operator==(const WeatherLocated&) const = default;
};

// What "weather-v1.json" holds: places by city key, forecasts by forecast key, and the moment
// before which the WeatherKit provider is not asked again.
struct WeatherCache {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t placeLimit = 24;
    static constexpr std::size_t forecastLimit = 8;
    // A file of this size or more is not read.
    static constexpr std::uintmax_t fileSizeLimit = 4'194'304;

    std::int64_t version = currentVersion;
    std::map<std::string, WeatherLocated> places;
    std::map<std::string, WeatherSnapshot> forecasts;
    std::optional<Date> appleRetryAfter;

    bool operator==(const WeatherCache&) const = default;
};

void toJson(JsonWriter& out, const WeatherPlace& value);
void fromJson(const JsonIn& in, WeatherPlace& out);
void toJson(JsonWriter& out, const WeatherSnapshot::Hour& value);
void fromJson(const JsonIn& in, WeatherSnapshot::Hour& out);
void toJson(JsonWriter& out, const WeatherSnapshot& value);
void fromJson(const JsonIn& in, WeatherSnapshot& out);
void toJson(JsonWriter& out, const WeatherLocated& value);
void fromJson(const JsonIn& in, WeatherLocated& out);
void toJson(JsonWriter& out, const WeatherCache& value);
void fromJson(const JsonIn& in, WeatherCache& out);

// How long things stay usable, in seconds.
inline constexpr double weatherPlaceLifetime = 2'592'000;  // 30 days
inline constexpr double weatherFreshLifetime = 900;        // shown without asking anyone
inline constexpr double weatherSavedLifetime = 21'600;     // shown after a failed refresh
inline constexpr double weatherRetryPause = 300;           // per key after a failure
inline constexpr double weatherApplePause = 900;           // the WeatherKit provider after a failure

// Whether something stored at `stored` is younger than `lifetime` at `now`; a moment in the
// future is never fresh.
bool isFresh(Date stored, Date now, double lifetime);

// Keeps the usable places younger than 30 days (the 24 newest) and the valid forecasts younger
// than 6 hours (the 8 newest).
void pruneWeatherCache(WeatherCache& cache, Date now);

// The file's cache, pruned; an empty cache when the file is missing, 4 MiB or larger,
// unreadable, undecodable or of another version. Never fails.
WeatherCache readWeatherCache(const std::filesystem::path& file, Date now);
// The cache decoded from the file's text; throws when the text isn't a cache.
WeatherCache decodeWeatherCache(std::string_view text);
// Writes the cache atomically with mode 0600, making its folder 0700 when it's new. Failures
// are ignored: the cache lives on in memory.
void writeWeatherCache(const std::filesystem::path& file, const WeatherCache& cache);

// The key of a typed place: its words joined by single spaces, folded for case and diacritics
// ("  São  Paulo " gives "sao paulo").
std::string weatherCityKey(std::string_view city);
// The typed place's words joined by single spaces: what the geocoder is asked for.
std::string weatherCityQuery(std::string_view city);
// "45.0,-73.5:open" for provider "open-meteo", ":automatic" for any other.
std::string weatherForecastKey(double latitude, double longitude, std::string_view provider);
// The shortest decimal that reads back as the same double, with ".0" on whole numbers
// (52.52, 13.0).
std::string coordinateText(double value);

// Whole degrees of the unit, halves away from zero.
std::int64_t shownDegrees(double celsius, bool fahrenheit);

}  // namespace mirl
