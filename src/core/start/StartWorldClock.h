#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"

namespace mirl {

// The world clock widget: up to four places (time-zone identifiers) with their time, weekday
// and zone abbreviation. Absent places mean the three defaults; an empty list means none.
inline constexpr std::size_t worldClockPlaceLimit = 4;
const std::vector<std::string>& defaultWorldClockZones();
// The known identifiers of the stored (or default) list, repeats and unknown ones dropped,
// at most four.
std::vector<std::string> resolvedWorldClockZones(const std::optional<std::vector<std::string>>& stored);
bool isKnownTimeZone(const std::string& identifier);
// "America/Los_Angeles" gives "Los Angeles"; an identifier without "/" gives itself.
std::string worldClockCityName(const std::string& identifier);
// "LA", "NYC", "LDN", "TYO", else the city's first three characters upper-cased.
std::string worldClockShortName(const std::string& identifier);
// "09:05" on a 24-hour clock (en_GB); else the LC_TIME locale's hour with its am/pm marker.
std::string worldClockTimeText(Date date, const std::string& identifier, bool use24Hour);
// The abbreviated weekday in the zone, then " · " and the zone's abbreviation (or nothing)
// when `withZone`.
std::string worldClockWeekdayLine(Date date, const std::string& identifier, bool withZone = true);

// The identifiers the "places" menu offers: with a region part, none under "Etc/", sorted.
const std::vector<std::string>& knownWorldClockZones();
inline const std::vector<std::string> worldClockRegions = {"America",   "Europe", "Asia",
                                                           "Australia", "Africa", "Pacific"};

struct WorldClockMenu {
    struct Entry {
        std::string title;
        std::string identifier;
    };
    struct Region {
        std::string title;
        std::vector<Entry> entries;
    };
    std::vector<Entry> removals;
    // Empty when four places already show.
    std::vector<Region> regions;
};
WorldClockMenu worldClockMenu(const std::vector<std::string>& resolved);
// Both write a complete list, never an absent one.
std::vector<std::string> addingWorldClockZone(const std::vector<std::string>& resolved,
                                              const std::string& identifier);
std::vector<std::string> removingWorldClockZone(const std::vector<std::string>& resolved,
                                                const std::string& identifier);

// How the widget lays out in the space it gets.
struct WorldClockLayout {
    bool showsHeader = false;
    double rowHeight = 0;
    bool compact = false;
    double timeSize = 8;
    bool stacked = false;
    bool showsDial = false;
    bool shortNames = false;
    double rowSpacing = 10;
    // Between the name, the dial and the time of a side-by-side row.
    double partSpacing = 12;
    double nameSize = 10;
    // The weekday line under the name; the zone joins it from 280 points.
    bool showsWeekday = false;
    bool weekdayShowsZone = false;
    double weekdaySize = 10;
    // The time of a stacked row, over its weekday.
    double stackedTimeSize = 8;
    // How far the time shrinks to fit before it is cut.
    double timeMinimumScale = 0.75;
    bool operator==(const WorldClockLayout&) const = default;
};
WorldClockLayout worldClockLayout(double width, double height, std::size_t places, bool showsHeader);
// The size a one-line text of `naturalWidth` at `size` takes to fit `availableWidth`, shrinking
// down to `minimumScale` of it and no further (the rest is cut).
double shrunkTextSize(double size, double naturalWidth, double availableWidth, double minimumScale);

// The calendar widget: today's date over a month grid, a week strip or the weekday.
struct StartWeekLayout {
    enum class Detail { monthGrid, weekday, weekStrip };
    bool big = false;
    double titleSize = 26;
    Detail detail = Detail::weekStrip;
    double monthGridHeight = 0;
    bool topAligned = false;
};
StartWeekLayout startWeekLayout(double width, double height);
// The full month name with the day, and the full weekday, in the LC_TIME locale.
std::string startWeekTitle(Date date);
std::string startWeekdayName(Date date);

}  // namespace mirl
