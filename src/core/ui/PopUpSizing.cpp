/*
 * Computes button widths by adding chrome to measured title widths and applying the limits.
 */
#include "core/ui/PopUpSizing.h"

#include <algorithm>
#include <cmath>

namespace mirl {

double popUpItemWidth(const PopUpItemMeasure& item) {
    return std::ceil(item.titleWidth) + (item.hasImage ? 20 : 0);
}

double popUpButtonWidth(double measuredWidth, const std::vector<PopUpItemMeasure>& items,
                        std::optional<std::size_t> selected, bool pullsDown) {
    if (pullsDown || !selected || items.empty() || *selected >= items.size()) return measuredWidth;
    double widest = 0;
    for (const auto& item : items)
        if (!item.separator) widest = std::max(widest, popUpItemWidth(item));
    // Whatever the measured width has beyond the widest item is taken as chrome: 180 measured, 150
    // for the widest and 60 for the selected item give 30 + 60 = 90.
    const double chrome = std::max(measuredWidth - widest, 24.0);
    return std::min(chrome + popUpItemWidth(items[*selected]), popUpButtonMaximumWidth);
}

double shownTitleButtonWidth(double chromeWidth, double titleWidth, double maximum) {
    return std::min(std::max(chromeWidth, 24.0) + std::ceil(titleWidth), maximum);
}

double selectedValuePickerWidth(double titleWidth) {
    // A title of 10.2 gives 11 + 28 = 39, which is raised to 50.
    return std::clamp(std::ceil(titleWidth) + 28, 50.0, popUpButtonMaximumWidth);
}

}  // namespace mirl
