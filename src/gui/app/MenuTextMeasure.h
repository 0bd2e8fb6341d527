#pragma once

#include <string>

#include "core/app/DynamicMenus.h"

namespace mirl {

// Measures texts with Pango in `family` at 13 points (pixels), the size of menu text.
TextMeasure pangoTextMeasure(const std::string& family);
// The desktop's interface font family.
std::string menuFontFamily();

}  // namespace mirl
