/*
 * Runs a location monitor between a hand-fed location source and the weather service, and runs the
 * daily refresh budget both behind the monitor and on its own. A fix sent through the source's
 * signal reaches the monitor, which weighs distance and the day's count before it asks the service
 * for a forecast; the fake provider's count of open calls shows whether it did. Clock, settings
 * and stored defaults live in the fixture and are shared with the monitor, so a test steers it by
 * changing them between two events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/weather/WeatherLocationMonitor.h"
#include "core/weather/WeatherService.h"
#include "support/FakeWeather.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"

namespace mirl {
namespace {

// A location service answered by the test.
struct FakeLocationSource final : LocationSource {
    // Access starts out granted, so tests about moves need no permission step.
    LocationAuthorization status = LocationAuthorization::authorizedAlways;
    int authorizationRequests = 0;
    int locationRequests = 0;
    bool monitoring = false;

    LocationAuthorization authorizationStatus() const override { return status; }
    void requestAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }
    void startMonitoringSignificantChanges() override { monitoring = true; }
    void stopMonitoringSignificantChanges() override { monitoring = false; }

    void answer(LocationAuthorization answered) {
        // The status is stored before the signal goes out, so a handler that reads
        // authorizationStatus() finds the new answer.
        status = answered;
        authorizationChanged.emit();
    }
    void move(double latitude, double longitude, double accuracy = 100) {
        locationsUpdated.emit(std::vector<LocationFix>{{latitude, longitude, accuracy}});
    }
};

// The latitude `metres` north of `latitude` along a meridian.
double north(double latitude, double metres) {
    // Metres over the earth's radius give radians, then degrees: 2000 m is about 0.018 degrees.
    // With the longitude kept the same, this is the full distance between the two points.
    return latitude + metres / 6'371'000 * 180 / std::numbers::pi;
}

class WeatherLocationTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::FakeWeather fake;
    // Without a cache file nothing is written.
    test::ManualBackgroundQueue background;
    WeatherService weather{std::nullopt, clock, fake.providers(), background};
    test::MemoryUserDefaults defaults;
    FakeLocationSource source;
    // The monitor reads this through a callback, so an assignment takes effect without telling it.
    // The monitor is declared last because it is built from the members above and must be
    // destroyed before them.
    WeatherLocationSettings settings{true, false, "automatic"};
    // Days of 86,400 s from the reference date, so the test moves across midnight by hand.
    WeatherLocationMonitor monitor{weather,
                                   source,
                                   defaults,
                                   [this] { return settings; },
                                   [this] { return clock.now(); },
                                   [](Date d) { return std::floor(d.unixSeconds() / 86400) * 86400; }};

    int refreshes() const { return fake.openCalls; }
    void answerForecasts() {
        while (!fake.openForecasts.empty()) fake.answerOpen(test::snapshotAt(10));
    }
};

TEST_F(WeatherLocationTest, TheFirstLocationRefreshesAndIsRecordedWithoutCounting) {
    monitor.startUp();
    EXPECT_EQ(source.locationRequests, 1);
    EXPECT_TRUE(weather.loading.get());
    // The first request is still waiting for its fix, so a second call must not send another.
    monitor.requestLocation();
    EXPECT_EQ(source.locationRequests, 1);
    source.move(38.72, -9.14);
    EXPECT_EQ(refreshes(), 1);
    answerForecasts();
    EXPECT_EQ(weather.city.get(), "current location");
    EXPECT_TRUE(source.monitoring);
    EXPECT_EQ(defaults.doubleValue("mirl.weather.location.latitude"), 38.72);
    EXPECT_FALSE(defaults.integer("mirl.weather.location.count"));
}

TEST_F(WeatherLocationTest, MovesRefreshWithinTheDailyBudget) {
    monitor.startUp();
    source.move(10, 20);
    answerForecasts();
    double latitude = 10;
    for (int i = 0; i < 3; ++i) {
        // Each step is 2000 m from the last counted place, far enough to refresh. With the
        // uncounted first fix that makes 1 + 3 = 4 forecasts, and the three counted ones use up
        // the day.
        latitude = north(latitude, 2000);
        source.move(latitude, 20);
        answerForecasts();
    }
    EXPECT_EQ(refreshes(), 4);
    source.move(north(latitude, 5000), 20);
    EXPECT_EQ(refreshes(), 4);
    // The refused move does not become the counted place; after midnight the budget is new.
    clock.advance(std::chrono::hours(24));
    // Measured from the last accepted latitude, 999 m is too near even with a new budget. The
    // extra centimetre in the next move keeps rounding in the degree conversion from deciding the
    // result.
    source.move(north(latitude, 999), 20);
    EXPECT_EQ(refreshes(), 4);
    source.move(north(latitude, 1000.01), 20);
    EXPECT_EQ(refreshes(), 5);
}

TEST_F(WeatherLocationTest, DistanceIsMeasuredFromTheLastCountedPlace) {
    monitor.startUp();
    source.move(10, 20);
    answerForecasts();
    source.move(north(10, 600), 20);
    EXPECT_EQ(refreshes(), 1);
    // This fix is only 600 m from the one before but 1200 m from the first place. Were the refused
    // 600 m fix taken as the new reference, slow movement would never refresh.
    source.move(north(10, 1200), 20);
    EXPECT_EQ(refreshes(), 2);
    // The first fix sets the reference without using the budget, so two forecasts leave a count of
    // 1.
    EXPECT_EQ(defaults.integer("mirl.weather.location.count"), 1);
}

TEST_F(WeatherLocationTest, FixesWithNegativeAccuracyAreIgnored) {
    monitor.startUp();
    source.locationsUpdated.emit(std::vector<LocationFix>{{1, 2, -1}, {3, 4, -5}});
    EXPECT_EQ(refreshes(), 0);
    EXPECT_FALSE(monitor.lastLocation());
    // The newest fix is unusable, so the one before it in the same batch is taken.
    source.locationsUpdated.emit(std::vector<LocationFix>{{1, 2, 10}, {3, 4, -5}});
    ASSERT_TRUE(monitor.lastLocation());
    EXPECT_EQ(monitor.lastLocation()->latitude, 1);
}

TEST_F(WeatherLocationTest, SwitchingOffForgetsWhereTheComputerWas) {
    monitor.startUp();
    source.move(10, 20);
    // Switching off stops the monitoring and also erases the stored coordinates, not just the copy
    // in memory.
    monitor.setEnabled(false, false);
    EXPECT_FALSE(source.monitoring);
    EXPECT_FALSE(monitor.lastLocation());
    EXPECT_FALSE(defaults.value("mirl.weather.location.latitude"));
    EXPECT_FALSE(defaults.value("mirl.weather.location.longitude"));
}

TEST_F(WeatherLocationTest, TheAccessQuestionAndItsAnswers) {
    struct Case {
        LocationAuthorization answer;
        int locationRequests;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {LocationAuthorization::authorizedAlways, 1, std::nullopt},
        {LocationAuthorization::denied, 0, WeatherLocationMonitor::deniedText},
        {LocationAuthorization::restricted, 0, WeatherLocationMonitor::deniedText},
    };
    for (const auto& c : cases) {
        // One monitor serves all cases, so the counters and the status are put back by hand.
        source.authorizationRequests = 0;
        source.locationRequests = 0;
        source.status = LocationAuthorization::notDetermined;
        // A plain refresh must not bring up the access question; it only reports that it was not
        // asked. Switching on with setEnabled(true, true) asks it and clears that message while
        // the answer is awaited.
        monitor.refreshCurrentLocation();
        EXPECT_EQ(weather.error.get(), std::string(WeatherLocationMonitor::notAskedText));
        EXPECT_EQ(source.authorizationRequests, 0);
        monitor.setEnabled(true, true);
        EXPECT_EQ(source.authorizationRequests, 1);
        EXPECT_TRUE(weather.loading.get());
        EXPECT_FALSE(weather.error.get());
        source.answer(c.answer);
        EXPECT_EQ(source.locationRequests, c.locationRequests);
        EXPECT_EQ(weather.error.get(), c.error);
        // Switched off again, so the next case goes through the whole change from off to on.
        monitor.setEnabled(false, false);
    }
}

TEST_F(WeatherLocationTest, ALocationFailureIsShownOnlyWhileCurrentLocationIsOn) {
    monitor.startUp();
    source.failed.emit();
    EXPECT_EQ(weather.error.get(), std::string(WeatherLocationMonitor::failedText));
    EXPECT_FALSE(weather.loading.get());
    EXPECT_FALSE(monitor.awaitingInitialLocation());
    // Cleared by hand, so that a message from the second failure could not be mistaken for the
    // first one.
    weather.error = std::nullopt;
    settings.usesCurrentLocation = false;
    source.failed.emit();
    source.move(1, 2);
    EXPECT_FALSE(weather.error.get());
    EXPECT_FALSE(monitor.lastLocation());
}

TEST_F(WeatherLocationTest, ARefreshUsesTheLastLocationWithoutTheBudget) {
    monitor.startUp();
    source.move(10, 20);
    answerForecasts();
    for (int i = 0; i < 5; ++i) monitor.refreshCurrentLocation();
    EXPECT_EQ(source.locationRequests, 1);
    // The forecast is still fresh: no request either.
    EXPECT_EQ(fake.openCalls, 1);
    EXPECT_EQ(weather.city.get(), "current location");
}

TEST(WeatherLocationBudget, DaysEndAtLocalMidnight) {
    const char* previous = std::getenv("TZ");
    // Copied at once, since a later setenv may invalidate the pointer that getenv returned.
    std::string saved = previous ? previous : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 2026-01-15 04:59:59 UTC is 23:59:59 the day before in New York.
    Date beforeMidnight = Date::fromUnixSeconds(1768453199);
    // 23:59:59 is 86,399 s after local midnight; one second later the time is itself the start of
    // a day.
    EXPECT_EQ(localDayStart(beforeMidnight), 1768453199 - 86399);
    EXPECT_EQ(localDayStart(beforeMidnight.addingSeconds(1)), 1768453200);

    test::MemoryUserDefaults defaults;
    WeatherLocationRefreshBudget budget(defaults, localDayStart);
    // Used directly, the budget counts its first place too, so three steps of 1500 m exhaust it.
    // The fourth is refused for the count and not the distance, and passes one second later, on
    // the next day.
    double latitude = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget.allowRefresh({latitude = north(latitude, 1500), 0, 1}, beforeMidnight));
    EXPECT_FALSE(budget.allowRefresh({latitude = north(latitude, 1500), 0, 1}, beforeMidnight));
    EXPECT_TRUE(budget.allowRefresh({north(latitude, 1500), 0, 1}, beforeMidnight.addingSeconds(1)));

    // The time zone belongs to the whole process. The checks above are EXPECT and not ASSERT, so a
    // failed one still reaches this restore.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace mirl
