/*
 * Turns a typed place or a coordinate into the published weather values. A refresh goes from
 * place() to loadForecast(), forecast() and fetchForecast(), and leaves that path as soon as the
 * cache or a pause after a failure gives the answer. Provider answers come back through
 * placeArrived() and forecastArrived(), which update the cache and the pauses before they call the
 * waiting refreshes. Each refresh takes a new requestID_; one that has been overtaken still fills
 * the cache and runs its `done`, but leaves the published values alone.
 */
#include "core/weather/WeatherService.h"

#include "core/base/Clock.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

namespace {

template <class T>
WeatherOutcome<T> failure(URLError::Code code, const char* text) {
    return WeatherOutcome<T>::failure(std::make_exception_ptr(URLError(code, text)));
}

// Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, since
// rethrowing a null one is undefined.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const URLError& urlError) {
        return urlError.code() == URLError::Code::cancelled;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::vector<WeatherHour> shownHours(const WeatherSnapshot& snapshot, Date now, bool fahrenheit) {
    std::vector<WeatherHour> shown;
    for (const auto& hour : snapshot.hours) {
        if (shown.size() == 24) break;
        // Hours are taken in the snapshot's own order, without sorting. The test is strict: at
        // exactly 15:00 the 15:00 hour is left out.
        if (!(hour.date > now)) continue;
        WeatherHour out;
        out.date = hour.date;
        out.temperature = shownDegrees(hour.celsius, fahrenheit);
        // A name that matches no icon leaves this hour without one, while apply() falls back to
        // the sun for the current weather.
        if (hour.icon) out.icon = mirlIconFromRawValue(*hour.icon);
        out.precipitationChance = hour.precipitationChance;
        shown.push_back(out);
    }
    return shown;
}

WeatherService::WeatherService(std::optional<std::filesystem::path> cacheFile, const Clock& clock,
                               WeatherProviders providers, BackgroundQueue& background)
    : cacheFile_(std::move(cacheFile)), clock_(clock), providers_(std::move(providers)), writes_(background) {
    // Read during construction, so the first refresh can already be answered from the file.
    if (cacheFile_) cache_ = readWeatherCache(*cacheFile_, clock_.now());
}

WeatherService::~WeatherService() = default;

void WeatherService::refresh(const std::string& cityText, bool fahrenheit, const std::string& provider,
                             Done done) {
    Uuid id = Uuid::make();
    // From here on, answers to earlier refreshes no longer match. This comes before the fixture,
    // so that a refresh still in flight can't overwrite what the fixture shows.
    requestID_ = id;
    if (fixture) return showFixture(done);
    std::string key = weatherCityKey(cityText);
    // An empty key is not a failure: the old values go, no error text appears, and `done` still
    // runs.
    if (key.empty()) {
        clearShown();
        loading.setIfChanged(false);
        error.setIfChanged(std::nullopt);
        if (done) done();
        return;
    }
    loading.setIfChanged(true);
    error.setIfChanged(std::nullopt);
    if (retryPending(key)) return finish(id, true, done);
    // The geocoder gets the words as typed: folding changes letters in some scripts, so the
    // folded key only finds the cached place.
    place(key, weatherCityQuery(cityText),
          lifetime_.guard(
              [id, fahrenheit, provider, done](WeatherService& self, WeatherOutcome<WeatherPlace> found) {
                  // Without a place there is no forecast key, so no saved forecast can stand in at
                  // this point.
                  if (!found.value) return self.finish(id, true, done);
                  self.loadForecast(*found.value, fahrenheit, provider, id, done);
              }));
}

void WeatherService::refresh(double latitude, double longitude, bool fahrenheit, const std::string& provider,
                             Done done) {
    Uuid id = Uuid::make();
    requestID_ = id;
    if (fixture) return showFixture(done);
    // Checked before a key or a request is made from the coordinate; a bad one ends with the
    // failure text and cleared values.
    if (!isUsableCoordinate(latitude, longitude)) return finish(id, true, done);
    loading.setIfChanged(true);
    error.setIfChanged(std::nullopt);
    loadForecast(WeatherPlace{currentLocationName, latitude, longitude}, fahrenheit, provider, id, done);
}

void WeatherService::showFixture(const Done& done) {
    // The fixture runs first, so an error or loading state it sets is reset by the lines below.
    fixture(*this);
    error.setIfChanged(std::nullopt);
    loading.setIfChanged(false);
    if (done) done();
}

// City keys and forecast keys share retries_. An entry may stay in the map after its pause; it
// stops counting once its moment is no longer later than now.
bool WeatherService::retryPending(const std::string& key) const {
    auto retry = retries_.find(key);
    return retry != retries_.end() && retry->second > clock_.now();
}

void WeatherService::place(const std::string& key, const std::string& query,
                           WeatherProviders::PlaceDone done) {
    auto cached = cache_.places.find(key);
    if (cached != cache_.places.end() && isFresh(cached->second.updated, clock_.now(), weatherPlaceLifetime))
        return done(WeatherOutcome<WeatherPlace>::success(cached->second.place));
    // try_emplace tells whether this caller is the first for the key; later ones only join the
    // list. The callback is stored before the geocoder is asked, so even an immediate answer finds
    // it.
    auto [waiting, first] = locationRequests_.try_emplace(key);
    waiting->second.push_back(std::move(done));
    if (!first) return;
    providers_.geocode(query,
                       lifetime_.guard([key](WeatherService& self, WeatherOutcome<WeatherPlace> outcome) {
                           self.placeArrived(key, std::move(outcome));
                       }));
}

void WeatherService::placeArrived(const std::string& key, WeatherOutcome<WeatherPlace> outcome) {
    // Turned into a failure here, an out-of-range place is not cached and starts the pause like
    // any other failed lookup.
    if (outcome.value && !isUsable(*outcome.value))
        outcome = failure<WeatherPlace>(URLError::Code::cannotFindHost, "the place is out of range");
    if (outcome.value) {
        cache_.places.insert_or_assign(key, WeatherLocated{*outcome.value, clock_.now()});
        saveCache();
    } else {
        retries_[key] = clock_.now().addingSeconds(weatherRetryPause);
    }
    // The list leaves the map before the callbacks run, so one that asks for the same key again
    // starts a new entry instead of growing the list being walked.
    auto waiters = locationRequests_.extract(key);
    if (waiters.empty()) return;
    for (auto& waiter : waiters.mapped()) waiter(outcome);
}

void WeatherService::loadForecast(const WeatherPlace& place, bool fahrenheit, const std::string& provider,
                                  const Uuid& id, Done done) {
    // The key holds no place name, so the name travels beside it to apply().
    std::string key = weatherForecastKey(place.latitude, place.longitude, provider);
    auto cached = cache_.forecasts.find(key);
    if (cached != cache_.forecasts.end() &&
        isFresh(cached->second.updated, clock_.now(), weatherFreshLifetime)) {
        if (requestID_ == id) apply(cached->second, place.name, fahrenheit);
        return finish(id, false, done);
    }
    // Only "open-meteo" rules Apple out; any other provider text allows it.
    forecast(place, key, provider != "open-meteo",
             lifetime_.guard([id, key, name = place.name, fahrenheit, done](
                                 WeatherService& self, WeatherOutcome<WeatherSnapshot> outcome) {
                 if (outcome.value) {
                     if (self.requestID_ == id) self.apply(*outcome.value, name, fahrenheit);
                     return self.finish(id, false, done);
                 }
                 // Looked up again, because pruning may have removed the entry while the request
                 // ran. This lookup accepts a forecast by weatherSavedLifetime instead of
                 // weatherFreshLifetime.
                 auto saved = self.cache_.forecasts.find(key);
                 if (saved != self.cache_.forecasts.end() &&
                     isFresh(saved->second.updated, self.clock_.now(), weatherSavedLifetime)) {
                     if (self.requestID_ == id) {
                         self.apply(saved->second, name, fahrenheit);
                         self.error = std::string(savedWeatherText);
                     }
                     // Ends as not failed although the request failed: showFailure() would clear
                     // the saved values and replace the text just set.
                     return self.finish(id, false, done);
                 }
                 self.finish(id, true, done);
             }));
}

void WeatherService::forecast(const WeatherPlace& place, const std::string& key, bool allowApple,
                              WeatherProviders::SnapshotDone done) {
    // A fetch in flight is shared, whichever provider mode started it.
    if (auto running = forecasts_.find(key); running != forecasts_.end()) {
        running->second.push_back(std::move(done));
        return;
    }
    // The immediate failure sends loadForecast() to its saved forecast without a new request.
    if (retryPending(key))
        return done(failure<WeatherSnapshot>(URLError::Code::resourceUnavailable,
                                             "the forecast rests after a failure"));
    forecasts_[key].push_back(std::move(done));
    fetchForecast(place, allowApple,
                  lifetime_.guard([key](WeatherService& self, WeatherOutcome<WeatherSnapshot> outcome) {
                      self.forecastArrived(key, std::move(outcome));
                  }));
}

void WeatherService::fetchForecast(const WeatherPlace& place, bool allowApple,
                                   WeatherProviders::SnapshotDone done) {
    // Both providers answer through this check, so an implausible forecast reaches
    // forecastArrived() as a failure and is not cached.
    auto checked = [done](WeatherOutcome<WeatherSnapshot> outcome) {
        if (outcome.value && !outcome.value->isValid())
            outcome =
                failure<WeatherSnapshot>(URLError::Code::cannotParseResponse, "the forecast is implausible");
        done(std::move(outcome));
    };
    auto now = clock_.now();
    // This pause belongs to Apple as a whole, not to one place: after one failure, forecasts for
    // other places go straight to Open-Meteo too.
    bool applePaused = cache_.appleRetryAfter && *cache_.appleRetryAfter > now;
    if (!allowApple || !providers_.appleAvailable() || applePaused)
        return providers_.openForecast(place, checked);
    providers_.appleForecast(
        place,
        lifetime_.guard([place, checked](WeatherService& self, WeatherOutcome<WeatherSnapshot> outcome) {
            if (outcome.value) {
                self.cache_.appleRetryAfter = std::nullopt;
                return checked(std::move(outcome));
            }
            // A cancelled request says nothing about Apple's service, so it starts no Apple pause
            // and no second request. It is still passed on as a failure.
            if (isCancellation(outcome.error)) return checked(std::move(outcome));
            self.cache_.appleRetryAfter = self.clock_.now().addingSeconds(weatherApplePause);
            // Saved before the fallback is asked, so the pause is recorded whatever Open-Meteo
            // answers.
            self.saveCache();
            self.providers_.openForecast(place, checked);
        }));
}

void WeatherService::forecastArrived(const std::string& key, WeatherOutcome<WeatherSnapshot> outcome) {
    if (outcome.value) {
        // The stored moment is ours, so every age is measured on one clock.
        outcome.value->updated = clock_.now();
        cache_.forecasts.insert_or_assign(key, *outcome.value);
        // A success ends the key's pause at once.
        retries_.erase(key);
        saveCache();
    } else {
        retries_[key] = clock_.now().addingSeconds(weatherRetryPause);
    }
    // Taken out before the callbacks run, for the same reason as in placeArrived(). The cache is
    // already updated by then, so they can read it.
    auto waiters = forecasts_.extract(key);
    if (waiters.empty()) return;
    for (auto& waiter : waiters.mapped()) waiter(outcome);
}

// Snapshots stay in Celsius and are converted only here, so a change of unit can be served from
// the cache.
void WeatherService::apply(const WeatherSnapshot& snapshot, const std::string& placeName, bool fahrenheit) {
    temperature.setIfChanged(shownDegrees(snapshot.celsius, fahrenheit));
    city.setIfChanged(placeName);
    condition.setIfChanged(snapshot.condition);
    // Filtered against the present moment, not the snapshot's: the older a saved forecast is, the
    // fewer of its hours remain.
    hours.setIfChanged(shownHours(snapshot, clock_.now(), fahrenheit));
    icon.setIfChanged(mirlIconFromRawValue(snapshot.icon).value_or(MirlIcon::sun));
    updated.setIfChanged(snapshot.updated);
    attribution.setIfChanged(snapshot.source == WeatherSnapshot::Source::apple ? "Apple Weather"
                                                                               : "Open-Meteo");
    attributionURL.setIfChanged(snapshot.attributionURL);
    attributionMarkLight.setIfChanged(snapshot.lightMark);
    attributionMarkDark.setIfChanged(snapshot.darkMark);
}

// The icon and the attribution keep their last values.
void WeatherService::clearShown() {
    temperature.setIfChanged(std::nullopt);
    hours.setIfChanged({});
    city.setIfChanged("");
    condition.setIfChanged("");
    updated.setIfChanged(std::nullopt);
}

void WeatherService::showFailure(const Uuid& id) {
    if (requestID_ != id) return;
    error.setIfChanged(std::string(unavailableText));
    clearShown();
}

// The failure is shown before loading goes off, so observers don't see an idle state without its
// error. `done` runs for an overtaken refresh too.
void WeatherService::finish(const Uuid& id, bool failed, const Done& done) {
    if (failed) showFailure(id);
    if (requestID_ == id) loading.setIfChanged(false);
    if (done) done();
}

void WeatherService::saveCache() {
    // Pruning changes the cache in memory as well, and is all that happens when there is no cache
    // file.
    pruneWeatherCache(cache_, clock_.now());
    // The copy is what the file will hold; the main thread goes on changing its cache.
    if (cacheFile_) writes_.run([file = *cacheFile_, cache = cache_] { writeWeatherCache(file, cache); });
}

}  // namespace mirl
