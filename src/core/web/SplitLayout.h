#pragma once

#include <optional>
#include <string>

namespace mirl {

// The geometry of two pages side by side: the divider between them, the least width a pane
// keeps, and how the divider's fraction is drawn, dragged, stepped and read out.
namespace SplitLayout {

constexpr double dividerWidth = 8;
constexpr double minimumPaneWidth = 240;
constexpr double fallbackFraction = 0.5;
constexpr double accessibilityStep = 0.05;
// A fraction restored from a bookmark stays within these.
constexpr double restoredMinimum = 0.05;
constexpr double restoredMaximum = 0.95;
// The least window width while a split shows, on top of the sidebar's width when it shows.
constexpr double minimumWindowWidth = 500;

// The fraction drawn for a layout `width` wide (divider included): each pane keeps 240 points
// while the layout is 488 wide or more, else both get half; a non-finite fraction is 0.5.
double clamp(double fraction, double width);

struct Panes {
    double left = 0;
    double right = 0;
};
// The widths of the two panes for a layout `width` wide, with the fraction clamped.
Panes panes(double fraction, double width);

// The fraction after dragging the divider `dx` points from where a drag that began at
// `startFraction` started, in a layout `width` wide; the pointer moves the divider one for one.
double dragged(double startFraction, double dx, double width);

// One accessibility step up or down from the fraction shown.
double stepped(double shownFraction, bool increment, double width);

// "left pane 55 percent": the whole percent of the shown fraction.
std::string accessibilityValue(double shownFraction);

// A bookmark's saved fraction as the split takes it; none when it is not a finite number.
std::optional<double> restoredFraction(double saved);

// The window's least width while a split shows.
double minimumWidth(double currentMinimum, bool sidebarPresented, double sidebarWidth);

}  // namespace SplitLayout

}  // namespace mirl
