/*
 * Checks, stores and names the weather data. Reading goes from a size check through decoding and
 * the version check to pruning, so what comes back holds usable, recent entries, and a failure
 * along the way gives an empty cache. Writing encodes the cache first and touches the disk
 * afterwards. The field lists in the middle define the JSON in both directions, and the key
 * functions at the end turn a typed city or a coordinate into the text the cache maps are indexed
 * by.
 */
#include "core/weather/WeatherRecords.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

// One table serves writing and reading. The texts end up in the saved file, so changing one
// affects files already stored.
constexpr EnumText<WeatherSnapshot::Source> sourceTexts[] = {
    {WeatherSnapshot::Source::apple, "apple"},
    {WeatherSnapshot::Source::openMeteo, "openMeteo"},
};

// NaN fails both comparisons and so counts as implausible.
bool plausibleCelsius(double celsius) { return celsius >= -120 && celsius <= 80; }

}  // namespace

const char* toString(WeatherSnapshot::Source source) { return enumToText(sourceTexts, source); }

void toJson(JsonWriter& out, WeatherSnapshot::Source value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, WeatherSnapshot::Source& out) { fromJsonEnum(in, sourceTexts, out); }

bool isUsableCoordinate(double latitude, double longitude) {
    return std::isfinite(latitude) && std::fabs(latitude) <= 90 && std::isfinite(longitude) &&
           std::fabs(longitude) <= 180;
}

bool isUsable(const WeatherPlace& place) { return isUsableCoordinate(place.latitude, place.longitude); }

bool WeatherSnapshot::isValid() const {
    if (!plausibleCelsius(celsius)) return false;
    for (const auto& hour : hours) {
        if (!plausibleCelsius(hour.celsius) || !std::isfinite(hour.date.secondsSinceReferenceDate))
            return false;
        // The negated range also refuses NaN; a missing chance is fine.
        if (hour.precipitationChance && !(*hour.precipitationChance >= 0 && *hour.precipitationChance <= 1))
            return false;
    }
    // A self-hosted forecast server on the local network may link its own page over plain http.
    auto url = Url::parse(attributionURL);
    return url && (hasScheme(*url, "https") || (hasScheme(*url, "http") && isLocalNetworkHost(url->host())));
}

// This list and the ones below are used by both writeFields and readFields, so the written and
// read names can't drift apart. The auto& parameter binds to a const record when writing and to a
// mutable one when reading.
constexpr auto placeFields = [](auto& field, auto& place) {
    field("name", place.name);
    field("latitude", place.latitude);
    field("longitude", place.longitude);
};
constexpr auto hourFields = [](auto& field, auto& hour) {
    field("date", hour.date);
    field("celsius", hour.celsius);
    field("icon", hour.icon);
    field("precipitationChance", hour.precipitationChance);
};
constexpr auto snapshotFields = [](auto& field, auto& snapshot) {
    field("updated", snapshot.updated);
    field("celsius", snapshot.celsius);
    field("hours", snapshot.hours);
    field("condition", snapshot.condition);
    field("icon", snapshot.icon);
    field("source", snapshot.source);
    field("attributionURL", snapshot.attributionURL);
    field("lightMark", snapshot.lightMark);
    field("darkMark", snapshot.darkMark);
};
constexpr auto locatedFields = [](auto& field, auto& located) {
    field("place", located.place);
    field("updated", located.updated);
};
constexpr auto cacheFields = [](auto& field, auto& cache) {
    field("version", cache.version);
    field("places", cache.places);
    field("forecasts", cache.forecasts);
    field("appleRetryAfter", cache.appleRetryAfter);
};

void toJson(JsonWriter& out, const WeatherPlace& value) { writeFields(out, value, placeFields); }
void fromJson(const JsonIn& in, WeatherPlace& out) { readFields(in, out, placeFields); }
void toJson(JsonWriter& out, const WeatherSnapshot::Hour& value) { writeFields(out, value, hourFields); }
void fromJson(const JsonIn& in, WeatherSnapshot::Hour& out) { readFields(in, out, hourFields); }
void toJson(JsonWriter& out, const WeatherSnapshot& value) { writeFields(out, value, snapshotFields); }
void fromJson(const JsonIn& in, WeatherSnapshot& out) { readFields(in, out, snapshotFields); }
void toJson(JsonWriter& out, const WeatherLocated& value) { writeFields(out, value, locatedFields); }
void fromJson(const JsonIn& in, WeatherLocated& out) { readFields(in, out, locatedFields); }
void toJson(JsonWriter& out, const WeatherCache& value) { writeFields(out, value, cacheFields); }
void fromJson(const JsonIn& in, WeatherCache& out) { readFields(in, out, cacheFields); }

// The upper bound is excluded: with a lifetime of 900, an age of 899 s is fresh and 900 s isn't. A
// NaN age fails both comparisons.
bool isFresh(Date stored, Date now, double lifetime) {
    double age = now.secondsSince(stored);
    return age >= 0 && age < lifetime;
}

namespace {

// The `limit` newest entries of `entries` that `keep` accepts.
template <class Value, class Keep, class Updated>
void keepNewest(std::map<std::string, Value>& entries, std::size_t limit, Keep keep, Updated updated) {
    // Holds copies of the keys, which stay good while entries are taken out of the map below.
    std::vector<std::pair<Date, std::string>> kept;
    for (const auto& [key, value] : entries)
        if (keep(value)) kept.emplace_back(updated(value), key);
    // Newest first, so the cut below drops the oldest. Entries with equal dates have no fixed
    // order, and either may fall at the cut.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (kept.size() > limit) kept.resize(limit);
    std::map<std::string, Value> result;
    // extract moves the map node itself, so snapshots with their hours and marks aren't copied.
    // What is left behind goes away with the assignment.
    for (const auto& entry : kept) result.insert(entries.extract(entry.second));
    entries = std::move(result);
}

}  // namespace

// Stale and unusable entries go before the limit is applied, so they don't crowd out good ones: of
// 30 places with 27 usable, the 3 oldest of those 27 go and 24 stay.
void pruneWeatherCache(WeatherCache& cache, Date now) {
    keepNewest(
        cache.places, WeatherCache::placeLimit,
        [&](const WeatherLocated& located) {
            return isUsable(located.place) && isFresh(located.updated, now, weatherPlaceLifetime);
        },
        [](const WeatherLocated& located) { return located.updated; });
    keepNewest(
        cache.forecasts, WeatherCache::forecastLimit,
        [&](const WeatherSnapshot& snapshot) {
            return snapshot.isValid() && isFresh(snapshot.updated, now, weatherSavedLifetime);
        },
        [](const WeatherSnapshot& snapshot) { return snapshot.updated; });
}

// Neither checks the version nor prunes; readWeatherCache() does both after this call.
WeatherCache decodeWeatherCache(std::string_view text) {
    JsonDocument document(text);
    return decodeJson<WeatherCache>(document.root());
}

WeatherCache readWeatherCache(const std::filesystem::path& file, Date now) {
    std::error_code failure;
    auto size = std::filesystem::file_size(file, failure);
    // The size is checked before anything is loaded. With the error code, a missing file shows up
    // as a failure instead of an exception.
    if (failure || size >= WeatherCache::fileSizeLimit) return {};
    try {
        auto cache = decodeWeatherCache(readFile(file));
        // There is no conversion between versions: another number means starting over with an
        // empty cache of the current version.
        if (cache.version != WeatherCache::currentVersion) return {};
        pruneWeatherCache(cache, now);
        return cache;
    } catch (const std::exception&) {
        return {};
    }
}

void writeWeatherCache(const std::filesystem::path& file, const WeatherCache& cache) {
    std::string text;
    try {
        // Encoded before the disk is touched, so a failure here leaves the previous file as it
        // was.
        text = encodeDocument(cache);
    } catch (const std::exception&) {
        return;
    }
    std::error_code failure;
    auto folder = file.parent_path();
    if (!std::filesystem::exists(folder, failure)) {
        try {
            // A failure here is swallowed, as the write below then fails too and is caught in its
            // turn.
            makeDirectory(folder, 0700);
        } catch (const std::exception&) {
        }
    }
    try {
        writeFileAtomically(file, text, 0600);
        // Replaces the file's whole mode with read and write for the owner; the error code keeps a
        // refusal from throwing.
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, failure);
    } catch (const std::exception&) {
    }
}

// Leading, trailing and repeated whitespace disappears; blank input gives an empty string.
std::string weatherCityQuery(std::string_view city) {
    std::string joined;
    for (const auto& word : whitespaceSeparatedWords(city)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

std::string weatherCityKey(std::string_view city) { return folded(weatherCityQuery(city)); }

std::string coordinateText(double value) {
    std::string text = formatDouble(value);
    // Without the check for an exponent, a text such as 1e-07 would become 1e-07.0, which is no
    // number. Non-finite values are left as formatted.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The coordinate goes in unrounded, so fixes a few metres apart have separate entries. The
// temperature unit isn't part of the key, since snapshots are in Celsius and shownDegrees()
// converts for display.
std::string weatherForecastKey(double latitude, double longitude, std::string_view provider) {
    return coordinateText(latitude) + "," + coordinateText(longitude) + ":" +
           (provider == "open-meteo" ? "open" : "automatic");
}

std::int64_t shownDegrees(double celsius, bool fahrenheit) {
    // Converts before rounding, so the error isn't scaled up: 21.5 °C is 70.7 °F and shows 71,
    // while rounding to 22 first would show 72. The value has to be finite, as the integer cast
    // below is undefined for NaN.
    double degrees = fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    return static_cast<std::int64_t>(std::round(degrees));
}

}  // namespace mirl
