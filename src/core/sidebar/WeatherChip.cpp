/*
 * Derives the chip's whole look from one input value and keeps nothing between calls.
 */
#include "core/sidebar/WeatherChip.h"

namespace mirl {

WeatherChipLook weatherChipLook(const WeatherChipInput& input) {
    WeatherChipLook look;
    const auto& personalization = input.personalization;
    bool placeChosen = input.usesCurrentLocation || !input.weatherCity.empty();
    // Without a personalisation the chip is not hidden, and it takes the full look.
    bool hidden = personalization && personalization->sidebarWeather == false;
    look.visible = placeChosen && !hidden;
    look.compact = personalization && personalization->compactSidebarWeather == true;
    look.iconSize = look.compact ? 16 : 22;
    look.temperatureSize = look.compact ? 16 : 24;
    look.padding = look.compact ? 6 : 8;
    if (!input.city.empty())
        look.title = input.city;
    else if (input.usesCurrentLocation)
        look.title = "current location";
    else
        look.title = input.weatherCity;
    // An error outranks loading, and loading outranks the condition, so a reload goes on showing
    // an error that is still set.
    if (!look.compact) {
        if (input.error)
            look.subtitle = *input.error;
        else if (input.loading)
            look.subtitle = "loading weather…";
        else if (!input.condition.empty())
            look.subtitle = input.condition;
        else
            look.subtitle = "weather unavailable";
    }
    // The test is for presence, not value: a temperature of 0 shows as "0°".
    if (input.temperature) look.temperature = std::to_string(*input.temperature) + "°";
    return look;
}

}  // namespace mirl
