/*
 * Computes the divider's place between two panes as the left pane's share of the width left over
 * by the divider. Drawing, dragging and stepping all go through clamp, so they agree on the same
 * limits.
 */
#include "core/web/SplitLayout.h"

#include <algorithm>
#include <cmath>

namespace mirl::SplitLayout {

double clamp(double fraction, double width) {
    double shared = width - dividerWidth;
    double least = fallbackFraction;
    // At width 808 the panes share 800, so the least is 240 / 800 = 0.3 and the fraction stays
    // within 0.3 and 0.7. At 488 or less it remains 0.5, which pins both bounds to the middle.
    if (shared >= 1 && minimumPaneWidth / shared < 0.5) least = minimumPaneWidth / shared;
    if (!std::isfinite(fraction)) fraction = fallbackFraction;
    return std::min(std::max(fraction, least), 1 - least);
}

Panes panes(double fraction, double width) {
    double shared = std::max(width - dividerWidth, 1.0);
    double f = clamp(fraction, width);
    return Panes{shared * f, shared * (1 - f)};
}

double dragged(double startFraction, double dx, double width) {
    double shared = width - dividerWidth;
    // The test avoids dividing by zero or a negative width; clamp returns 0.5 for such a layout
    // anyway.
    double candidate = shared >= 1 ? startFraction + dx / shared : startFraction + dx;
    return clamp(candidate, width);
}

double stepped(double shownFraction, bool increment, double width) {
    return clamp(shownFraction + (increment ? accessibilityStep : -accessibilityStep), width);
}

std::string accessibilityValue(double shownFraction) {
    double percent = std::isfinite(shownFraction) ? shownFraction * 100 : fallbackFraction * 100;
    // The whole percent below the value, allowing for the binary error of the steps, so that a
    // step down from 0.6 reads 55 and not the 54 of 54.999…, and 0.6666 reads 66.
    return "left pane " + std::to_string(static_cast<long long>(std::floor(percent + 1e-9))) + " percent";
}

std::optional<double> restoredFraction(double saved) {
    if (!std::isfinite(saved)) return std::nullopt;
    return std::clamp(saved, restoredMinimum, restoredMaximum);
}

double minimumWidth(double currentMinimum, bool sidebarPresented, double sidebarWidth) {
    double least = minimumWindowWidth + (sidebarPresented ? sidebarWidth : 0);
    return std::max(currentMinimum, least);
}

}  // namespace mirl::SplitLayout
