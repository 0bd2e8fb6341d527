#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Date.h"

namespace mirl {

// The clock card's time, split for display: the digits and the day-period marker ("pm"), which
// leads in locales that write it first.
struct StartClockTime {
    // The whole text, also what assistive technologies read: "3:07 PM".
    std::string full;
    std::string time;
    // Lower case; none in a 24-hour text.
    std::optional<std::string> marker;
    bool markerLeads = false;

    bool operator==(const StartClockTime&) const = default;
};

// Splits `full` at the first of the AM and PM symbols found in it (ignoring case).
StartClockTime splitStartClockTime(std::string_view full, std::string_view am, std::string_view pm);
// The instant in the zone: a 24-hour "14:05" (en_GB) or the locale's own hour with its marker,
// the seconds when asked.
StartClockTime startClockTime(Date date, bool clock24Hour, bool seconds, const std::string& localeName,
                              const std::string& zoneID);
// The weekday, month and day in the locale's order, lower case; abbreviated on small content.
std::string startClockDateLine(Date date, bool abbreviated, const std::string& localeName,
                               const std::string& zoneID);

struct StartClockLayout {
    bool smallContent = false;
    bool monthShown = false;
    bool weekShown = false;
    bool dateShown = false;
    double dateSize = 13;

    bool operator==(const StartClockLayout&) const = default;
};
StartClockLayout startClockLayout(double width, double height);
// The time's size in points: within 24 … 88.
double startClockTimeSize(double width, double height, const StartClockTime& time, bool monthShown);
// How often the card draws again, in seconds.
inline int startClockInterval(bool seconds) { return seconds ? 1 : 30; }

// The dial's hands, in radians from the three o'clock direction, clockwise with y pointing down.
struct StartDialHands {
    double hour = 0;
    double minute = 0;
};
StartDialHands startDialHands(int hour, int minute);

}  // namespace mirl
