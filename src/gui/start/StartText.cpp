#include "gui/start/StartText.h"

#include <glibmm/markup.h>

#include <clocale>
#include <cstdio>

namespace mirl {

std::string startMarkup(const std::string& text, double size, const char* weight) {
    char pixels[32];
    std::snprintf(pixels, sizeof pixels, "%.1fpx", size);
    return "<span font_desc=\"" + std::string(pixels) + "\" weight=\"" + weight +
           "\" font_features=\"tnum\">" + Glib::Markup::escape_text(text) + "</span>";
}

std::string startLocaleName() {
    const char* locale = std::setlocale(LC_TIME, nullptr);
    std::string name = locale ? locale : "";
    name = name.substr(0, name.find('.'));
    name = name.substr(0, name.find('@'));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US";
    return name;
}

}  // namespace mirl
