#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace mirl {

// Widths of the buttons that show one chosen value out of a menu: as wide as the chosen title
// needs, not the widest one, and never wider than 260 points.

inline constexpr double popUpButtonMaximumWidth = 260;

// One item of a pop-up button's menu as measured in the button's font.
struct PopUpItemMeasure {
    double titleWidth = 0;
    bool hasImage = false;
    bool separator = false;
};

// The width an item's title takes: rounded up to a whole point, 20 more with an image.
double popUpItemWidth(const PopUpItemMeasure& item);

// The width of a pop-up button that the toolkit sized as `measuredWidth` for its widest item:
// its chrome (at least 24 points) plus the selected item, at most 260. A pull-down button, one
// with nothing selected or an empty menu keeps the measured width.
double popUpButtonWidth(double measuredWidth, const std::vector<PopUpItemMeasure>& items,
                        std::optional<std::size_t> selected, bool pullsDown);

// The width of a pop-up button whose title names the choice in words of its own rather than an
// item's: its chrome (at least 24 points) plus the title rounded up to a whole point, at most
// `maximum`.
double shownTitleButtonWidth(double chromeWidth, double titleWidth, double maximum);

// The width of a settings row's value button for a selected title measuring `titleWidth` in the
// 13-point system font: rounded up, 28 points of chrome, between 50 and 260.
double selectedValuePickerWidth(double titleWidth);

}  // namespace mirl
