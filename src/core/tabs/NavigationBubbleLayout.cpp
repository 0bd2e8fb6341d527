/*
 * Turns the picker's expansion, wheel position and destination into widths, offsets, opacities and
 * texts. The functions hold no state, so the same arguments give the same drawing and a view can
 * call them for each frame.
 */
#include "core/tabs/NavigationBubbleLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/UrlValue.h"
#include "core/tabs/NavigationHistorySelection.h"

namespace mirl::NavigationBubbleLayout {

double visibleWidth(double offeredWidth, double expansion) {
    // An offer below 56 counts as 56, so the button is never squeezed. Offered 256 at expansion
    // 0.5, the width is 200 * 0.5 + 56 = 156, and the forward picker's content starts at 100.
    const double full = std::max(offeredWidth, height);
    return (full - height) * expansion + height;
}

double contentOffset(double offeredWidth, double expansion, bool backward) {
    if (backward) return 0;
    return std::max(offeredWidth, height) - visibleWidth(offeredWidth, expansion);
}

Highlight highlight(bool selected, bool reduceMotion, std::optional<double> position) {
    if (!selected) return {};
    if (reduceMotion || !position) return {1, true};
    const double p = *position;
    // Position 3.02 counts as resting on entry 3, while 3.03 is still moving.
    if (std::abs(p - roundHalfAway(p)) < 0.025) return {1, true};
    return {};
}

std::vector<WheelItem> wheel(int count, double position, bool backward) {
    if (count <= 0) return {};
    const int last = count - 1;
    // The clamp keeps an entry in view past either end: position -0.7 rounds to -1 but draws
    // entries 0 and 1.
    const int d = std::clamp(static_cast<int>(roundHalfAway(position)), 0, last);
    std::vector<WheelItem> items;
    for (int i = std::max(d - 1, 0); i <= std::min(d + 1, last); ++i) {
        const double diff = i - position;
        // At position 2.25, entry 3 is 0.75 steps away: 10.5 degrees, about 55 points down, 5
        // points sideways, opacity 0.25.
        const double angle = wheelStepDegrees * diff;
        const double radians = angle * std::numbers::pi / 180;
        WheelItem item;
        item.index = i;
        item.angleDegrees = backward ? angle : -angle;
        item.x = (1 - std::cos(radians)) * wheelRadius * (backward ? -1 : 1);
        item.y = std::sin(radians) * wheelRadius;
        item.opacity = std::max(0.0, 1 - std::abs(diff));
        item.label = std::to_string(i + 1) + " / " + std::to_string(count);
        items.push_back(std::move(item));
    }
    return items;
}

DestinationTexts destinationTexts(const HistoryItemRef& entry, bool backward) {
    std::string host;
    std::string title;
    if (entry) {
        if (auto url = Url::parse(entry->address())) host = url->host().value_or("");
        title = entry->title();
    }
    DestinationTexts texts;
    texts.title = !title.empty() ? title : !host.empty() ? host : "page";
    texts.subtitle = !host.empty() ? host : backward ? "back" : "forward";
    return texts;
}

}  // namespace mirl::NavigationBubbleLayout
