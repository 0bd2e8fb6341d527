#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/base/Published.h"

namespace mirl {

// The start page's weather. Deliberately minimal until the weather task lands: it keeps its
// cache location and the request it was last given, and fetches no forecast yet.
class WeatherService {
public:
    struct Request {
        std::string city;
        bool fahrenheit = true;
        std::string provider;
        bool operator==(const Request&) const = default;
    };

    // `cacheFile`: where forecasts are cached; none runs without a cache file.
    explicit WeatherService(std::optional<std::filesystem::path> cacheFile)
        : cacheFile_(std::move(cacheFile)) {}

    sigc::signal<void()> objectWillChange;
    Published<std::string> city{objectWillChange, ""};
    Published<std::optional<std::int64_t>> temperature{objectWillChange, std::nullopt};
    Published<std::string> condition{objectWillChange, ""};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<bool> loading{objectWillChange, false};
    Published<std::optional<Date>> updated{objectWillChange, std::nullopt};

    // Shows the weather of a typed place in degrees Fahrenheit or Celsius, from the named
    // provider ("automatic" or "open-meteo"); `done` runs when the refresh is over. Failures
    // become the weather's own error text.
    void refresh(const std::string& city, bool fahrenheit, const std::string& provider,
                 std::function<void()> done);

    const std::optional<std::filesystem::path>& cacheFile() const { return cacheFile_; }
    const std::optional<Request>& lastRequest() const { return lastRequest_; }

private:
    std::optional<std::filesystem::path> cacheFile_;
    std::optional<Request> lastRequest_;
};

}  // namespace mirl
