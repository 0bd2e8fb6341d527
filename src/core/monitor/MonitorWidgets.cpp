/*
 * Works out what the battery and browsing-time cards show, without drawing anything. Each card
 * goes through two steps: a reading is taken from the monitor, and for browsing time also the
 * window, then a layout is computed from that reading and the card's size alone. Equal inputs thus
 * give equal layouts. enableTimeTracking is the one function here that changes anything.
 */
#include "core/monitor/MonitorWidgets.h"

#include <algorithm>

#include "core/base/Edition.h"
#include "core/model/BrowserPreferences.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/windows/WindowContext.h"

namespace mirl {

BatteryReading batteryReading(const ResourceMonitor& monitor) {
    // The demonstration shows a full battery whatever powers the computer.
    if (isVardelBuild()) return {100, false, false};
    return {monitor.batteryPercent.get(), monitor.charging.get(), monitor.saverEnabled.get()};
}

// Charging wins over the level. Otherwise 25 and below is low, 26 to 65 half, and 66 and above
// full; a missing percentage also shows as full.
MirlIcon batteryIcon(const BatteryReading& reading) {
    if (reading.charging) return MirlIcon::batteryCharging;
    if (!reading.percent) return MirlIcon::batteryFull;
    if (*reading.percent <= 25) return MirlIcon::batteryLow;
    if (*reading.percent >= 66) return MirlIcon::batteryFull;
    return MirlIcon::batteryHalf;
}

// The saver is tested first, so its text shows even while the machine is on external power.
std::string batteryStatusText(const BatteryReading& reading) {
    if (reading.saverEnabled) return "battery saver is on";
    if (reading.charging) return "connected to power";
    if (!reading.percent) return "no battery in this computer";
    return "on battery";
}

namespace {

// A card too small for a title over its content.
bool smallMonitorCard(double width, double height) { return width < 120 || height < 110; }

}  // namespace

BatteryWidgetLayout batteryWidgetLayout(const BatteryReading& reading, double width, double height,
                                        bool showsHeader) {
    // Header and compact icon exclude each other. A small card has the icon whatever showsHeader
    // says, and a larger one without a header has neither.
    BatteryWidgetLayout layout;
    const bool small = smallMonitorCard(width, height);
    layout.header = showsHeader && !small;
    layout.compactIcon = small;
    const bool roomy = height >= 235 && width >= 260;
    layout.bodySpacing = roomy ? 14 : 8;
    // The longer text "plugged in" needs a larger divisor, which gives a smaller size for the same
    // width.
    const double divisor = reading.percent ? 3.4 : 9;
    layout.reading = reading.percent ? std::to_string(*reading.percent) + "%" : "plugged in";
    // Height and width each set a bound and the smaller wins. At 200 by 150 with a percentage, 63
    // and about 58.8 give 58.8; without one, about 22.2 is raised to 28.
    layout.readingSize = std::clamp(std::min(0.42 * height, width / divisor), 28.0, 84.0);
    // The compact icon is 16 wide, 8 from the reading.
    layout.readingRoom = std::max(width - (small ? 24 : 0), 0.0);
    // Either enough height or enough width is sufficient for the bar, but a percentage is
    // required.
    if (reading.percent && (height >= 220 || width >= 280)) {
        layout.levelBar = true;
        layout.barWidth = std::min(width, 240.0);
        // The share stays within 0 to 100, so the fill can't leave the bar. At width 280 the bar
        // is 240 wide, and 85 percent fills 204.
        const double share = *reading.percent < 1 ? 0 : std::min<double>(*reading.percent, 100);
        layout.fillWidth = layout.barWidth * share / 100;
        layout.barLabel = std::to_string(*reading.percent) + " percent charge";
    }
    if (height >= 70) layout.status = batteryStatusText(reading);
    layout.statusSize = roomy ? 13 : 11;
    return layout;
}

BrowsingTimeReading browsingTimeReading(const ResourceMonitor& monitor, const WindowContext& window) {
    BrowsingTimeReading reading;
    reading.tracking = window.preferences().effectiveTracksScreenTime();
    // With tracking off, minutes and hosts stay empty even if the monitor still holds records for
    // today.
    if (!reading.tracking) return reading;
    const auto profileID = window.selectedProfileID.get();
    reading.minutes = monitor.minutesToday(profileID);
    reading.hosts = monitor.hostsToday(profileID, 3);
    return reading;
}

std::string browsingTimeHostText(double seconds) {
    // The negated test also catches a NaN, which must not reach the integer cast below. 119
    // seconds gives "1 min".
    if (!(seconds >= 60)) return "<1 min";
    return std::to_string(static_cast<std::int64_t>(seconds / 60)) + " min";
}

BrowsingTimeWidgetLayout browsingTimeWidgetLayout(const BrowsingTimeReading& reading, double width,
                                                  double height, bool showsHeader) {
    BrowsingTimeWidgetLayout layout;
    layout.header = showsHeader && !smallMonitorCard(width, height);
    layout.tracking = reading.tracking;
    if (!reading.tracking) return layout;
    layout.total = std::to_string(reading.minutes) + " min";
    layout.totalSize = std::clamp(std::min(0.42 * height, width / 5), 28.0, 76.0);
    // Lower cards show the total alone, though the reading still carries the hosts.
    if (height >= 250)
        for (const auto& [host, seconds] : reading.hosts)
            layout.hostRows.emplace_back(host, browsingTimeHostText(seconds));
    return layout;
}

void enableTimeTracking(WindowContext& window) {
    // The whole set is copied and handed back, so the other preferences keep their values.
    auto preferences = window.preferences();
    preferences.tracksScreenTime = true;
    window.setPreferences(std::move(preferences));
    window.scheduleSave();
}

}  // namespace mirl
