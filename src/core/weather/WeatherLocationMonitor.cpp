/*
 * Turns location answers into weather refreshes. A request starts from the settings switch,
 * start-up or a refresh call, raises the wait flag and goes to the location source, whose signals
 * come back to the private handlers. An awaited fix refreshes the weather straight away, while
 * later fixes have to pass the budget, whose day, count and last counted place sit in the user
 * defaults. Problems with access or with finding the location end the wait and become the
 * weather's error. The handlers read the settings again on arrival and drop what comes in while
 * the current-location setting is off.
 */
#include "core/weather/WeatherLocationMonitor.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "core/base/UserDefaults.h"
#include "core/weather/WeatherService.h"

namespace mirl {

// Haversine formula on a sphere: 0.01 degrees of latitude comes to about 1112 m.
double locationDistance(double latitude1, double longitude1, double latitude2, double longitude2) {
    constexpr double earthRadius = 6'371'000;
    constexpr double radians = std::numbers::pi / 180;
    double dLatitude = (latitude2 - latitude1) * radians;
    double dLongitude = (longitude2 - longitude1) * radians;
    double a = std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
               std::cos(latitude1 * radians) * std::cos(latitude2 * radians) * std::sin(dLongitude / 2) *
                   std::sin(dLongitude / 2);
    // Rounding can push a just past 1 for opposite points of the globe, where asin would give NaN.
    return 2 * earthRadius * std::asin(std::sqrt(std::min(1.0, a)));
}

double localDayStart(Date date) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    // With -1, mktime works out daylight saving for midnight itself; the flag of the given time
    // could be an hour off on a day the clocks change.
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

WeatherLocationRefreshBudget::WeatherLocationRefreshBudget(UserDefaults& defaults,
                                                           std::function<double(Date)> dayStart,
                                                           std::string prefix)
    : defaults_(defaults), dayStart_(std::move(dayStart)), prefix_(std::move(prefix)) {}

// A refused move leaves the stored place alone, so short moves add up: 600 m and then 600 m more
// the same way measures 1200 m and passes.
bool WeatherLocationRefreshBudget::allowRefresh(const LocationFix& fix, Date now) {
    double day = dayStart_(now);
    // A new day resets the count but keeps the place, so midnight alone doesn't earn a refresh.
    if (defaults_.doubleValue(key(".day")).value_or(0) != day) {
        defaults_.setDouble(key(".day"), day);
        defaults_.setInteger(key(".count"), 0);
    }
    auto latitude = defaults_.doubleValue(key(".latitude"));
    auto longitude = defaults_.doubleValue(key(".longitude"));
    if (latitude && longitude) {
        double distance = locationDistance(fix.latitude, fix.longitude, *latitude, *longitude);
        if (!(distance >= 1000)) return false;
    }
    auto count = defaults_.integer(key(".count")).value_or(0);
    // Counts 0, 1 and 2 pass and are stored as 1, 2 and 3; the fourth move of the day is refused.
    if (count > 2) return false;
    defaults_.setInteger(key(".count"), count + 1);
    record(fix);
    return true;
}

void WeatherLocationRefreshBudget::record(const LocationFix& fix) {
    defaults_.setDouble(key(".latitude"), fix.latitude);
    defaults_.setDouble(key(".longitude"), fix.longitude);
}

// Day and count stay, so switching the location off and on doesn't renew the day's allowance.
void WeatherLocationRefreshBudget::forgetPlace() {
    defaults_.remove(key(".latitude"));
    defaults_.remove(key(".longitude"));
}

WeatherLocationMonitor::WeatherLocationMonitor(WeatherService& weather, LocationSource& source,
                                               UserDefaults& defaults,
                                               std::function<WeatherLocationSettings()> settings,
                                               std::function<Date()> now,
                                               std::function<double(Date)> dayStart)
    : weather_(weather),
      source_(source),
      budget_(defaults, std::move(dayStart)),
      settings_(std::move(settings)),
      now_(std::move(now)) {
    connections_.push_back(source_.authorizationChanged.connect([this] { authorizationChanged(); }));
    connections_.push_back(source_.locationsUpdated.connect(
        [this](const std::vector<LocationFix>& fixes) { locationsUpdated(fixes); }));
    connections_.push_back(source_.failed.connect([this] { locationFailed(); }));
}

WeatherLocationMonitor::~WeatherLocationMonitor() {
    // The slots capture this, and a sigc::connection doesn't disconnect when destroyed, so a later
    // signal would reach a dead object.
    for (auto& connection : connections_) connection.disconnect();
}

void WeatherLocationMonitor::setEnabled(bool enabled, bool allowPrompt) {
    if (!enabled) {
        source_.stopMonitoringSignificantChanges();
        monitoring_ = false;
        awaitingInitialLocation_ = false;
        lastLocation_ = std::nullopt;
        // Where the user was is not kept once the weather no longer follows it.
        budget_.forgetPlace();
        return;
    }
    switch (source_.authorizationStatus()) {
        case LocationAuthorization::authorizedAlways:
            return requestLocation();
        case LocationAuthorization::notDetermined:
            if (!allowPrompt) return fail(notAskedText);
            weather_.loading = true;
            weather_.error = std::nullopt;
            // The weather stays marked as loading until the answer arrives through
            // authorizationChanged(), which then requests the location or fails.
            return source_.requestAuthorization();
        default:
            return fail(deniedText);
    }
}

void WeatherLocationMonitor::requestLocation() {
    if (awaitingInitialLocation_) return;
    // Set before the source is asked, so even an answer delivered during the call is taken as the
    // awaited one.
    awaitingInitialLocation_ = true;
    weather_.loading = true;
    weather_.error = std::nullopt;
    source_.requestLocation();
}

void WeatherLocationMonitor::fail(const std::string& message) {
    awaitingInitialLocation_ = false;
    weather_.loading = false;
    weather_.error = message;
}

void WeatherLocationMonitor::refreshCurrentLocation() {
    if (!settings_().usesCurrentLocation) return;
    // A known location skips both the authorization check and the budget.
    if (lastLocation_) return refreshWeather(*lastLocation_);
    requestByAuthorization();
}

// The current-location setting isn't checked here, so that is up to the caller.
void WeatherLocationMonitor::startUp() { requestByAuthorization(); }

void WeatherLocationMonitor::requestByAuthorization() {
    switch (source_.authorizationStatus()) {
        case LocationAuthorization::notDetermined:
            return fail(notAskedText);
        case LocationAuthorization::authorizedAlways:
            return requestLocation();
        default:
            return fail(deniedText);
    }
}

void WeatherLocationMonitor::authorizationChanged() {
    if (!settings_().usesCurrentLocation) return;
    switch (source_.authorizationStatus()) {
        case LocationAuthorization::restricted:
        case LocationAuthorization::denied:
            return fail(deniedText);
        case LocationAuthorization::authorizedAlways:
            return requestLocation();
        default:
            return;
    }
}

void WeatherLocationMonitor::locationsUpdated(const std::vector<LocationFix>& fixes) {
    if (!settings_().usesCurrentLocation) return;
    // Searches from the end for the latest fix with a non-negative accuracy: accuracies 20, 65, -1
    // give the one with 65. With none usable, a running wait goes on.
    auto usable = std::find_if(fixes.rbegin(), fixes.rend(),
                               [](const LocationFix& fix) { return fix.horizontalAccuracy >= 0; });
    if (usable == fixes.rend()) return;
    LocationFix fix = *usable;
    // Kept even when the budget refuses the move, so refreshCurrentLocation() uses the newest
    // position.
    lastLocation_ = fix;
    if (!monitoring_) {
        monitoring_ = true;
        source_.startMonitoringSignificantChanges();
    }
    if (awaitingInitialLocation_) {
        awaitingInitialLocation_ = false;
        // Becomes the place later moves are measured from, without using up one of the day's
        // three.
        budget_.record(fix);
        return refreshWeather(fix);
    }
    if (budget_.allowRefresh(fix, now_())) refreshWeather(fix);
}

void WeatherLocationMonitor::locationFailed() {
    if (!settings_().usesCurrentLocation) return;
    fail(failedText);
}

void WeatherLocationMonitor::refreshWeather(const LocationFix& fix) {
    auto settings = settings_();
    weather_.refresh(fix.latitude, fix.longitude, settings.fahrenheit, settings.provider);
}

}  // namespace mirl
