#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/web/PageNavigation.h"

namespace mirl {

// The geometry and texts of the history picker's bubble: a 56-point round button with an arrow
// that grows sideways into a capsule naming the destination, and, while the user browses, a
// small wheel of the selected destination and its neighbours on a circle of 300 points.
namespace NavigationBubbleLayout {

constexpr double height = 56;
constexpr double wheelRadius = 300;
constexpr double wheelStepDegrees = 14;
constexpr double contentPadding = 13;
constexpr double arrowFrame = 30;
constexpr double spacing = 10;
// The picker's margin around the bubble.
constexpr double margin = 12;

// The width drawn for an offered width: the round button at expansion 0, all of it at 1.
double visibleWidth(double offeredWidth, double expansion);
// Where the destination area starts: 0 for the back picker (it grows from the left), the part
// not yet grown for the forward picker.
double contentOffset(double offeredWidth, double expansion, bool backward);

// The selection highlight: shown while the bubble is selected and the wheel rests on an entry.
struct Highlight {
    double opacity = 0;
    bool on = false;
};
Highlight highlight(bool selected, bool reduceMotion, std::optional<double> position);

// One destination drawn on the wheel.
struct WheelItem {
    int index = 0;
    double angleDegrees = 0;  // the item's turn around its centre
    double x = 0, y = 0;      // its offset from the centre, in points
    double opacity = 1;
    std::string label;  // "2 / 7"
};
// The wheel at position `position` of `count` entries: the entry it stands on and its two
// neighbours, entries with higher indices coming from below.
std::vector<WheelItem> wheel(int count, double position, bool backward);

// What one destination shows: its title (the entry's, else its host, else "page") and below it
// the host (else "back" or "forward").
struct DestinationTexts {
    std::string title;
    std::string subtitle;
};
DestinationTexts destinationTexts(const HistoryItemRef& entry, bool backward);

}  // namespace NavigationBubbleLayout

}  // namespace mirl
