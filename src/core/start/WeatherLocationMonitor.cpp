/*
 * Keeps the waiting flag in step with the weather's loading and error values; fail ends a wait, so
 * requestLocation can start another.
 */
#include "core/start/WeatherLocationMonitor.h"

#include "core/start/WeatherService.h"

namespace mirl {

void WeatherLocationMonitor::fail(const std::string& message) {
    waiting_ = false;
    weather_.loading = false;
    weather_.error = message;
}

void WeatherLocationMonitor::requestLocation() {
    if (waiting_) return;
    waiting_ = true;
    weather_.error = std::nullopt;
    weather_.loading = true;
}

}  // namespace mirl
