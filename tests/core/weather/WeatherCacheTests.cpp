/*
 * Checks the stored weather cache: what is read back from disk, which entries pruning drops, how
 * the file is written and how its keys are formed. Ages are measured against one fixed moment that
 * the tests pass in, so the results don't depend on the machine's clock. Content that can't be
 * accepted reads as an empty cache and not as an error, so most checks compare sizes or whole
 * caches.
 */
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/weather/WeatherRecords.h"
#include "support/FakeWeather.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

const Date now{800000000.0};

// Makes a snapshot that pruning keeps unless a test spoils it. A negative age puts its time after
// now.
WeatherSnapshot fresh(double celsius, double age = 60) {
    auto snapshot = test::snapshotAt(celsius);
    snapshot.updated = now.addingSeconds(-age);
    return snapshot;
}

std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    // The mask leaves only the nine read, write and execute bits, so a set-group-ID bit inherited
    // from a parent folder can't upset a comparison.
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

TEST(WeatherCache, AFileOfFourMebibytesIsNotRead) {
    test::TempDir dir;
    WeatherCache cache;
    cache.forecasts["1.0,2.0:open"] = fresh(10);
    std::string text = encodeDocument(cache);
    for (std::uintmax_t size : {WeatherCache::fileSizeLimit - 1, WeatherCache::fileSizeLimit}) {
        // JSON allows spaces after the document, so the padded text stays valid and only its size
        // differs. One byte below the limit is read; the limit itself isn't.
        std::string padded = text + std::string(size - text.size(), ' ');
        writeFileAtomically(dir / "weather-v1.json", padded);
        EXPECT_EQ(readWeatherCache(dir / "weather-v1.json", now).forecasts.size(),
                  size < WeatherCache::fileSizeLimit ? 1u : 0u)
            << size;
    }
}

TEST(WeatherCache, AnotherVersionOrABrokenFileReadsEmpty) {
    test::TempDir dir;
    WeatherCache cache;
    cache.forecasts["1.0,2.0:open"] = fresh(10);
    std::string good = encodeDocument(cache);
    std::string version2 = good;
    // The 11 is the length of the text being replaced. If the encoder wrote it differently, find
    // would return npos and replace would throw std::out_of_range, so the test can't pass by
    // changing nothing.
    version2.replace(version2.find("\"version\":1"), 11, "\"version\":2");
    std::string otherSource = good;
    otherSource.replace(otherSource.find("openMeteo"), 9, "darkSky");
    // The last text lacks forecasts. One missing or unknown part empties the whole result; nothing
    // is kept in part.
    for (const std::string& text : {version2, otherSource, std::string("{"), std::string("[]"),
                                    std::string(R"({"version":1,"places":{}})")}) {
        writeFileAtomically(dir / "weather-v1.json", text);
        EXPECT_EQ(readWeatherCache(dir / "weather-v1.json", now), WeatherCache{}) << text;
    }
    // The unchanged text reads back in full, so the failures above come from the changes made to
    // it.
    writeFileAtomically(dir / "weather-v1.json", good);
    EXPECT_EQ(readWeatherCache(dir / "weather-v1.json", now), cache);
}

TEST(WeatherCache, PruningDropsInvalidAndOldEntries) {
    struct Case {
        const char* what;
        WeatherSnapshot snapshot;
        bool kept;
    };
    auto http = fresh(10);
    http.attributionURL = "http://open-meteo.com/";
    auto noScheme = fresh(10);
    noScheme.attributionURL = "open-meteo.com";
    auto attributed = [](const char* address) {
        auto s = fresh(10);
        s.attributionURL = address;
        return s;
    };
    auto wet = [](std::optional<double> chance) {
        auto s = fresh(10);
        s.hours.push_back({now, 10, std::nullopt, chance});
        return s;
    };
    // The snapshot itself is at 10 degrees, but a single hour out of range is enough to drop all
    // of it.
    auto hotHour = fresh(10);
    hotHour.hours.push_back({now, 81, std::nullopt, std::nullopt});
    // Temperatures from -120 to 80 and chances from 0 to 1 pass, limits included. Age is strict:
    // 21600 seconds, six hours, is too old and 21599 isn't. Schemes are compared without regard to
    // case, and plain http passes only for the local addresses.
    const Case cases[] = {
        {"http attribution", http, false},
        {"no scheme", noScheme, false},
        // A self-hosted server on the local network links its own page.
        {"local http attribution", attributed("http://127.0.0.1:8080/"), true},
        {"local network http attribution", attributed("http://192.168.1.20/about"), true},
        {"https in capitals", attributed("HTTPS://open-meteo.com/"), true},
        {"http in capitals, public", attributed("HTTP://open-meteo.com/"), false},
        {"81 °C", fresh(81), false},
        {"80 °C", fresh(80), true},
        {"−120 °C", fresh(-120), true},
        {"−121 °C", fresh(-121), false},
        {"hour at 81 °C", hotHour, false},
        {"chance 1.5", wet(1.5), false},
        {"chance 0", wet(0), true},
        {"chance 1", wet(1), true},
        {"chance −0.1", wet(-0.1), false},
        {"6 hours old", fresh(10, 21600), false},
        {"just under 6 hours", fresh(10, 21599), true},
        {"in the future", fresh(10, -1), false},
    };
    for (const auto& c : cases) {
        // A new cache for each case keeps the limit on the number of forecasts from dropping
        // anything.
        WeatherCache cache;
        cache.forecasts["k"] = c.snapshot;
        pruneWeatherCache(cache, now);
        EXPECT_EQ(cache.forecasts.size(), c.kept ? 1u : 0u) << c.what;
    }

    WeatherCache places;
    // Places last 30 days, which is 2592000 seconds: that exact age goes, and one second less
    // stays. A time one second ahead and a longitude of 181 are refused as well.
    places.places["old"] = {{"Old", 1, 2}, now.addingSeconds(-2592000)};
    places.places["young"] = {{"Young", 1, 2}, now.addingSeconds(-2591999)};
    places.places["future"] = {{"Future", 1, 2}, now.addingSeconds(1)};
    places.places["far"] = {{"Far", 1, 181}, now};
    pruneWeatherCache(places, now);
    ASSERT_EQ(places.places.size(), 1u);
    EXPECT_EQ(places.places.begin()->first, "young");
}

TEST(WeatherCache, TheNewestTwentyFourPlacesAndEightForecastsStay) {
    WeatherCache cache;
    // The ages run from 0 to 2900 seconds, far below 30 days, so only the count can drop a place.
    // A higher number means older, so p23 is the twenty-fourth and last to stay.
    for (int i = 0; i < 30; ++i)
        cache.places["p" + std::to_string(i)] = {{"P", 1, 2}, now.addingSeconds(-100.0 * i)};
    // These are ten seconds apart, which makes f8 the oldest of nine and the one to go.
    for (int i = 0; i < 9; ++i) cache.forecasts["f" + std::to_string(i)] = fresh(10, 10.0 * i);
    pruneWeatherCache(cache, now);
    EXPECT_EQ(cache.places.size(), 24u);
    EXPECT_EQ(cache.places.count("p23"), 1u);
    EXPECT_EQ(cache.places.count("p24"), 0u);
    EXPECT_EQ(cache.forecasts.size(), 8u);
    EXPECT_EQ(cache.forecasts.count("f8"), 0u);
}

TEST(WeatherCache, AbsentOptionalsStayAbsent) {
    WeatherCache cache;
    cache.forecasts["k"] = fresh(10);
    std::string text = encodeDocument(cache);
    // An absent value leaves its key out of the text altogether; it isn't written as null.
    EXPECT_EQ(text.find("appleRetryAfter"), std::string::npos);
    EXPECT_EQ(text.find("lightMark"), std::string::npos);
    auto read = decodeWeatherCache(text);
    EXPECT_FALSE(read.appleRetryAfter);
    EXPECT_FALSE(read.forecasts["k"].lightMark);
    EXPECT_FALSE(read.forecasts["k"].darkMark);
}

TEST(WeatherCache, WritingMakesAPrivateFolderAndFile) {
    test::TempDir dir;
    // The folder doesn't exist yet, so writing has to create it, open to its owner only.
    auto file = dir / "app.quorvel.mirl" / "weather-v1.json";
    writeWeatherCache(file, WeatherCache{});
    EXPECT_EQ(permissionsOf(dir / "app.quorvel.mirl"), std::filesystem::perms(0700));
    EXPECT_EQ(permissionsOf(file), std::filesystem::perms(0600));
    // Loosens the file on purpose: writing over it must bring back 0600, not keep the mode it
    // finds.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    writeWeatherCache(file, WeatherCache{});
    EXPECT_EQ(permissionsOf(file), std::filesystem::perms(0600));
    EXPECT_EQ(readFile(file), R"({"version":1,"places":{},"forecasts":{}})");
}

TEST(WeatherKeys, FormsOfCityAndForecastKeys) {
    // The city key ignores outer spaces, case and accents. The query keeps case and accents and
    // only tidies the spaces, as it is meant to be sent.
    EXPECT_EQ(weatherCityKey("  Zürich "), weatherCityKey("zurich"));
    EXPECT_EQ(weatherCityKey(" \t "), "");
    EXPECT_EQ(weatherCityQuery("  São  Paulo "), "São Paulo");
    EXPECT_EQ(weatherForecastKey(45, -73.5, "open-meteo"), "45.0,-73.5:open");
    EXPECT_EQ(weatherForecastKey(52.52, 13.41, "automatic"), "52.52,13.41:automatic");
    // The provider name must match exactly. With capitals it isn't recognised and gets the
    // automatic key.
    EXPECT_EQ(weatherForecastKey(52.52, 13.41, "Open-Meteo"), "52.52,13.41:automatic");
}

}  // namespace
}  // namespace mirl
