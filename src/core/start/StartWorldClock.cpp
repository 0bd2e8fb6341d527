/*
 * Turns time-zone identifiers into the names, times, menu entries and measurements of the world
 * clock widget, and gives the calendar widget its title, weekday and layout. A stored list goes
 * through resolvedWorldClockZones first; the menu and the two list edits expect its result, and
 * the edits return a new list. Place names are cut from the identifier itself, while times and
 * weekdays go through startFormattedDate with an ICU locale. The layout functions are plain
 * arithmetic on the size they get. Only static tables outlive a call, each built on first use.
 */
#include "core/start/StartWorldClock.h"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <memory>
#include <set>

#include "core/base/UnicodeText.h"
#include "core/start/StartDateFormats.h"

namespace mirl {

namespace {

// With a null second argument setlocale only reports the current LC_TIME name and changes nothing.
icu::Locale timeLocale() {
    const char* name = std::setlocale(LC_TIME, nullptr);
    std::string text = name ? name : "";
    // Cuts the encoding and modifier, so "de_DE.UTF-8" becomes "de_DE" and "C.UTF-8" becomes the
    // "C" tested next. Without either mark the whole name stays.
    text = text.substr(0, text.find_first_of(".@"));
    // The C locale ("C", "C.UTF-8", "POSIX") formats as American English.
    if (text.empty() || text == "C" || text == "POSIX") return icu::Locale("en_US");
    return icu::Locale(text.c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

const std::vector<std::string>& defaultWorldClockZones() {
    static const std::vector<std::string> zones = {"America/Los_Angeles", "Europe/London", "Asia/Tokyo"};
    return zones;
}

bool isKnownTimeZone(const std::string& identifier) {
    if (identifier.empty()) return false;
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    // ICU answers an unrecognised identifier with its unknown zone, not with null, so that zone
    // has to be compared too.
    return zone && *zone != icu::TimeZone::getUnknown();
}

std::vector<std::string> resolvedWorldClockZones(const std::optional<std::vector<std::string>>& stored) {
    const auto& list = stored ? *stored : defaultWorldClockZones();
    std::set<std::string> seen;
    std::vector<std::string> result;
    for (const auto& identifier : list) {
        // The insert runs first, so a repeat is dropped before ICU is asked about it again.
        if (!seen.insert(identifier).second || !isKnownTimeZone(identifier)) continue;
        result.push_back(identifier);
        // Only accepted places count toward the limit; an unknown or repeated one takes no slot
        // from those after it.
        if (result.size() == worldClockPlaceLimit) break;
    }
    return result;
}

// Keeps the last non-empty part between slashes: "America/Argentina/Buenos_Aires" gives "Buenos
// Aires", and a trailing slash changes nothing.
std::string worldClockCityName(const std::string& identifier) {
    std::string last;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        auto end = identifier.find('/', start);
        if (end == std::string::npos) end = identifier.size();
        if (end > start) last = identifier.substr(start, end - start);
        start = end + 1;
    }
    // Reached by an empty identifier or one made of slashes alone.
    if (last.empty()) return identifier;
    std::replace(last.begin(), last.end(), '_', ' ');
    return last;
}

std::string worldClockShortName(const std::string& identifier) {
    static const std::map<std::string, std::string> names = {
        {"Los Angeles", "LA"}, {"New York", "NYC"}, {"London", "LDN"}, {"Tokyo", "TYO"}};
    // The table is keyed by city names with spaces, so the lookup has to follow
    // worldClockCityName. "Europe/Paris" isn't in it and becomes "PAR".
    auto city = worldClockCityName(identifier);
    if (auto found = names.find(city); found != names.end()) return found->second;
    return uppercased(characterPrefix(city, 3));
}

std::string worldClockTimeText(Date date, const std::string& identifier, bool use24Hour) {
    // The fixed locale keeps the 24-hour text the same whatever LC_TIME says.
    if (use24Hour) return startFormattedDate(date, "HH:mm", icu::Locale("en_GB"), identifier, true);
    return startFormattedDate(date, "jmm", timeLocale(), identifier);
}

std::string worldClockWeekdayLine(Date date, const std::string& identifier, bool withZone) {
    auto weekday = startFormattedDate(date, "EEE", timeLocale(), identifier, true);
    if (!withZone) return weekday;
    return weekday + " · " + startFormattedDate(date, "z", timeLocale(), identifier, true);
}

// The lambda runs once, on the first call. If ICU can't open the enumeration, the empty list stays
// for the rest of the run.
const std::vector<std::string>& knownWorldClockZones() {
    static const std::vector<std::string> zones = [] {
        std::vector<std::string> result;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(
            UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
        if (U_FAILURE(status) || !ids) return result;
        while (const icu::UnicodeString* id = ids->snext(status)) {
            if (U_FAILURE(status)) break;
            // The enumeration owns the string and may reuse it at the next snext, so its text is
            // copied out now.
            auto text = utf8(*id);
            if (text.find('/') == std::string::npos || text.rfind("Etc/", 0) == 0) continue;
            result.push_back(std::move(text));
        }
        std::sort(result.begin(), result.end());
        return result;
    }();
    return zones;
}

WorldClockMenu worldClockMenu(const std::vector<std::string>& resolved) {
    WorldClockMenu menu;
    for (const auto& identifier : resolved)
        menu.removals.push_back({"remove " + worldClockCityName(identifier), identifier});
    // The removals are filled in by now, so a full list can still be shortened.
    if (resolved.size() > 3) return menu;
    std::set<std::string> shown(resolved.begin(), resolved.end());
    for (const auto& region : worldClockRegions) {
        WorldClockMenu::Region entry{lowercased(region), {}};
        const std::string prefix = region + "/";
        for (const auto& identifier : knownWorldClockZones()) {
            if (identifier.rfind(prefix, 0) != 0 || shown.count(identifier)) continue;
            // The title keeps all that follows the region: "America/Argentina/Buenos_Aires" is
            // offered as "Argentina/Buenos Aires", though its removal reads "remove Buenos Aires".
            auto title = identifier.substr(prefix.size());
            std::replace(title.begin(), title.end(), '_', ' ');
            entry.entries.push_back({title, identifier});
        }
        menu.regions.push_back(std::move(entry));
    }
    return menu;
}

std::vector<std::string> addingWorldClockZone(const std::vector<std::string>& resolved,
                                              const std::string& identifier) {
    auto zones = resolved;
    zones.push_back(identifier);
    return zones;
}

std::vector<std::string> removingWorldClockZone(const std::vector<std::string>& resolved,
                                                const std::string& identifier) {
    auto zones = resolved;
    // Drops every equal entry; an identifier that isn't in the list leaves the copy unchanged.
    std::erase(zones, identifier);
    return zones;
}

// For 300 by 160 with a header and two places, 28 is reserved and each row gets 66. The time is
// then 29.7 (0.45 of the row, just under a tenth of the width), the name reaches its cap of 16,
// and the dial shows.
WorldClockLayout worldClockLayout(double width, double height, std::size_t places, bool showsHeader) {
    WorldClockLayout layout;
    layout.showsHeader = showsHeader && height >= 125;
    const double reserved = layout.showsHeader ? 28 : 0;
    // No places count as one, which keeps the division defined.
    layout.rowHeight = (height - reserved) / static_cast<double>(places == 0 ? 1 : places);
    const double r = layout.rowHeight;
    layout.compact = r < 36 || width < 150;
    layout.timeSize = std::min(std::max(std::min(0.1 * width, 0.45 * r), 8.0), 32.0);
    layout.rowSpacing = layout.compact ? (r < 25 ? 1 : 4) : 10;
    layout.stacked = width < 230 && r >= 72;
    layout.showsDial = !layout.stacked && width >= 300 && r >= 65;
    layout.shortNames = width < 115;
    layout.partSpacing = layout.compact ? 5 : 12;
    // Derived from timeSize, so it must come after it.
    layout.nameSize = layout.compact ? 10 : std::min(0.56 * layout.timeSize, 16.0);
    layout.showsWeekday = !layout.compact;
    // Depends on the width alone: a wide but low row can have this set while showsWeekday is
    // false.
    layout.weekdayShowsZone = width >= 280;
    layout.weekdaySize = layout.timeSize >= 26 ? 11 : 10;
    layout.stackedTimeSize = std::min(width / 5.2, 32.0);
    layout.timeMinimumScale = layout.stacked ? 0.7 : 0.75;
    return layout;
}

double shrunkTextSize(double size, double naturalWidth, double availableWidth, double minimumScale) {
    // The negated comparisons also hold for NaN, so an unmeasurable width returns the size
    // unchanged.
    if (!(naturalWidth > availableWidth) || !(naturalWidth > 0)) return size;
    const double scale = std::max(availableWidth, 0.0) / naturalWidth;
    // Size 20 with 100 needed and 60 available would scale by 0.6; a minimum of 0.75 stops it at
    // 15.
    return size * std::max(scale, minimumScale);
}

StartWeekLayout startWeekLayout(double w, double h) {
    StartWeekLayout layout;
    layout.big = h >= 235 && w >= 260;
    layout.titleSize = layout.big ? 36 : (h < 110 || w < 120) ? 20 : 26;
    // At 200 by 300 the grid gets 254 with a title of 26. At 122 by 300 this test and the next
    // both fail, which leaves the week strip.
    if (h >= 235 && w >= 126) {
        layout.detail = StartWeekLayout::Detail::monthGrid;
        layout.monthGridHeight = layout.big ? h - 56 : h - 46;
    } else if (w < 120 || h < 110) {
        layout.detail = StartWeekLayout::Detail::weekday;
    } else {
        layout.detail = StartWeekLayout::Detail::weekStrip;
    }
    layout.topAligned = h >= 250;
    return layout;
}

std::string startWeekTitle(Date date) {
    // The default zone makes the day follow the computer's local time.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    std::string id;
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    zoneID.toUTF8String(id);
    return startFormattedDate(date, "MMMMd", timeLocale(), id);
}

std::string startWeekdayName(Date date) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    std::string id;
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    zoneID.toUTF8String(id);
    return startFormattedDate(date, "EEEE", timeLocale(), id, true);
}

}  // namespace mirl
