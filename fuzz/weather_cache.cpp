// "weather-v1.json": read into a pruned cache (or an empty one), which writes back and reads the
// same.
#include <string>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/weather/WeatherRecords.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto file = fuzz::scratchFile("weather-v1.json", bytes);
    const Date now{800000000};
    auto cache = readWeatherCache(file, now);
    fuzz::require(cache.version == WeatherCache::currentVersion);
    fuzz::require(cache.places.size() <= WeatherCache::placeLimit);
    fuzz::require(cache.forecasts.size() <= WeatherCache::forecastLimit);
    for (const auto& [key, snapshot] : cache.forecasts) fuzz::require(snapshot.isValid());
    auto written = encodeDocument(cache);
    fuzz::require(decodeWeatherCache(written) == cache);
    return 0;
}
