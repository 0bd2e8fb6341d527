/*
 * Runs the Open-Meteo providers over real HTTP against a server on this machine, and checks the
 * requests sent, the values read and the errors returned. The fixture stores the server's address
 * in the user defaults; a handler answers with the body and status a test has set and records each
 * target. The forecast and geocode helpers start a request and run the queue until the callback
 * arrives, so a test can set the body, call and look at the outcome in turn. The table tests at
 * the end need no server.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/network/AssetTransfer.h"
#include "core/weather/OpenMeteo.h"
#include "core/weather/WeatherProviders.h"
#include "support/LoopbackServer.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

// An Open-Meteo stand-in on 127.0.0.1 answering each path with the body (and status) the test
// sets, recording the requested targets.
class OpenMeteoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // httplib runs handlers on its own worker threads, so the recorded targets are written
        // under the lock, and tests take the same lock to read them.
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            targets.push_back(request.target);
            response.status = status;
            response.set_content(body, "application/json");
        };
        // Both routes are registered before the server starts, so the handler table doesn't change
        // while requests come in.
        server.server.Get("/v1/forecast", answer);
        server.server.Get("/v1/search", answer);
        server.start();
        // The path stored here is expected to be dropped: requests still arrive at /v1/forecast.
        // The geocoding address has no path at all, and both forms must work.
        defaults.setString(std::string(OpenMeteoAddresses::forecastKey), server.url("/ignored/path"));
        defaults.setString(std::string(OpenMeteoAddresses::geocodingKey), server.url(""));
        // The addresses aren't fixed by this call. PlainHttpIsOnlyForTheLocalNetwork changes one
        // afterwards and expects the change to count.
        providers = openMeteoProviders(queue, defaults, clock);
    }

    WeatherOutcome<WeatherSnapshot> forecast(double latitude, double longitude) {
        std::optional<WeatherOutcome<WeatherSnapshot>> outcome;
        providers.openForecast({"x", latitude, longitude}, [&](auto result) { outcome = std::move(result); });
        // The result is delivered through the queue, which nobody else runs here, so the helper
        // has to run it until the callback has filled outcome.
        EXPECT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        // If no answer came, the failure is already recorded above and the caller gets an outcome
        // with neither value nor error.
        return outcome.value_or(WeatherOutcome<WeatherSnapshot>{});
    }
    WeatherOutcome<WeatherPlace> geocode(const std::string& name) {
        std::optional<WeatherOutcome<WeatherPlace>> outcome;
        providers.geocode(name, [&](auto result) { outcome = std::move(result); });
        EXPECT_TRUE(queue.runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(WeatherOutcome<WeatherPlace>{});
    }
    // An exception_ptr can't be looked into directly, so the error is thrown again to reach its
    // message. The pointer must not be null. The tests call this behind << on an assertion, where
    // it is evaluated only if the assertion fails.
    static std::string errorText(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // Gives no code for any other type of error, which lets a test tell a URLError from, say, a
    // decoding failure. As above, the pointer must not be null.
    static std::optional<URLError::Code> urlCode(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const URLError& e) {
            return e.code();
        } catch (...) {
            return std::nullopt;
        }
    }

    test::LoopbackServer server;
    test::WaitingMainQueue queue;
    test::ManualClock clock;
    test::MemoryUserDefaults defaults;
    // Declared after the queue, clock and defaults it is built from, so it is destroyed before
    // them.
    WeatherProviders providers;
    std::mutex lock;
    std::vector<std::string> targets;
    std::string body;
    int status = 200;
};

TEST_F(OpenMeteoTest, TheForecastQueryIsFixedAndInOrder) {
    body = R"({"current":{"temperature_2m":21.4,"weather_code":2}})";
    auto first = forecast(52.52, 13.41);
    auto second = forecast(13.0, -0.5);
    ASSERT_TRUE(first.value);
    ASSERT_TRUE(second.value);
    std::lock_guard guard(lock);
    // The whole target is compared, so the order of the parameters counts, as does the spelling of
    // numbers: 13.0 keeps its decimal and 52.52 gets no extra digits.
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "/v1/forecast?latitude=52.52&longitude=13.41&current=temperature_2m,weather_code&"
                           "hourly=temperature_2m,weather_code,precipitation_probability&timeformat=unixtime&"
                           "forecast_days=2",
                           "/v1/forecast?latitude=13.0&longitude=-0.5&current=temperature_2m,weather_code&"
                           "hourly=temperature_2m,weather_code,precipitation_probability&timeformat=unixtime&"
                           "forecast_days=2"}));
}

TEST_F(OpenMeteoTest, AForecastWithoutHoursKeepsTheCurrentWeather) {
    // There is no hourly object at all, which is allowed, and the unasked latitude field is
    // ignored.
    body = R"({"current":{"temperature_2m":21.4,"weather_code":2},"latitude":1})";
    auto outcome = forecast(1, 2);
    ASSERT_TRUE(outcome.value) << errorText(outcome.error);
    const auto& s = *outcome.value;
    EXPECT_EQ(s.celsius, 21.4);
    EXPECT_EQ(s.condition, "partly cloudy");
    EXPECT_EQ(s.icon, rawValue(MirlIcon::partlyCloudy));
    EXPECT_TRUE(s.hours.empty());
    EXPECT_EQ(s.source, WeatherSnapshot::Source::openMeteo);
    EXPECT_EQ(s.attributionURL, "https://open-meteo.com/");
    // Exact equality works because the time comes from the test's own clock.
    EXPECT_EQ(s.updated, clock.now());
    EXPECT_TRUE(s.isValid());
}

// Builds a JSON array that counts up from value: series(3, 0) gives [0.000000,1.000000,2.000000],
// as std::to_string writes six decimals. Weather codes made this way must therefore be accepted as
// integers although they are written with a fraction.
std::string series(int count, double value) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(value + i);
    return text + "]";
}

TEST_F(OpenMeteoTest, HourlySeriesArePairedByIndex) {
    struct Case {
        int times, temperatures, codes, chances;
        std::size_t hours;
    };
    // The shorter of times and temperatures sets the number of hours, so 48 and 47 give 47. Codes
    // and chances don't limit it: with 10 of each there are still 48 hours, and those from index
    // 10 on lack an icon and a chance.
    const Case cases[] = {{48, 47, 48, 48, 47}, {47, 48, 48, 48, 47}, {48, 48, 10, 10, 48}};
    for (const auto& c : cases) {
        body = R"({"current":{"temperature_2m":1,"weather_code":0},"hourly":{"time":)" +
               series(c.times, 1.8e9) + R"(,"temperature_2m":)" + series(c.temperatures, 0) +
               R"(,"weather_code":)" + series(c.codes, 0) + R"(,"precipitation_probability":)" +
               series(c.chances, 0) + "}}";
        auto outcome = forecast(1, 2);
        ASSERT_TRUE(outcome.value) << errorText(outcome.error);
        const auto& hours = outcome.value->hours;
        ASSERT_EQ(hours.size(), c.hours);
        // Each series grows by one per entry, so the values at index 1 show that time, temperature
        // and code were taken from the same position.
        EXPECT_EQ(hours[1].date, Date::fromUnixSeconds(1.8e9 + 1));
        EXPECT_EQ(hours[1].celsius, 1);
        EXPECT_EQ(hours[1].icon, rawValue(MirlIcon::partlyCloudy));
        // Index 9 is the last with a code in the short series, and index 10 the first without one.
        EXPECT_EQ(hours[9].icon.has_value(), true);
        EXPECT_EQ(hours[10].icon.has_value(), c.codes > 10);
        EXPECT_EQ(hours[10].precipitationChance.has_value(), c.chances > 10);
    }
    // With no weather_code series at all, the hours still arrive, just without icons. Percentages
    // become fractions, 100 giving 1.0, and a chance of 0 stays a value rather than counting as
    // absent.
    body =
        R"({"current":{"temperature_2m":1,"weather_code":0},"hourly":{"time":[1,2],"temperature_2m":[1,2],)"
        R"("precipitation_probability":[100,0]}})";
    auto outcome = forecast(1, 2);
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->hours[0].precipitationChance, 1.0);
    EXPECT_EQ(outcome.value->hours[1].precipitationChance, 0.0);
    EXPECT_FALSE(outcome.value->hours[0].icon);
}

TEST_F(OpenMeteoTest, BadAnswersFailWithTheirOwnErrors) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    // The body sent with status 500 would be fine with 200, so the status alone must fail it. An
    // hourly object without time fails the whole forecast, although leaving hourly out is
    // accepted. The string "2" isn't taken for the number 2.
    const Case cases[] = {
        {"a 500", 500, R"({"current":{"temperature_2m":1,"weather_code":0}})"},
        {"malformed JSON", 200, "{\"current\":"},
        {"no current", 200, R"({"hourly":{"time":[],"temperature_2m":[]}})"},
        {"hourly without time", 200,
         R"({"current":{"temperature_2m":1,"weather_code":0},"hourly":{"temperature_2m":[]}})"},
        {"a code that is no integer", 200, R"({"current":{"temperature_2m":1,"weather_code":"2"}})"},
        {"600 KB", 200, std::string(600 * 1024, ' ')},
    };
    for (const auto& c : cases) {
        status = c.status;
        body = c.body;
        auto outcome = forecast(1, 2);
        EXPECT_FALSE(outcome.value) << c.what;
        EXPECT_TRUE(outcome.error) << c.what;
    }
    status = 200;
    // Spaces alone aren't valid JSON either, so the loop above can't tell why this body failed.
    // The type of the error shows that its size was the reason.
    body = std::string(600 * 1024, ' ');
    auto tooLarge = forecast(1, 2);
    ASSERT_TRUE(tooLarge.error);
    EXPECT_THROW(std::rethrow_exception(tooLarge.error), FileReadTooLargeError);
}

TEST_F(OpenMeteoTest, GeocodingSendsTheNameAndTakesTheFirstUsableResult) {
    body = R"({"results":[{"name":"Lisboa","latitude":38.72,"longitude":-9.14,"country":"PT"}]})";
    auto found = geocode("São Paulo & co");
    ASSERT_TRUE(found.value) << errorText(found.error);
    EXPECT_EQ(*found.value, (WeatherPlace{"Lisboa", 38.72, -9.14}));
    {
        // The lock is held only in this block. The handler takes the same mutex, so holding it
        // through the next geocode call would keep the server from answering.
        std::lock_guard guard(lock);
        // The name is sent as percent-encoded UTF-8: ã becomes %C3%A3 and a space %20. The
        // ampersand must become %26, or it would end the name parameter early.
        EXPECT_EQ(targets.back(), "/v1/search?name=S%C3%A3o%20Paulo%20%26%20co&count=1&language=en");
    }

    struct Case {
        const char* body;
        bool found;
    };
    // A missing results list means the same as an empty one. The limits are inclusive, so latitude
    // 90 and longitude -180 pass. Only the first result is looked at: latitude 90.5 means nothing
    // is found, even though a good entry follows.
    const Case cases[] = {
        {R"({"results":[]})", false},
        {R"({"generationtime_ms":0.5})", false},
        {R"({"results":[{"name":"Pole","latitude":90,"longitude":-180}]})", true},
        {R"({"results":[{"name":"Beyond","latitude":90.5,"longitude":0},{"name":"Ok","latitude":1,"longitude":1}]})",
         false},
    };
    for (const auto& c : cases) {
        body = c.body;
        auto outcome = geocode("x");
        EXPECT_EQ(outcome.value.has_value(), c.found) << c.body;
        if (!c.found) {
            // A place that isn't found is reported with this URLError code.
            EXPECT_EQ(urlCode(outcome.error), URLError::Code::cannotFindHost) << c.body;
        }
    }
    // A result without a latitude is a malformed answer and not an unknown place, so the error
    // isn't a URLError.
    body = R"({"results":[{"name":"No latitude","longitude":1}]})";
    auto broken = geocode("x");
    ASSERT_TRUE(broken.error);
    EXPECT_FALSE(urlCode(broken.error));
}

TEST_F(OpenMeteoTest, PlainHttpIsOnlyForTheLocalNetwork) {
    // Replaces the loopback address from SetUp, which is plain http as well but is accepted in the
    // other tests.
    defaults.setString(std::string(OpenMeteoAddresses::forecastKey), "http://api.open-meteo.com");
    auto outcome = forecast(1, 2);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(urlCode(outcome.error), URLError::Code::unsupportedURL);
    std::lock_guard guard(lock);
    // Nothing reached the local server, so the refused request didn't fall back to the earlier
    // address.
    EXPECT_TRUE(targets.empty());
}

TEST(OpenMeteoTables, WeatherCodes) {
    struct Case {
        int code;
        MirlIcon icon;
        const char* text;
    };
    // Codes outside the known groups fall back to rain: 100, -1 and 78, which lies just past the
    // snow code 77.
    const Case cases[] = {
        {0, MirlIcon::sun, "clear skies"},
        {1, MirlIcon::partlyCloudy, "partly cloudy"},
        {2, MirlIcon::partlyCloudy, "partly cloudy"},
        {3, MirlIcon::cloud, "overcast"},
        {45, MirlIcon::fog, "foggy"},
        {48, MirlIcon::fog, "foggy"},
        {71, MirlIcon::snow, "snow"},
        {77, MirlIcon::snow, "snow"},
        {85, MirlIcon::snow, "snow"},
        {86, MirlIcon::snow, "snow"},
        {95, MirlIcon::storm, "thunderstorms"},
        {96, MirlIcon::storm, "thunderstorms"},
        {99, MirlIcon::storm, "thunderstorms"},
        {61, MirlIcon::rain, "rain"},
        {80, MirlIcon::rain, "rain"},
        {100, MirlIcon::rain, "rain"},
        {-1, MirlIcon::rain, "rain"},
        {78, MirlIcon::rain, "rain"},
    };
    for (const auto& c : cases) {
        auto [icon, text] = openMeteoCondition(c.code);
        EXPECT_EQ(icon, c.icon) << c.code;
        EXPECT_EQ(text, c.text) << c.code;
    }
}

TEST(OpenMeteoTables, SymbolNames) {
    struct Case {
        const char* name;
        MirlIcon icon;
    };
    // Several words in a name can match, so their rank matters: bolt wins over rain, and rain over
    // sun and cloud. A cloud with a sun or moon is partly cloudy, and a cloud alone is plain
    // cloud. Matching is case-sensitive, so "Cloud" gets the fallback, sun, just as "wind" does.
    const Case cases[] = {
        {"cloud.sun.rain.fill", MirlIcon::rain},
        {"cloud.bolt.rain", MirlIcon::storm},
        {"cloud.snow", MirlIcon::snow},
        {"cloud.sleet", MirlIcon::snow},
        {"cloud.drizzle", MirlIcon::rain},
        {"sun.haze", MirlIcon::fog},
        {"cloud.fog", MirlIcon::fog},
        {"cloud.moon.fill", MirlIcon::partlyCloudy},
        {"cloud.sun", MirlIcon::partlyCloudy},
        {"cloud.fill", MirlIcon::cloud},
        {"wind", MirlIcon::sun},
        {"Cloud", MirlIcon::sun},
        {"sun.max", MirlIcon::sun},
        {"moon.stars", MirlIcon::sun},
    };
    for (const auto& c : cases) EXPECT_EQ(weatherIcon(c.name), c.icon) << c.name;
}

}  // namespace
}  // namespace mirl
