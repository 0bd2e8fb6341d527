#pragma once

#include <string_view>

namespace mirl {

// Orders names as a file manager lists them, by the user's locale (ICU): letter case ignored,
// digits compared as numbers ("item 9" before "item 10"). Negative, zero or positive. Safe on
// any thread.
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace mirl
