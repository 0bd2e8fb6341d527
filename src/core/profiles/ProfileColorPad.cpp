/*
 * Converts between positions on a pad and a hue and strength, and works out what to draw there.
 * markerPosition and colorAt undo each other inside the usable area, so they must share the same
 * inset and 0.16 scale. The edit functions return changed copies, so the caller has to keep the
 * result.
 */
#include "core/profiles/ProfileColorPad.h"

#include <algorithm>
#include <cmath>

namespace mirl::ProfileColorPad {

// The lower bound of 1 keeps colorAt from dividing by zero on a pad no larger than its insets.
double usableWidth(Size size) { return std::max(size.width - 2 * inset, 1.0); }
double usableHeight(Size size) { return std::max(size.height - 2 * inset, 1.0); }

Point markerPosition(Size size, double hue, double strength) {
    const double u = std::isfinite(hue) ? std::clamp(hue, 0.0, 1.0) : 0;
    const double s = clampedTintStrength(strength);
    return {inset + usableWidth(size) * u, inset + usableHeight(size) * (1 - s / 0.16)};
}

HueStrength colorAt(Point point, Size size) {
    const double w = usableWidth(size), h = usableHeight(size);
    const double x = std::isfinite(point.x) ? point.x - inset : 0;
    const double y = std::isfinite(point.y) ? point.y : inset + h;
    return {std::clamp(x / w, 0.0, 1.0), std::clamp(1 - (y - inset) / h, 0.0, 1.0) * 0.16};
}

double shownHue(const std::optional<ProfileColor>& selection, const std::optional<RgbaColor>& fallback) {
    if (selection) return selection->displayHue();
    if (fallback) return ProfileColor::fromColor(*fallback).displayHue();
    return 0;
}

Values applyDrag(const Values& values, const std::optional<RgbaColor>& fallback, Point point, Size size) {
    const auto [hue, strength] = colorAt(point, size);
    Values next = values;
    // With 100 usable points and a shown hue of 0.5, a pointer at x 72.5 is half a point away and
    // keeps the selection, while x 74 is two points away and replaces it.
    if (usableWidth(size) * std::abs(hue - shownHue(values.selection, fallback)) > 1)
        next.selection = ProfileColor{hue, 1};
    next.strength = strength;
    return next;
}

Values stepHue(const Values& values, const std::optional<RgbaColor>& fallback, double step) {
    Values next = values;
    // The hue stops at either end instead of wrapping. The new colour has no red, green or blue,
    // so an exact colour is dropped.
    next.selection = ProfileColor{std::clamp(shownHue(values.selection, fallback) + step, 0.0, 1.0), 1};
    return next;
}

Values stepStrength(const Values& values, double step) {
    Values next = values;
    next.strength = clampedTintStrength(values.strength + step);
    return next;
}

std::vector<RgbaColor> spectrum() {
    std::vector<RgbaColor> colors;
    for (int i = 0; i <= 12; ++i) colors.push_back(ProfileColor{i / 12.0, 1}.rgbComponents());
    colors.back() = colors.front();
    return colors;
}

std::vector<Dot> dots(Size size, Point marker, double expansion, std::optional<int> rowCount) {
    // Rounding down and then stretching the step makes the grid reach both edges: 300 usable
    // points give 13 columns 25 apart. At least two columns keep the division by columns - 1
    // valid.
    const int columns = std::max(static_cast<int>((size.width - 2 * inset) / 24) + 1, 2);
    const int rows = rowCount ? *rowCount : std::max(static_cast<int>((size.height - 2 * inset) / 24) + 1, 2);
    std::vector<Dot> result;
    if (rows <= 0) return result;
    const double stepX = (size.width - 2 * inset) / (columns - 1);
    // One row has no step: it sits on the top line.
    const double stepY = rows > 1 ? (size.height - 2 * inset) / (rows - 1) : 0;
    for (int j = 0; j < rows; ++j) {
        const double y = inset + j * stepY;
        // With a single row stepY is 0, so this is false and the row is not brightened as a whole.
        const bool nearRow = std::abs(y - marker.y) < 0.22 * stepY;
        for (int k = 0; k < columns; ++k) {
            const double x = inset + k * stepX;
            const bool near = nearRow || std::abs(x - marker.x) < 0.22 * stepX;
            // Falls from 1 at the marker to 0 at 68 points away. At the marker, expansion 1 gives
            // a diameter of 15.5, and expansion 0 leaves 3.5.
            const double f = std::max(1 - std::hypot(x - marker.x, y - marker.y) / 68, 0.0);
            result.push_back({x, y, 3.5 + 12 * f * f * expansion,
                              (near ? 0.42 : 0.2) + f * (0.08 + 0.22 * expansion)});
        }
    }
    return result;
}

std::string accessibilityValue(const Values& values, const std::optional<RgbaColor>& fallback) {
    const double u = shownHue(values.selection, fallback);
    const double s = clampedTintStrength(values.strength);
    return "hue " + std::to_string(std::lround(u * 360)) + " degrees, " + std::to_string(std::lround(s / 0.16 * 100)) +
           " percent intensity";
}

double knobDiameter(bool dragging) { return dragging ? 34 : 18; }
double glowDiameter(bool dragging) { return dragging ? 104 : 64; }

}  // namespace mirl::ProfileColorPad
