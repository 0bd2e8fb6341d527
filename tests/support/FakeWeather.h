/*
 * Replaces the weather services with queues, so a test decides when and how each call ends.
 * providers() builds functions that record a request and put its callback in the queue for its
 * kind. The answer and fail methods then take the oldest entry from that queue and run its
 * callback in the test's own call. Answers within one kind thus come in the order asked, while the
 * three kinds can be answered in any order.
 */
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/network/AssetTransfer.h"
#include "core/weather/WeatherProviders.h"

namespace mirl::test {

// Providers whose calls wait until the test answers them, recording what was asked.
struct FakeWeather {
    struct Geocode {
        std::string name;
        WeatherProviders::PlaceDone done;
    };
    struct Forecast {
        WeatherPlace place;
        WeatherProviders::SnapshotDone done;
    };

    bool appleAvailable = false;
    std::deque<Geocode> geocodes;
    std::deque<Forecast> openForecasts;
    std::deque<Forecast> appleForecasts;
    // Keeps names after their calls are answered, unlike `geocodes`, which holds only the waiting
    // ones. The two counters below do the same for forecasts.
    std::vector<std::string> geocodeNames;
    int openCalls = 0;
    int appleCalls = 0;

    // The functions capture `this`, so the fake has to outlive every copy of them and must stay at
    // the same address.
    WeatherProviders providers() {
        WeatherProviders p;
        // Read at each call, so a test can switch availability after handing out the providers.
        p.appleAvailable = [this] { return appleAvailable; };
        p.geocode = [this](const std::string& name, WeatherProviders::PlaceDone done) {
            geocodeNames.push_back(name);
            geocodes.push_back({name, std::move(done)});
        };
        p.openForecast = [this](const WeatherPlace& place, WeatherProviders::SnapshotDone done) {
            ++openCalls;
            openForecasts.push_back({place, std::move(done)});
        };
        p.appleForecast = [this](const WeatherPlace& place, WeatherProviders::SnapshotDone done) {
            ++appleCalls;
            appleForecasts.push_back({place, std::move(done)});
        };
        return p;
    }
    // A separate object on the heap, but its functions still fill the queues of this fake.
    std::unique_ptr<WeatherProviders> owned() { return std::make_unique<WeatherProviders>(providers()); }

    // Answers the oldest waiting call.
    void answerGeocode(WeatherPlace place) {
        // The entry leaves the queue before its callback runs, so a callback that asks again adds
        // a new call without disturbing this one.
        take(geocodes).done(WeatherOutcome<WeatherPlace>::success(place));
    }
    void failGeocode() { take(geocodes).done(WeatherOutcome<WeatherPlace>::failure(networkFailure())); }
    void answerOpen(WeatherSnapshot snapshot) {
        take(openForecasts).done(WeatherOutcome<WeatherSnapshot>::success(std::move(snapshot)));
    }
    void failOpen() { take(openForecasts).done(WeatherOutcome<WeatherSnapshot>::failure(networkFailure())); }
    void answerApple(WeatherSnapshot snapshot) {
        take(appleForecasts).done(WeatherOutcome<WeatherSnapshot>::success(std::move(snapshot)));
    }
    void failApple(URLError::Code code = URLError::Code::timedOut) {
        // Takes a code, unlike the other failures, so a test can try different kinds of network
        // error.
        take(appleForecasts)
            .done(
                WeatherOutcome<WeatherSnapshot>::failure(std::make_exception_ptr(URLError(code, "failed"))));
    }

    static std::exception_ptr networkFailure() {
        return std::make_exception_ptr(URLError(URLError::Code::cannotConnectToHost, "no connection"));
    }

private:
    template <class T>
    static T take(std::deque<T>& calls) {
        // Taking the front of an empty deque is undefined, so an answer without a waiting call
        // throws instead and shows the mistake in the test.
        if (calls.empty()) throw std::logic_error("no call waits for an answer");
        T call = std::move(calls.front());
        calls.pop_front();
        return call;
    }
};

// A valid Open-Meteo snapshot at `celsius`.
inline WeatherSnapshot snapshotAt(double celsius, std::vector<WeatherSnapshot::Hour> hours = {}) {
    // Fields not set below keep their defaults, and `hours` is empty unless given.
    WeatherSnapshot snapshot;
    snapshot.celsius = celsius;
    snapshot.condition = "clear skies";
    snapshot.icon = rawValue(MirlIcon::sun);
    snapshot.attributionURL = "https://open-meteo.com/";
    snapshot.hours = std::move(hours);
    return snapshot;
}

}  // namespace mirl::test
