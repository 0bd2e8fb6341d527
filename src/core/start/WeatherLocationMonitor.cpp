#include "core/start/WeatherLocationMonitor.h"

#include "core/app/BrowserApplication.h"
#include "core/start/WeatherService.h"

namespace mirl {

void WeatherLocationMonitor::fail(const std::string& message) {
    waiting_ = false;
    auto application = application_.lock();
    if (!application || !*application) return;
    auto& weather = (*application)->weather();
    weather.loading = false;
    weather.error = message;
}

void WeatherLocationMonitor::requestLocation() {
    if (waiting_) return;
    auto application = application_.lock();
    if (!application || !*application) return;
    waiting_ = true;
    auto& weather = (*application)->weather();
    weather.error = std::nullopt;
    weather.loading = true;
}

}  // namespace mirl
