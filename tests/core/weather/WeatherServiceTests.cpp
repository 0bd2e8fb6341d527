/*
 * Tests the path of a weather refresh: typed city to geocoder, place to forecast provider, result
 * to cache and published values. The fakes hold each request until a test answers or fails it, so
 * the order of answers is under the test's control. Time comes from a manual clock, which decides
 * whether a forecast is fresh, a saved one usable or a failed key still at rest. Building a second
 * service on the same cache file plays a restart of the program.
 */
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/weather/WeatherService.h"
#include "support/FakeWeather.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// Its city key is "zurich" and its forecasts are cached under the coordinates and the provider
// mode, such as "47.37,8.55:automatic".
const WeatherPlace zurich{"Zürich", 47.37, 8.55};

class WeatherServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<WeatherService> make() {
        return std::make_unique<WeatherService>(cacheFile(), clock, fake.providers(), background);
    }
    std::filesystem::path cacheFile() const { return dir / "app.quorvel.mirl" / "weather-v1.json"; }
    // A refresh of Zürich answered by the geocoder and the forecast at `celsius`.
    void refreshAnswered(WeatherService& service, double celsius, const std::string& provider = "automatic") {
        service.refresh("Zürich", false, provider);
        // Both answers are conditional because a cached place sends no geocoding request and a
        // fresh forecast no provider request.
        if (!fake.geocodes.empty()) fake.answerGeocode(zurich);
        if (!fake.openForecasts.empty()) fake.answerOpen(test::snapshotAt(celsius));
    }
    void advance(double seconds) {
        clock.advance(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }

    test::TempDir dir;
    test::ManualClock clock;
    test::FakeWeather fake;
    test::ManualBackgroundQueue background;
    // The cache is written as soon as it is handed over, unless a test holds the jobs back.
    bool writesAtOnce = (background.runsAtOnce = true);
    // Declared last: make() uses the directory, clock, fakes and queue above, and the service must
    // be gone before they are.
    std::unique_ptr<WeatherService> service = make();
};

// The cache is written in a background job, not by the call that changed it; on real threads a
// quit right after a refresh, which waits for the jobs given and not for the main loop, keeps it.
TEST_F(WeatherServiceTest, TheCacheIsWrittenOffTheMainThreadAndAQuitRightAfterARefreshKeepsIt) {
    // Jobs now wait for runAll(), so the missing file shows that refresh() left the writing to the
    // queue.
    background.runsAtOnce = false;
    refreshAnswered(*service, 21.4);
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    EXPECT_GT(background.pendingCount(), 0u);
    background.runAll();
    EXPECT_EQ(readWeatherCache(cacheFile(), clock.now()).places.count("zurich"), 1u);
    // The first service goes before its file is removed, so the one below starts with no cache and
    // has to geocode and fetch for itself.
    service.reset();

    std::filesystem::remove(cacheFile());
    {
        test::ThreadPoolQueue pool;
        WeatherService onThreads(cacheFile(), clock, fake.providers(), pool);
        onThreads.refresh("Zürich", false, "automatic");
        fake.answerGeocode(zurich);
        fake.answerOpen(test::snapshotAt(18));
        // The program quits: the service goes, then the end of the background queue waits.
    }
    auto kept = readWeatherCache(cacheFile(), clock.now());
    EXPECT_EQ(kept.places.count("zurich"), 1u);
    EXPECT_EQ(kept.forecasts.size(), 1u);
}

TEST_F(WeatherServiceTest, TwoRefreshesOfOnePlaceShareOneGeocodingAndOneForecast) {
    int done = 0;
    // Spaces, case and accents do not count in the city key, so both calls have the key "zurich"
    // and the second joins the request of the first. Each still gets its own completion call.
    service->refresh("  Zürich ", true, "automatic", [&] { ++done; });
    service->refresh("zurich", true, "automatic", [&] { ++done; });
    EXPECT_TRUE(service->loading.get());
    ASSERT_EQ(fake.geocodes.size(), 1u);
    fake.answerGeocode(zurich);
    ASSERT_EQ(fake.openForecasts.size(), 1u);
    fake.answerOpen(test::snapshotAt(21.4));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(fake.geocodeNames, std::vector<std::string>{"Zürich"});
    // 21.4 °C is 21.4 × 1.8 + 32 = 70.52 °F, shown as 71.
    EXPECT_EQ(service->temperature.get(), 71);
    // The geocoder's name, not the typed text.
    EXPECT_EQ(service->city.get(), "Zürich");
    EXPECT_FALSE(service->loading.get());
    EXPECT_FALSE(service->error.get());
    EXPECT_EQ(service->updated.get(), clock.now());
    ASSERT_EQ(service->cache().places.size(), 1u);
    EXPECT_EQ(service->cache().places.begin()->first, "zurich");
}

TEST_F(WeatherServiceTest, TheGeocoderIsAskedForTheWordsAsTyped) {
    const char* typed[][2] = {
        {"  São  Paulo ", "São Paulo"},
        {"Київ", "Київ"},
        {"\tがっこう\n", "がっこう"},
    };
    for (const auto& t : typed) {
        service->refresh(t[0], false, "automatic");
        ASSERT_FALSE(fake.geocodes.empty()) << t[0];
        EXPECT_EQ(fake.geocodes.back().name, t[1]);
        // Failing the request closes it, so the next turn finds its own request and not this one.
        fake.failGeocode();
    }
    // The cache key folds case and accents, while the geocoder gets the words with only their
    // spacing tidied.
    EXPECT_EQ(weatherCityKey("  São  Paulo "), "sao paulo");
}

TEST_F(WeatherServiceTest, AFreshForecastIsShownWithoutAskingAndInEitherUnit) {
    refreshAnswered(*service, 21.4);
    // At 899 s the forecast is still fresh. It is kept in Celsius and converted for display, so a
    // change of unit needs no request.
    advance(899);
    service->refresh("zurich", true, "automatic");
    EXPECT_EQ(service->temperature.get(), 71);
    service->refresh("zurich", false, "automatic");
    EXPECT_EQ(service->temperature.get(), 21);
    EXPECT_EQ(fake.openCalls, 1);
    // Another provider mode is another forecast.
    service->refresh("zurich", false, "open-meteo");
    EXPECT_EQ(fake.openCalls, 2);
    fake.answerOpen(test::snapshotAt(3));
    advance(1);
    // 900 s on, the first one is asked again.
    service->refresh("zurich", false, "automatic");
    EXPECT_EQ(fake.openCalls, 3);
    // Places outlast the forecasts: the city was not geocoded again although its forecast had run
    // out.
    EXPECT_TRUE(fake.geocodes.empty());
}

TEST_F(WeatherServiceTest, ARestartWithinFifteenMinutesAsksNothing) {
    refreshAnswered(*service, 21.4);
    // The cache tells where the user is interested in, so only the owner may read the file or
    // enter its folder.
    EXPECT_EQ(std::filesystem::status(dir / "app.quorvel.mirl" / "weather-v1.json").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(dir / "app.quorvel.mirl").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));
    service.reset();
    advance(600);
    service = make();
    // The place and the forecast both come from the file, also for a different spelling of the
    // city. The counts stay at the one request of the first service.
    service->refresh("Zurich", true, "automatic");
    EXPECT_EQ(fake.geocodeNames.size(), 1u);
    EXPECT_EQ(fake.openCalls, 1);
    EXPECT_EQ(service->temperature.get(), 71);
}

TEST_F(WeatherServiceTest, AFailedFetchShowsASavedForecastYoungerThanSixHours) {
    struct Case {
        double age;
        std::optional<std::int64_t> temperature;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {5 * 3600, 10, WeatherService::savedWeatherText},
        {7 * 3600, std::nullopt, WeatherService::unavailableText},
    };
    // Five hours is past the 900 s of freshness, so the service asks again, but within the six
    // hours in which a saved forecast may stand in. After seven hours there is nothing to show but
    // the error.
    for (const auto& c : cases) {
        service = make();
        refreshAnswered(*service, 10);
        advance(c.age);
        service->refresh("zurich", false, "automatic");
        fake.failOpen();
        EXPECT_EQ(service->temperature.get(), c.temperature) << c.age;
        EXPECT_EQ(service->error.get(), c.error) << c.age;
        EXPECT_FALSE(service->loading.get());
        // Without the folder the next service starts with an empty cache and cannot fall back on
        // this case's forecast.
        std::filesystem::remove_all(dir / "app.quorvel.mirl");
        fake.geocodeNames.clear();
    }
}

TEST_F(WeatherServiceTest, FailedKeysRestForFiveMinutes) {
    service->refresh("Atlantis", false, "automatic");
    fake.failGeocode();
    EXPECT_EQ(service->error.get(), std::string(WeatherService::unavailableText));
    EXPECT_EQ(service->city.get(), "");
    // The rest lasts 300 s: at 299 s the city is not asked for again, whatever its case, and one
    // second later it is.
    advance(299);
    service->refresh("atlantis", false, "automatic");
    EXPECT_TRUE(fake.geocodes.empty());
    EXPECT_FALSE(service->loading.get());
    advance(1);
    service->refresh("atlantis", false, "automatic");
    EXPECT_EQ(fake.geocodes.size(), 1u);
    // Any valid place will do here; it moves the refresh on from geocoding to the forecast.
    fake.answerGeocode(zurich);

    // The forecast key rests in the same way.
    fake.failOpen();
    // The forecast failed just now, so its own 300 s start here: no request after 100 s, a second
    // one after 100 + 200.
    advance(100);
    service->refresh("atlantis", false, "automatic");
    EXPECT_EQ(fake.openCalls, 1);
    EXPECT_EQ(service->error.get(), std::string(WeatherService::unavailableText));
    advance(200);
    service->refresh("atlantis", false, "automatic");
    EXPECT_EQ(fake.openCalls, 2);
}

TEST_F(WeatherServiceTest, AnOutOfRangePlaceCountsAsNotFound) {
    service->refresh("Nowhere", false, "automatic");
    // Latitude ends at 90, so 90.5 is refused before the place is cached or a forecast is
    // requested.
    fake.answerGeocode({"Nowhere", 90.5, 0});
    EXPECT_EQ(service->error.get(), std::string(WeatherService::unavailableText));
    EXPECT_TRUE(service->cache().places.empty());
    EXPECT_EQ(fake.openCalls, 0);
}

TEST_F(WeatherServiceTest, OnlyTheLatestRefreshPublishesButEveryResultIsCached) {
    service->refresh("Zürich", false, "automatic");
    fake.answerGeocode(zurich);
    service->refresh("Oslo", false, "automatic");
    // This answers Zürich while Oslo is the current refresh. It is stored for later use but must
    // neither show 30° nor end the loading state that now belongs to Oslo.
    fake.answerOpen(test::snapshotAt(30));
    EXPECT_FALSE(service->temperature.get());
    EXPECT_TRUE(service->loading.get());
    EXPECT_EQ(service->cache().forecasts.count("47.37,8.55:automatic"), 1u);
    fake.answerGeocode({"Oslo", 59.91, 10.75});
    fake.answerOpen(test::snapshotAt(-0.5));
    // -0.5 rounds away from zero to -1.
    EXPECT_EQ(service->temperature.get(), -1);
    EXPECT_EQ(service->city.get(), "Oslo");
    EXPECT_FALSE(service->loading.get());
}

TEST_F(WeatherServiceTest, ABlankCityClearsTheWeatherWithoutAMessage) {
    refreshAnswered(*service, 12);
    // Only spaces remain nothing after trimming, which means that no city is set and is not
    // reported as a failure.
    service->refresh("   ", false, "automatic");
    EXPECT_FALSE(service->temperature.get());
    EXPECT_TRUE(service->hours->empty());
    EXPECT_EQ(service->city.get(), "");
    EXPECT_FALSE(service->error.get());
    EXPECT_FALSE(service->loading.get());
    EXPECT_FALSE(service->updated.get());
}

TEST_F(WeatherServiceTest, ShownDegreesRoundHalvesAwayFromZero) {
    struct Case {
        double celsius;
        bool fahrenheit;
        std::int64_t shown;
    };
    // In Fahrenheit the conversion comes before the rounding: 20.25 °C is 68.45 °F and shows 68.
    // Rounding first would give 20 °C, the same 68, while 21.4 °C would become 69.8 and show 70
    // instead of 71.
    const Case cases[] = {
        {21.4, true, 71}, {20.25, true, 68}, {-0.5, false, -1}, {2.5, false, 3}, {-2.5, false, -3}};
    for (const auto& c : cases) EXPECT_EQ(shownDegrees(c.celsius, c.fahrenheit), c.shown) << c.celsius;
}

TEST_F(WeatherServiceTest, OnlyTheNext24FutureHoursAreShown) {
    std::vector<WeatherSnapshot::Hour> hours;
    // 48 hours from three hours ago on: i = 0 is the present moment and is left out, so the first
    // shown hour is i = 1 with 11°. Of the 44 future hours, 24 are kept.
    for (int i = -3; i < 45; ++i)
        hours.push_back({clock.now().addingSeconds(i * 3600.0), 10.0 + i, rawValue(MirlIcon::rain), 0.5});
    // Index 10 is i = 7, the seventh future hour, which ends up at position 6 of the shown list.
    hours[10].icon = "not an icon";
    service->refresh("Zürich", false, "automatic");
    fake.answerGeocode(zurich);
    auto snapshot = test::snapshotAt(10, hours);
    snapshot.icon = "not an icon";
    fake.answerOpen(snapshot);
    ASSERT_EQ(service->hours->size(), 24u);
    EXPECT_EQ(service->hours->front().date, clock.now().addingSeconds(3600));
    EXPECT_EQ(service->hours->front().temperature, 11);
    // An unknown icon name leaves an hour without an icon, while the current weather falls back to
    // the sun.
    EXPECT_EQ(service->hours->at(6).icon, std::nullopt);
    EXPECT_EQ(service->hours->at(0).icon, MirlIcon::rain);
    EXPECT_EQ(service->hours->at(0).precipitationChance, 0.5);
    EXPECT_EQ(service->icon.get(), MirlIcon::sun);
}

TEST_F(WeatherServiceTest, CurrentLocationIsShownByThatName) {
    // Coordinates go straight to the forecast, so there is no geocoding and no place name to show.
    service->refresh(52.52, 13.41, false, "automatic");
    ASSERT_EQ(fake.openForecasts.size(), 1u);
    EXPECT_EQ(fake.openForecasts.front().place.latitude, 52.52);
    fake.answerOpen(test::snapshotAt(4));
    EXPECT_EQ(service->city.get(), "current location");
    EXPECT_TRUE(fake.geocodes.empty());

    service->refresh(91, 0, false, "automatic");
    EXPECT_EQ(service->error.get(), std::string(WeatherService::unavailableText));
    EXPECT_FALSE(service->loading.get());
}

TEST_F(WeatherServiceTest, AWeatherKitFailurePausesItForFifteenMinutesAcrossARestart) {
    fake.appleAvailable = true;
    service->refresh("Zürich", false, "automatic");
    fake.answerGeocode(zurich);
    // The failure starts a 900 s pause, which is saved with the cache.
    fake.failApple();
    // Open-Meteo stands in within the same fetch.
    fake.answerOpen(test::snapshotAt(5));
    EXPECT_EQ(service->temperature.get(), 5);
    EXPECT_EQ(service->attribution.get(), "Open-Meteo");
    ASSERT_TRUE(service->cache().appleRetryAfter);

    // The pause holds for every place, also after a restart.
    service.reset();
    advance(10);
    service = make();
    service->refresh("Oslo", false, "automatic");
    fake.answerGeocode({"Oslo", 59.91, 10.75});
    EXPECT_EQ(fake.appleCalls, 1);
    fake.answerOpen(test::snapshotAt(6));
    // 10 + 890 = 900 s after the failure WeatherKit is asked again, and its success removes the
    // saved pause.
    advance(890);
    service->refresh("Bern", false, "automatic");
    fake.answerGeocode({"Bern", 46.95, 7.45});
    EXPECT_EQ(fake.appleCalls, 2);
    auto apple = test::snapshotAt(7);
    // The attribution follows the source named in the snapshot.
    apple.source = WeatherSnapshot::Source::apple;
    fake.answerApple(apple);
    EXPECT_EQ(service->attribution.get(), "Apple Weather");
    EXPECT_FALSE(service->cache().appleRetryAfter);
}

TEST_F(WeatherServiceTest, AnImplausibleWeatherKitForecastFailsWithoutOpenMeteo) {
    fake.appleAvailable = true;
    service->refresh("Zürich", false, "automatic");
    fake.answerGeocode(zurich);
    // WeatherKit did answer, but 95 °C is not accepted. Such an answer ends the refresh with an
    // error; the fallback is for a request that failed.
    fake.answerApple(test::snapshotAt(95));
    EXPECT_EQ(fake.openCalls, 0);
    EXPECT_EQ(service->error.get(), std::string(WeatherService::unavailableText));
    EXPECT_TRUE(service->cache().forecasts.empty());
}

TEST_F(WeatherServiceTest, AWeatherKitCancellationNeitherPausesNorFallsBack) {
    fake.appleAvailable = true;
    service->refresh("Zürich", false, "automatic");
    fake.answerGeocode(zurich);
    // A cancelled request says nothing about the state of WeatherKit, so it is kept apart from
    // other errors and starts no pause.
    fake.failApple(URLError::Code::cancelled);
    EXPECT_EQ(fake.openCalls, 0);
    EXPECT_FALSE(service->cache().appleRetryAfter);
}

TEST_F(WeatherServiceTest, TheOpenMeteoModeNeverAsksWeatherKit) {
    fake.appleAvailable = true;
    refreshAnswered(*service, 5, "open-meteo");
    EXPECT_EQ(fake.appleCalls, 0);
    EXPECT_EQ(service->temperature.get(), 5);
}

}  // namespace
}  // namespace mirl
