#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/weather/WeatherService.h"

namespace mirl {

// The layout of the start page's weather card, from the size its content gets (points).
struct WeatherWidgetSize {
    double width = 0;
    double height = 0;

    bool smallContent() const { return width < 120 || height < 110; }
    bool wideRow() const { return width >= 280 && height < 225; }
    bool largeContent() const { return width >= 230 && height >= 250; }
    bool tallList() const { return width < 230 && height >= 260; }
};

enum class WeatherHoursForm { none, strip, list };

struct WeatherWidgetLayout {
    bool empty = false;
    bool wideRow = false;
    double spacing = 12;
    double currentSpacing = 5;
    bool showsTitle = false;
    double titleSize = 12;
    double temperatureSize = 54;
    bool showsConditionLine = true;
    bool showsTrend = false;
    WeatherHoursForm hours = WeatherHoursForm::none;
    // How many hours the forecast shows.
    std::size_t hourCount = 0;
    bool precipitationRow = false;

    bool operator==(const WeatherWidgetLayout&) const = default;
};

WeatherWidgetLayout weatherWidgetLayout(WeatherWidgetSize size, const std::vector<WeatherHour>& hours,
                                        bool hasTemperature);

// The card's place title: the shown city, "current location", the typed city or "weather".
std::string weatherWidgetTitle(const std::string& city, bool usesCurrentLocation,
                               const std::string& weatherCity);
// "40%" for 0.4, "—" without a chance; halves away from zero.
std::string precipitationText(std::optional<double> chance);
std::string precipitationAccessibleText(std::optional<double> chance);
// The empty card's message and whether it offers "choose location…".
std::string weatherEmptyMessage(bool loading, const std::optional<std::string>& error);
bool offersChooseLocation(bool usesCurrentLocation, const std::string& weatherCity, bool loading);

// The trend line: one point per hour (the first 24), x across the width, the coldest 4 points
// above the bottom and a span of at least 4 degrees.
struct TrendPoint {
    double x = 0;
    double y = 0;
    bool operator==(const TrendPoint&) const = default;
};
std::vector<TrendPoint> weatherTrendPoints(const std::vector<WeatherHour>& hours, double width,
                                           double height);
// "next 24 hours" from 20 hours on, else "hourly outlook"; the range over every hour.
std::string weatherTrendHeader(std::size_t hourCount);
std::string weatherTrendRange(const std::vector<WeatherHour>& hours);
std::string weatherTrendAccessibleLabel(std::size_t hourCount);

// The hour alone in the locale and the local time zone: "3 PM", "15".
std::string weatherHourText(Date date, const std::string& localeName);

}  // namespace mirl
