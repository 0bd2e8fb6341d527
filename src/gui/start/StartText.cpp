/*
 * Builds the Pango markup of the start page's labels and reads the locale for its times.
 */
#include "gui/start/StartText.h"

#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include <clocale>
#include <cstdio>

namespace mirl {

std::string startMarkup(const std::string& text, double size, const char* weight) {
    char pixels[32];
    std::snprintf(pixels, sizeof pixels, "%.1fpx", size);
    // Only the text is escaped; the weight goes into the attribute as it is.
    return "<span font_desc=\"" + std::string(pixels) + "\" weight=\"" + weight +
           "\" font_features=\"tnum\">" + Glib::Markup::escape_text(text) + "</span>";
}

void setMarkup(Gtk::Label& label, const std::string& markup) {
    // A plain label holding the same string would show its tags, so the mode counts too.
    if (!label.get_use_markup() || label.get_label().raw() != markup) label.set_markup(markup);
}

std::string startLocaleName() {
    const char* locale = std::setlocale(LC_TIME, nullptr);
    std::string name = locale ? locale : "";
    // "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
    name = name.substr(0, name.find('.'));
    name = name.substr(0, name.find('@'));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US";
    return name;
}

}  // namespace mirl
