/*
 * Works out the weather card's layout and texts with free functions that keep no state between
 * calls. weatherWidgetLayout() first settles whether there is a temperature to show, then the form
 * of the hourly forecast, and last how many hours fit. The other functions supply the title, the
 * messages, the trend line's points and the hour labels for the same card.
 */
#include "core/weather/WeatherWidgetLayout.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirl {

namespace {

std::size_t clampCount(double t, std::size_t lowest, std::size_t highest) {
    // The comparisons are signed, so a negative t gives the lowest count instead of wrapping to a
    // huge one.
    auto count = static_cast<std::int64_t>(t);  // toward zero
    if (count < static_cast<std::int64_t>(lowest)) return lowest;
    if (count > static_cast<std::int64_t>(highest)) return highest;
    return static_cast<std::size_t>(count);
}

double temperatureSize(WeatherWidgetSize size) {
    // Tested first because a low, wide card is both small and a wide row: 300 by 100 gets 34 here,
    // not 42. A width of 60 gives 15.8, which is raised to 18.
    if (size.smallContent()) return std::max(std::min({size.height * 0.5, size.width / 3.8, 34.0}), 18.0);
    if (size.wideRow()) return std::min(size.height * 0.42, 56.0);
    if (size.largeContent()) return 66;
    return std::min(size.width / 3, 54.0);
}

}  // namespace

WeatherWidgetLayout weatherWidgetLayout(WeatherWidgetSize size, const std::vector<WeatherHour>& hours,
                                        bool hasTemperature) {
    WeatherWidgetLayout layout;
    bool small = size.smallContent();
    layout.spacing = small ? 4 : 12;
    layout.currentSpacing = small ? 3 : 5;
    // The spacings are set before this return, so the empty card has them too; the remaining
    // fields keep their defaults.
    if (!hasTemperature) {
        layout.empty = true;
        return layout;
    }
    layout.showsTitle = size.height >= 70;
    layout.titleSize = size.largeContent() ? 15 : small ? 10 : 12;
    layout.temperatureSize = temperatureSize(size);
    layout.showsConditionLine = !small;
    if (size.wideRow()) {
        layout.wideRow = true;
        // Chosen even when there are no hours; hourCount is then 0.
        layout.hours = WeatherHoursForm::strip;
    } else {
        // A line needs at least two points.
        layout.showsTrend = size.largeContent() && hours.size() >= 2;
        if (size.height >= 200 && !hours.empty())
            layout.hours = size.tallList() ? WeatherHoursForm::list : WeatherHoursForm::strip;
    }
    if (layout.hours == WeatherHoursForm::none) return layout;
    std::size_t count;
    if (layout.hours == WeatherHoursForm::list) {
        // A height of 260 gives 4.8 and so 4 rows; from 293 on it is 6.
        count = clampCount((size.height - 125) / 28, 3, 6);
    } else {
        // A wide row leaves the strip only part of the width: at 400 the room is 224, which gives
        // 5 hours, while a full width of 300 gives 6.
        double room = layout.wideRow ? 0.6 * size.width - 16 : size.width;
        count = clampCount(room / 43, 3, 8);
    }
    // Even the minimum of 3 yields to the hours at hand, which keeps the index below in range.
    layout.hourCount = std::min(count, hours.size());
    if (layout.hours == WeatherHoursForm::strip)
        for (std::size_t i = 0; i < layout.hourCount; ++i)
            if (hours[i].precipitationChance && *hours[i].precipitationChance >= 0.1)
                layout.precipitationRow = true;
    return layout;
}

std::string weatherWidgetTitle(const std::string& city, bool usesCurrentLocation,
                               const std::string& weatherCity) {
    if (!city.empty()) return city;
    if (usesCurrentLocation) return "current location";
    if (!weatherCity.empty()) return weatherCity;
    return "weather";
}

std::string precipitationText(std::optional<double> chance) {
    if (!chance) return "—";
    return std::to_string(static_cast<std::int64_t>(std::round(*chance * 100))) + "%";
}

std::string precipitationAccessibleText(std::optional<double> chance) {
    if (!chance) return "precipitation unavailable";
    // Rounded as in precipitationText(), so the spoken and the visible number agree: 0.125 gives
    // 13 in both.
    return std::to_string(static_cast<std::int64_t>(std::round(*chance * 100))) +
           " percent chance of precipitation";
}

std::string weatherEmptyMessage(bool loading, const std::optional<std::string>& error) {
    // Loading wins over an error.
    if (loading) return "loading weather…";
    if (error) return *error;
    return "your local forecast";
}

bool offersChooseLocation(bool usesCurrentLocation, const std::string& weatherCity, bool loading) {
    return !usesCurrentLocation && weatherCity.empty() && !loading;
}

std::vector<TrendPoint> weatherTrendPoints(const std::vector<WeatherHour>& hours, double width,
                                           double height) {
    std::size_t n = std::min<std::size_t>(hours.size(), 24);
    std::vector<TrendPoint> points;
    // hours[0] is read next, so an empty list has to leave here.
    if (n == 0) return points;
    double lo = static_cast<double>(hours[0].temperature), hi = lo;
    for (std::size_t i = 0; i < n; ++i) {
        lo = std::min(lo, static_cast<double>(hours[i].temperature));
        hi = std::max(hi, static_cast<double>(hours[i].temperature));
    }
    // The minimum span keeps small changes from looking dramatic: with 10 and 12 degrees and a
    // height of 48, the span is 4, so 10 lies at y 44 and 12 at y 24, halfway up.
    double span = std::max(hi - lo, 4.0);
    // With a single hour n - 1 would be zero; dividing by 1 puts that point at x 0.
    double d = n == 1 ? 1 : static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        double value = static_cast<double>(hours[i].temperature);
        points.push_back({width * static_cast<double>(i) / d, (1 - (value - lo) / span) * (height - 8) + 4});
    }
    return points;
}

std::string weatherTrendHeader(std::size_t hourCount) {
    return hourCount >= 20 ? "next 24 hours" : "hourly outlook";
}

std::string weatherTrendRange(const std::vector<WeatherHour>& hours) {
    // For an empty range minmax_element returns the end iterator, which must not be dereferenced.
    if (hours.empty()) return "";
    auto [lo, hi] = std::minmax_element(hours.begin(), hours.end(), [](const auto& a, const auto& b) {
        return a.temperature < b.temperature;
    });
    return std::to_string(lo->temperature) + "° – " + std::to_string(hi->temperature) + "°";
}

std::string weatherTrendAccessibleLabel(std::size_t hourCount) {
    return hourCount >= 20 ? "temperature trend over the next 24 hours" : "hourly temperature trend";
}

std::string weatherHourText(Date date, const std::string& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeName.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return "";
    // "j": the locale's own hour, with its short day-period marker where it uses one.
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("j"), status);
    // ICU calls do nothing once status holds a failure, so the one check below covers both the
    // pattern and the format.
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return "";
    icu::UnicodeString text;
    // ICU counts time in milliseconds since 1970. No time zone is set on the format, so it uses
    // ICU's default.
    format.format(date.unixSeconds() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace mirl
