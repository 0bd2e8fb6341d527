/*
 * Talks to an Open-Meteo server: builds the request addresses, decodes the JSON answers into
 * weather types and bundles both as WeatherProviders. A geocode or forecast call reads the
 * configured addresses, builds a URL, and lets fetch run the transfer and decode the body. A bad
 * address, a failed transfer and an answer that can't be decoded all reach the caller as a failed
 * outcome. The URL builders and decoders keep no state and can be used without the providers.
 */
#include "core/weather/OpenMeteo.h"

#include <vector>

#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/base/UserDefaults.h"
#include "core/network/AssetTransfer.h"
#include "core/network/WebAddress.h"
#include "core/weather/WeatherProviders.h"

namespace mirl {

// Each setting replaces its default separately. The texts are not checked here; one that is no
// usable web address makes the URL builders return none later.
OpenMeteoAddresses OpenMeteoAddresses::read(const UserDefaults& defaults) {
    OpenMeteoAddresses addresses;
    if (auto text = defaults.string(std::string(forecastKey))) addresses.forecast = *text;
    if (auto text = defaults.string(std::string(geocodingKey))) addresses.geocoding = *text;
    if (auto text = defaults.string(std::string(attributionKey))) addresses.attribution = *text;
    return addresses;
}

namespace {

// The scheme, host and port of a configured address; the path and query are ours.
std::optional<std::string> origin(std::string_view address) {
    auto url = Url::parse(address);
    // Besides needing a web scheme and a host, an address carrying a user name or password is
    // refused outright rather than stripped of it.
    if (!url || !isHttpScheme(url->scheme()) || !url->host() || url->hasUserInfo()) return std::nullopt;
    std::string text = asciiLowercased(*url->scheme()) + "://" + *url->host();
    // The port is written only when the address names one, so the scheme's default applies
    // otherwise.
    if (url->port()) text += ":" + std::to_string(*url->port());
    return text;
}

std::optional<Url> endpoint(std::string_view address, std::string_view path,
                            const std::vector<std::pair<std::string_view, std::string>>& query) {
    auto base = origin(address);
    if (!base) return std::nullopt;
    std::string text = *base + std::string(path);
    // The first pair follows "?", each later one "&".
    char separator = '?';
    for (const auto& [key, value] : query) {
        text += separator;
        // Values are encoded but keys are written as they stand, so keys must need no encoding.
        text += std::string(key) + "=" + percentEncodeQueryItem(value);
        separator = '&';
    }
    return Url::parse(text);
}

}  // namespace

// The fields asked for here are the ones decodeOpenMeteoForecast reads, so the two must change
// together. "unixtime" matters most: the decoder reads the hourly times as numbers of seconds, not
// as date texts.
std::optional<Url> openMeteoForecastURL(std::string_view address, double latitude, double longitude) {
    return endpoint(address, "/v1/forecast",
                    {{"latitude", coordinateText(latitude)},
                     {"longitude", coordinateText(longitude)},
                     {"current", "temperature_2m,weather_code"},
                     {"hourly", "temperature_2m,weather_code,precipitation_probability"},
                     {"timeformat", "unixtime"},
                     {"forecast_days", "2"}});
}

std::optional<Url> openMeteoGeocodeURL(std::string_view address, std::string_view name) {
    // One result is enough, since decodeOpenMeteoGeocode looks at the first alone.
    return endpoint(address, "/v1/search", {{"name", std::string(name)}, {"count", "1"}, {"language", "en"}});
}

bool openMeteoAllowsHTTP(const Url& url) {
    return url.host() && isLocalNetworkHost(std::string_view(*url.host()));
}

WeatherSnapshot decodeOpenMeteoForecast(std::string_view body, Date now, const std::string& attributionURL) {
    JsonDocument document(body);
    JsonIn root = document.root();
    root.requireObject();
    // The current weather is required, unlike the hourly part further down, without which the
    // snapshot simply has no hours.
    JsonIn current = root.member("current");
    current.requireObject();

    WeatherSnapshot snapshot;
    snapshot.updated = now;
    snapshot.celsius = current.get<double>("temperature_2m");
    auto [icon, condition] = openMeteoCondition(current.get<int>("weather_code"));
    snapshot.icon = rawValue(icon);
    snapshot.condition = condition;
    snapshot.source = WeatherSnapshot::Source::openMeteo;
    snapshot.attributionURL = attributionURL;

    if (auto hourly = root.optionalMember("hourly")) {
        hourly->requireObject();
        auto times = hourly->get<std::vector<double>>("time");
        auto temperatures = hourly->get<std::vector<double>>("temperature_2m");
        auto codes = hourly->getOptional<std::vector<int>>("weather_code");
        auto chances = hourly->getOptional<std::vector<double>>("precipitation_probability");
        // The hourly lists run in parallel by index, and the shorter of times and temperatures
        // sets the count: 48 times with 47 temperatures give 47 hours.
        for (std::size_t i = 0; i < times.size() && i < temperatures.size(); ++i) {
            WeatherSnapshot::Hour hour;
            hour.date = Date::fromUnixSeconds(times[i]);
            hour.celsius = temperatures[i];
            // Codes and chances may be missing or shorter than the times; the hours they don't
            // reach keep the default icon and chance.
            if (codes && i < codes->size()) hour.icon = rawValue(openMeteoCondition((*codes)[i]).first);
            // The answer gives percent and the snapshot holds a fraction: 35 becomes 0.35.
            if (chances && i < chances->size()) hour.precipitationChance = (*chances)[i] / 100;
            snapshot.hours.push_back(std::move(hour));
        }
    }
    return snapshot;
}

WeatherPlace decodeOpenMeteoGeocode(std::string_view body) {
    JsonDocument document(body);
    JsonIn root = document.root();
    root.requireObject();
    auto results = root.getOptional<std::vector<WeatherPlace>>("results");
    // No list, an empty list and an unusable first place all count as "not found". Later places
    // are not tried.
    if (!results || results->empty() || !isUsable(results->front()))
        throw URLError(URLError::Code::cannotFindHost,
                       "A server with the specified hostname could not be found.");
    return results->front();
}

std::pair<MirlIcon, std::string> openMeteoCondition(int code) {
    if (code == 0) return {MirlIcon::sun, "clear skies"};
    if (code == 1 || code == 2) return {MirlIcon::partlyCloudy, "partly cloudy"};
    if (code == 3) return {MirlIcon::cloud, "overcast"};
    if (code == 45 || code == 48) return {MirlIcon::fog, "foggy"};
    if ((code >= 71 && code <= 77) || code == 85 || code == 86) return {MirlIcon::snow, "snow"};
    if (code >= 95 && code <= 99) return {MirlIcon::storm, "thunderstorms"};
    // Every code not caught above ends here, such as 61 or 80, and so does a number the service
    // doesn't define.
    return {MirlIcon::rain, "rain"};
}

MirlIcon weatherIcon(std::string_view symbolName) {
    // The first part found anywhere in the name wins, so the order carries the meaning.
    // "cloud.sun.rain" holds "rain", "cloud.sun" and "cloud", and becomes rain because that stands
    // first. Plain "cloud" has to stay last, or it would catch the partly cloudy names.
    static constexpr std::pair<std::string_view, MirlIcon> order[] = {
        {"bolt", MirlIcon::storm},
        {"snow", MirlIcon::snow},
        {"sleet", MirlIcon::snow},
        {"rain", MirlIcon::rain},
        {"drizzle", MirlIcon::rain},
        {"fog", MirlIcon::fog},
        {"haze", MirlIcon::fog},
        {"cloud.sun", MirlIcon::partlyCloudy},
        {"cloud.moon", MirlIcon::partlyCloudy},
        {"cloud", MirlIcon::cloud},
    };
    for (const auto& [part, icon] : order)
        if (symbolName.find(part) != std::string_view::npos) return icon;
    // Names without any of the parts, such as "moon.stars", count as clear weather.
    return MirlIcon::sun;
}

namespace {

// One GET of a small answer, decoded on the main thread.
template <class T, class Decode>
void fetch(MainQueue& queue, AssetTransferGroup& transfers, const std::optional<Url>& url,
           std::function<void(WeatherOutcome<T>)> done, Decode decode) {
    if (!url) {
        // Later, like every answer, so callers never see their completion run inside the call.
        queue.post([done = std::move(done)] {
            done(WeatherOutcome<T>::failure(
                std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL"))));
        });
        return;
    }
    // The group owns the running transfer, so it has to live until the answer is in. The last
    // address argument lets plain http through for hosts on the local network.
    transfers.add(data(*url, openMeteoBodyLimit, openMeteoTimeout, openMeteoAllowsHTTP(*url), queue,
                       [done = std::move(done), decode = std::move(decode)](AssetResult result) {
                           // A transfer's own error is passed on unchanged.
                           if (!result.succeeded()) return done(WeatherOutcome<T>::failure(result.error()));
                           try {
                               // An exception from the decoder becomes a failed outcome below
                               // instead of escaping into the main queue.
                               done(WeatherOutcome<T>::success(decode(result.value())));
                           } catch (...) {
                               done(WeatherOutcome<T>::failure(std::current_exception()));
                           }
                       }));
}

}  // namespace

// The queue, settings and clock are captured by reference, so they must outlive the returned
// providers and their requests. Geocoding and forecasts share one transfer group, which lives as
// long as any copy of either function.
WeatherProviders openMeteoProviders(MainQueue& queue, const UserDefaults& defaults, const Clock& clock) {
    WeatherProviders providers;
    // Requests still running when the providers go are dropped unheard.
    auto transfers = std::make_shared<AssetTransferGroup>();
    providers.geocode = [&queue, &defaults, transfers](const std::string& name, WeatherProviders::PlaceDone done) {
        // Read anew on each call, so a changed setting takes effect with the next request.
        auto addresses = OpenMeteoAddresses::read(defaults);
        fetch<WeatherPlace>(queue, *transfers, openMeteoGeocodeURL(addresses.geocoding, name), std::move(done),
                            [](const std::string& body) { return decodeOpenMeteoGeocode(body); });
    };
    providers.openForecast = [&queue, &defaults, &clock, transfers](const WeatherPlace& place,
                                                                    WeatherProviders::SnapshotDone done) {
        auto addresses = OpenMeteoAddresses::read(defaults);
        fetch<WeatherSnapshot>(
            queue, *transfers, openMeteoForecastURL(addresses.forecast, place.latitude, place.longitude), std::move(done),
            [&clock, attribution = addresses.attribution](const std::string& body) {
                // The clock is read when the answer arrives, so the snapshot's time is that of the
                // data, not of the request. The attribution address is the one read when the
                // request began.
                return decodeOpenMeteoForecast(body, clock.now(), attribution);
            });
    };
    providers.appleForecast = [](const WeatherPlace&, WeatherProviders::SnapshotDone done) {
        done(WeatherOutcome<WeatherSnapshot>::failure(std::make_exception_ptr(
            URLError(URLError::Code::unsupportedURL, "WeatherKit isn’t available here"))));
    };
    return providers;
}

}  // namespace mirl
