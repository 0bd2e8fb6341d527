/*
 * Lines the header's buttons and indicator up with the window controls.
 */
#include "core/sidebar/SidebarHeaderLayout.h"

#include <algorithm>

namespace mirl {

double headerNavigationShift(double controlsCenterY, bool floating) {
    return controlsCenterY - sidebarHeaderHeight / 2 - (floating ? 3 : 0);
}

// A width of 100 centres it at 88; from 118 on it stays at 97.
HeaderPoint performanceIndicatorCenter(double dragAreaWidth, double controlsCenterY, bool floating) {
    return {std::min((dragAreaWidth + 76) * 0.5, 97.0), controlsCenterY - (floating ? 3 : 0)};
}

}  // namespace mirl
