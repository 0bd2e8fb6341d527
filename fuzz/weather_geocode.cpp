// An Open-Meteo geocoding answer: a usable place or an error, never a place out of range.
#include <string>

#include "FuzzSupport.h"
#include "core/weather/OpenMeteo.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body = fuzz::text(data, size);
    try {
        fuzz::require(isUsable(decodeOpenMeteoGeocode(body)));
    } catch (const std::exception&) {
    }
    return 0;
}
