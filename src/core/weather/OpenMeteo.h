#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Clock.h"
#include "core/icons/MirlIcon.h"
#include "core/weather/WeatherRecords.h"

namespace mirl {

class Url;
class UserDefaults;

// Where the forecast and geocoding service answers, and its home page for the attribution
// link. A self-hosted server on the local network may speak plain http.
struct OpenMeteoAddresses {
    std::string forecast = "https://api.open-meteo.com";
    std::string geocoding = "https://geocoding-api.open-meteo.com";
    std::string attribution = "https://open-meteo.com/";

    static constexpr std::string_view forecastKey = "mirl.weather.forecastAddress";
    static constexpr std::string_view geocodingKey = "mirl.weather.geocodingAddress";
    static constexpr std::string_view attributionKey = "mirl.weather.attributionAddress";

    // The defaults, each replaced by its user default when that one is set.
    static OpenMeteoAddresses read(const UserDefaults& defaults);
};

// The largest answer read, and how long a silent server is waited for.
inline constexpr std::int64_t openMeteoBodyLimit = 524'288;
inline constexpr double openMeteoTimeout = 8;

// "/v1/forecast" of the forecast address with the six query items, coordinates in their
// shortest form; none when the address is no http(s) address with a host.
std::optional<Url> openMeteoForecastURL(std::string_view address, double latitude, double longitude);
// "/v1/search" with the name percent-encoded, one result, in English.
std::optional<Url> openMeteoGeocodeURL(std::string_view address, std::string_view name);
// Whether plain http may be used for the address: only on the local network.
bool openMeteoAllowsHTTP(const Url& url);

// A forecast answer as a snapshot (Celsius, "openMeteo", dated `now`); throws the decoding
// error when the body isn't a forecast.
WeatherSnapshot decodeOpenMeteoForecast(std::string_view body, Date now, const std::string& attributionURL);
// The first result of a geocoding answer; URLError cannotFindHost when there is none or its
// coordinate is out of range, the decoding error when the body isn't an answer.
WeatherPlace decodeOpenMeteoGeocode(std::string_view body);

// The icon and condition text of a weather code.
std::pair<MirlIcon, std::string> openMeteoCondition(int code);
// The icon of a WeatherKit symbol name.
MirlIcon weatherIcon(std::string_view symbolName);

}  // namespace mirl
