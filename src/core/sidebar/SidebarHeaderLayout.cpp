#include "core/sidebar/SidebarHeaderLayout.h"

namespace mirl {

double headerNavigationShift(double controlsCenterY, bool floating) {
    return controlsCenterY - sidebarHeaderHeight / 2 - (floating ? 3 : 0);
}

}  // namespace mirl
