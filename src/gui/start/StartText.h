#pragma once

#include <string>

namespace mirl {

// Pango markup of a text at `size` points (pixels here) in a weight ("light", "medium"), with
// monospaced digits.
std::string startMarkup(const std::string& text, double size, const char* weight = "normal");
// The locale of times and dates (LC_TIME) as an ICU name; "en_US" for the C locale.
std::string startLocaleName();

}  // namespace mirl
