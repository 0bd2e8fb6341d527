/*
 * Names the kit's style sheet and leaves the loading to `installStyleSheet`.
 */
#include "gui/ui/KitStyles.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installKitStyles() { installStyleSheet("css/kit.css"); }

}  // namespace mirl
