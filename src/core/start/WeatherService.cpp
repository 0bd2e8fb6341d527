/*
 * Remembers the latest request and runs a given callback at once, before refresh returns.
 */
#include "core/start/WeatherService.h"

namespace mirl {

void WeatherService::refresh(const std::string& city, bool fahrenheit, const std::string& provider,
                             std::function<void()> done) {
    lastRequest_ = Request{city, fahrenheit, provider};
    if (done) done();
}

}  // namespace mirl
