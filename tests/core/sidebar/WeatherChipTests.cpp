/*
 * Checks how `weatherChipLook` turns a WeatherChipInput into what the sidebar's weather chip
 * shows: whether it is visible, its texts and its sizes. Each test fills an input by hand, calls
 * the function once per input and compares the returned look, so the cases share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "core/sidebar/WeatherChip.h"

namespace mirl {
namespace {

// An empty optional stands for a profile that has made no choice, which is different from an
// explicit false.
Personalization personalization(std::optional<bool> shown, std::optional<bool> compact) {
    Personalization p;
    p.sidebarWeather = shown;
    p.compactSidebarWeather = compact;
    return p;
}

TEST(WeatherChip, IsShownWhenAPlaceIsChosenAndTheProfileDoesNotHideIt) {
    struct Case {
        bool located;
        const char* city;
        std::optional<Personalization> personalization;
        bool visible;
    };
    // A place is either the current location or a typed city, and without one even an explicit
    // true shows nothing. With a place the chip is visible by default: a missing personalization
    // and an unset choice both count as shown, and just an explicit false hides it.
    const Case cases[] = {
        {false, "", std::nullopt, false},
        {false, "", personalization(true, false), false},
        {false, "Lisbon", std::nullopt, true},
        {true, "", std::nullopt, true},
        {false, "Lisbon", personalization(false, std::nullopt), false},
        {false, "Lisbon", personalization(std::nullopt, std::nullopt), true},
    };
    for (const auto& c : cases) {
        WeatherChipInput input;
        input.usesCurrentLocation = c.located;
        input.weatherCity = c.city;
        input.personalization = c.personalization;
        EXPECT_EQ(weatherChipLook(input).visible, c.visible) << c.located << " " << c.city;
    }
}

TEST(WeatherChip, TitleSubtitleAndTemperature) {
    struct Case {
        const char* what;
        bool located;
        const char* city;
        std::optional<std::string> error;
        bool loading;
        const char* condition;
        std::optional<std::int64_t> temperature;
        const char* title;
        const char* subtitle;
        std::optional<std::string> shown;
    };
    // The subtitle takes the first that applies: the error, the loading text, the condition, then
    // "weather unavailable". The "error wins" case sets loading as well to prove that order.
    const Case cases[] = {
        {"data", false, "Lisbon", std::nullopt, false, "partly cloudy", 71, "Lisbon", "partly cloudy", "71°"},
        {"located before a place", true, "", std::nullopt, true, "", std::nullopt, "current location",
         "loading weather…", std::nullopt},
        {"typed before a place", false, "Lisbon", std::nullopt, true, "", std::nullopt, "Lisbon",
         "loading weather…", std::nullopt},
        {"error wins", false, "Lisbon", std::string("weather unavailable. check the location and try again."),
         true, "", std::nullopt, "Lisbon", "weather unavailable. check the location and try again.",
         std::nullopt},
        {"nothing to say", false, "Lisbon", std::nullopt, false, "", std::nullopt, "Lisbon",
         "weather unavailable", std::nullopt},
        {"minus three", false, "Oslo", std::nullopt, false, "snow", -3, "Oslo", "snow", "-3°"},
    };
    for (const auto& c : cases) {
        WeatherChipInput input;
        input.usesCurrentLocation = c.located;
        input.weatherCity = c.city;
        input.error = c.error;
        input.loading = c.loading;
        input.condition = c.condition;
        input.temperature = c.temperature;
        // The city of the weather data is filled in along with a temperature. In the other cases
        // the title has to come from the typed city or, when located, from "current location".
        if (c.temperature) input.city = c.city;
        auto look = weatherChipLook(input);
        EXPECT_EQ(look.title, c.title) << c.what;
        EXPECT_EQ(look.subtitle, std::optional<std::string>(c.subtitle)) << c.what;
        // Without data the temperature is an empty optional and not a placeholder text. A negative
        // value keeps its plain minus sign.
        EXPECT_EQ(look.temperature, c.shown) << c.what;
        // No personalization is set here, so these are the default sizes, the same with data,
        // while loading and after an error.
        EXPECT_FALSE(look.compact);
        EXPECT_EQ(look.iconSize, 22);
        EXPECT_EQ(look.temperatureSize, 24);
        EXPECT_EQ(look.padding, 8);
    }
}

TEST(WeatherChip, TheCompactLookIsSmallerAndHasNoSubtitle) {
    WeatherChipInput input;
    input.weatherCity = "Lisbon";
    // In the full look this error would be the subtitle, so its absence below shows that the
    // compact look drops even errors.
    input.error = "weather unavailable. check the location and try again.";
    // Visibility is left unset, which proves that choosing the compact look does not hide the
    // chip.
    input.personalization = personalization(std::nullopt, true);
    auto look = weatherChipLook(input);
    EXPECT_TRUE(look.visible);
    EXPECT_TRUE(look.compact);
    EXPECT_EQ(look.iconSize, 16);
    EXPECT_EQ(look.temperatureSize, 16);
    EXPECT_EQ(look.padding, 6);
    EXPECT_FALSE(look.subtitle);
    EXPECT_STREQ(weatherChipSettingsPane, "sidebar");
}

}  // namespace
}  // namespace mirl
