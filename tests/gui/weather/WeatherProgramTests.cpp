/*
 * Runs the whole program twice on one temporary home folder and checks what it leaves on disk.
 * Before the first run the test writes a session, defaults that point the weather at a loopback
 * server, and a running countdown. The first run must fetch the place and the forecast once each
 * and cache them in a private file; the second must ask for nothing more. The server's counters
 * and the files carry the evidence, since the program is a separate process.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/start/StartTimerService.h"
#include "core/weather/WeatherRecords.h"
#include "support/AcceptedTerms.h"
#include "support/LoopbackServer.h"
#include "support/RunningProgram.h"

using namespace mirl;
using test::Program;
using test::ProgramBus;

namespace {

// Open-Meteo's two endpoints on loopback: Lisbon, at 21.4 °C. Counts what it is asked.
struct OpenMeteoServer {
    // Atomic because the server handles requests on its own threads while the test reads the
    // counts.
    std::atomic<int> geocodes{0};
    std::atomic<int> forecasts{0};
    test::LoopbackServer server;
    OpenMeteoServer() {
        server.server.Get("/v1/search", [this](const httplib::Request& request, httplib::Response& res) {
            ++geocodes;
            // Called from a server thread: wakes the default main context, so a loop sleeping in
            // it looks again now that a request has come.
            g_main_context_wakeup(nullptr);
            EXPECT_EQ(request.get_param_value("name"), "Lisbon");
            res.set_content(R"({"results":[{"name":"Lisbon","latitude":38.71667,"longitude":-9.13333}]})",
                            "application/json");
        });
        server.server.Get("/v1/forecast", [this](const httplib::Request&, httplib::Response& res) {
            ++forecasts;
            g_main_context_wakeup(nullptr);
            res.set_content(R"({"current":{"temperature_2m":21.4,"weather_code":2}})", "application/json");
        });
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>page</title>page", "text/html");
        });
        server.start();
    }
};

// A complete saved session with one profile, which has Lisbon and Fahrenheit set, and one window
// with a single tab on the given page. "workspaces" is a flat list in which the profile's id is
// followed by its tabs. The ids and the page go in unescaped, so the page must not contain quotes
// or backslashes.
std::string session(const Uuid& profile, const std::string& page) {
    return R"({"version":2,"profiles":[{"id":")" + profile.toString() +
           R"(","name":"home","emoji":"x","tint":0,"tabs":[],"history":[],"favorites":[],"extensions":[],"blockerEnabled":true,"allowedSites":[],"privateMode":false}],"selectedProfile":")" +
           profile.toString() +
           R"(","preferences":{"googleSuggestions":false,"savePasswords":true,"weatherCity":"Lisbon","fahrenheit":true,"sidebarWidth":220,"onboardingCompleted":true},"windows":[{"id":")" +
           Uuid::make().toString() + R"(","selectedProfile":")" + profile.toString() +
           R"(","workspaces":[")" + profile.toString() + R"(",{"tabs":[{"id":")" + Uuid::make().toString() +
           R"(","title":"page","address":")" + page +
           R"(","pinned":false,"page":"web"}]}],"sidebarVisible":true}]})";
}

// A file that is missing or doesn't decode gives nullopt instead of an exception, so the test can
// poll while the program has yet to write it.
std::optional<WeatherCache> cacheIn(const std::filesystem::path& file) {
    try {
        return decodeWeatherCache(readFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

TEST(WeatherProgram, TheCityIsFetchedOnceKeptPrivatelyAndNotAskedAgainAfterARestart) {
    test::TempDir home;
    OpenMeteoServer meteo;
    Uuid profile = Uuid::make();
    test::acceptShippedTerms(home / "data");
    auto data = home / "data" / "mirl";
    makeDirectory(data, 0700);
    writeFileAtomically(data / "session.json", session(profile, meteo.server.url("/page")));
    makeDirectory(home / "config" / "mirl", 0700);
    // Both addresses lead to the loopback server. The file must exist before the program starts,
    // or the first run would begin without them.
    writeFileAtomically(home / "config" / "mirl" / "defaults.json",
                        R"({"mirl.weather.forecastAddress":")" + meteo.server.url("") +
                            R"(","mirl.weather.geocodingAddress":")" + meteo.server.url("") + R"("})");
    // A countdown that runs while the program is closed and after it starts again.
    StartTimerRecord running;
    running.countdown.deadline = Date::fromSystemTime(std::chrono::system_clock::now()).addingSeconds(3600);
    std::map<Uuid, StartTimerRecord> timers{{profile, running}};
    writeFileAtomically(data / "start-timers.json", encodeDocument(timers));

    auto cacheFile = home / "cache" / "app.quorvel.mirl" / "weather-v1.json";
    {
        Program mirl(home, {});
        ASSERT_TRUE(ProgramBus::waitFor([&] {
            auto cache = cacheIn(cacheFile);
            // A program that has ended also stops the wait, so an early exit is noticed without
            // using up the whole timeout.
            return (cache && !cache->forecasts.empty()) || !mirl.running();
        })) << "no forecast was cached";
        ASSERT_TRUE(mirl.quit());
    }
    auto cache = cacheIn(cacheFile);
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->forecasts.size(), 1u);
    const auto& snapshot = cache->forecasts.begin()->second;
    // 21.4 °C is 21.4 × 9 / 5 + 32 = 70.52 °F, which rounds to 71.
    EXPECT_EQ(shownDegrees(snapshot.celsius, true), 71);
    EXPECT_EQ(cache->places.at("lisbon").place.name, "Lisbon");
    EXPECT_EQ(std::filesystem::status(cacheFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(cacheFile.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));
    EXPECT_EQ(meteo.geocodes.load(), 1);
    EXPECT_EQ(meteo.forecasts.load(), 1);
    // A running countdown is stored as its deadline and not as the time left, so the record must
    // come back equal although time has passed.
    EXPECT_EQ(decodeStartTimers(readFile(data / "start-timers.json")), timers);

    {
        ProgramBus bus;
        Program mirl(home, {});
        // There is no new forecast to wait for in this run, so a window on the bus is the sign
        // that the program has started.
        ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }));
        ASSERT_TRUE(mirl.quit());
    }
    // Within 15 minutes the saved forecast stands; the countdown still runs to the same end.
    EXPECT_EQ(meteo.geocodes.load(), 1);
    EXPECT_EQ(meteo.forecasts.load(), 1);
    EXPECT_EQ(decodeStartTimers(readFile(data / "start-timers.json")), timers);
}
