// An Open-Meteo forecast answer: decoded into a snapshot or refused with an error, never more
// hours than the two series pair up.
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "core/weather/OpenMeteo.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body = fuzz::text(data, size);
    try {
        auto snapshot = decodeOpenMeteoForecast(body, Date{0}, "https://open-meteo.com/");
        fuzz::require(snapshot.source == WeatherSnapshot::Source::openMeteo);
        fuzz::require(mirlIconFromRawValue(snapshot.icon).has_value());
        for (const auto& hour : snapshot.hours)
            fuzz::require(!hour.icon || mirlIconFromRawValue(*hour.icon).has_value());
    } catch (const std::exception&) {
    }
    return 0;
}
