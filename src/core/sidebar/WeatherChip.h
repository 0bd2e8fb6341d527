#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/icons/MirlIcon.h"
#include "core/model/Personalization.h"

namespace mirl {

// What the sidebar's weather chip reads: the weather preferences, the profile's
// personalisation and what the weather shows.
struct WeatherChipInput {
    bool usesCurrentLocation = false;
    std::string weatherCity;
    std::optional<Personalization> personalization;
    MirlIcon icon = MirlIcon::sun;
    std::optional<std::int64_t> temperature;
    std::string city;
    std::string condition;
    std::optional<std::string> error;
    bool loading = false;
};

// How the chip looks, in points.
struct WeatherChipLook {
    bool visible = false;
    bool compact = false;
    int iconSize = 22;
    std::string title;
    // Only in the full look.
    std::optional<std::string> subtitle;
    // "21°", "-3°"; none without a temperature.
    std::optional<std::string> temperature;
    int temperatureSize = 24;
    int padding = 8;

    bool operator==(const WeatherChipLook&) const = default;
};

WeatherChipLook weatherChipLook(const WeatherChipInput& input);

// The settings pane the chip opens: the one that holds the weather settings.
inline constexpr const char* weatherChipSettingsPane = "sidebar";

}  // namespace mirl
