#pragma once

#include <string>

namespace Gtk {
class Label;
}

namespace mirl {

// Pango markup of a text at `size` points (pixels here) in a weight ("light", "medium"), with
// monospaced digits.
std::string startMarkup(const std::string& text, double size, const char* weight = "normal");
// Gives a label new markup only when it differs: the same markup set again still lays the label
// out anew, which views that draw every second would pay each time.
void setMarkup(Gtk::Label& label, const std::string& markup);
// The locale of times and dates (LC_TIME) as an ICU name; "en_US" for the C locale.
std::string startLocaleName();

}  // namespace mirl
