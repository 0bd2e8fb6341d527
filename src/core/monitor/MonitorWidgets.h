#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/icons/MirlIcon.h"

namespace mirl {

class WindowContext;
class ResourceMonitor;

// What the battery card shows of the power state.
struct BatteryReading {
    // None when the machine reports no charge (a desktop).
    std::optional<std::int64_t> percent;
    bool charging = false;
    bool saverEnabled = false;
    bool operator==(const BatteryReading&) const = default;
};
BatteryReading batteryReading(const ResourceMonitor& monitor);

MirlIcon batteryIcon(const BatteryReading& reading);
std::string batteryStatusText(const BatteryReading& reading);

// The battery card laid out for a width and height (points).
struct BatteryWidgetLayout {
    bool header = false;
    // The icon beside the reading on a small card, which has no header.
    bool compactIcon = false;
    double bodySpacing = 8;
    std::string reading;
    double readingSize = 28;
    // The reading shrinks to fit the room beside the compact icon, down to this share of its
    // size; past that it is cut.
    double readingRoom = 0;
    double readingMinimumScale = 0.6;
    bool levelBar = false;
    double barWidth = 0;
    double fillWidth = 0;
    // "85 percent charge".
    std::string barLabel;
    std::optional<std::string> status;
    double statusSize = 11;
    bool operator==(const BatteryWidgetLayout&) const = default;
};
BatteryWidgetLayout batteryWidgetLayout(const BatteryReading& reading, double width, double height,
                                        bool showsHeader);

// What the browsing-time card shows of the window's profile today.
struct BrowsingTimeReading {
    bool tracking = false;
    std::int64_t minutes = 0;
    // Longest first, at most three.
    std::vector<std::pair<std::string, double>> hosts;
    bool operator==(const BrowsingTimeReading&) const = default;
};
BrowsingTimeReading browsingTimeReading(const ResourceMonitor& monitor, const WindowContext& window);

struct BrowsingTimeWidgetLayout {
    // The card's title over its content, as the battery's: outside edit mode, on a card not too small.
    bool header = false;
    bool tracking = false;
    std::string total;
    double totalSize = 28;
    // One row per host: its name and time text; empty when the card is too low or nothing counted.
    std::vector<std::pair<std::string, std::string>> hostRows;
    bool operator==(const BrowsingTimeWidgetLayout&) const = default;
};
BrowsingTimeWidgetLayout browsingTimeWidgetLayout(const BrowsingTimeReading& reading, double width,
                                                  double height, bool showsHeader);
// "<1 min" under a minute, else the whole minutes.
std::string browsingTimeHostText(double seconds);

inline constexpr const char* browsingTimeExplanation =
    "save time spent on focused pages and playing media. site totals stay on this computer; private browsing "
    "is "
    "excluded.";
// The card's button: local time tracking goes on, counted from the monitor's next tick.
void enableTimeTracking(WindowContext& window);

}  // namespace mirl
