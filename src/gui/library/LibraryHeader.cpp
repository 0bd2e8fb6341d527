/*
 * Builds the header bar and the empty placeholder of the library pages out of GTK boxes. Both
 * constructors load the shared style sheet first, then append their children in display order. The
 * placeholder sends its first texts through the same setter that later changes use, so the visible
 * words and the accessible label stay in step.
 */
#include "gui/library/LibraryHeader.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

constexpr int headerHeight = 40;
constexpr int headerPadding = 16;
constexpr int emptyStatePadding = 65;

}  // namespace

void installLibraryStyles() { installStyleSheet("css/library.css"); }

LibraryHeader::LibraryHeader(const std::string& title, MirlIcon icon, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    installLibraryStyles();
    add_css_class("mirl-library-header");
    set_hexpand(true);
    set_vexpand(false);
    // The hairline takes the remaining point: 39 + 1 = 40. The -1 leaves the width unset, and the
    // request is a minimum, so taller content would still stretch the row.
    row_.set_size_request(-1, headerHeight - 1);
    row_.set_margin_start(headerPadding);
    row_.set_margin_end(headerPadding);
    row_.set_valign(Gtk::Align::FILL);
    // Managed: the box it is appended to owns it, so no member keeps it.
    auto* glyph = Gtk::make_managed<TarnveldIcon>(icon, 18, std::nullopt, false, defaults);
    glyph->set_valign(Gtk::Align::CENTER);
    row_.append(*glyph);
    title_.set_text(title);
    title_.add_css_class("mirl-library-title");
    title_.set_valign(Gtk::Align::CENTER);
    row_.append(title_);
    // The one child of the row that asks for spare width, which keeps icon and title at the start
    // and leaves the rest for dragging.
    dragArea_.set_hexpand(true);
    row_.append(dragArea_);
    append(row_);
    hairline_.add_css_class("mirl-library-hairline");
    hairline_.set_size_request(-1, 1);
    hairline_.set_hexpand(true);
    append(hairline_);
    setAccessibleLabel(*this, title + " header");
}

LibraryEmptyState::LibraryEmptyState(MirlIcon icon, const std::string& title, const std::string& message,
                                     UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12) {
    installLibraryStyles();
    add_css_class("mirl-library-empty");
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
    set_margin_top(emptyStatePadding);
    set_margin_bottom(emptyStatePadding);
    auto* glyph = Gtk::make_managed<TarnveldIcon>(icon, 34, std::nullopt, false, defaults);
    glyph->set_halign(Gtk::Align::CENTER);
    glyph->add_css_class("mirl-secondary");
    append(*glyph);
    title_.add_css_class("mirl-library-title");
    title_.set_halign(Gtk::Align::CENTER);
    append(title_);
    message_.add_css_class("mirl-library-message");
    message_.add_css_class("mirl-secondary");
    message_.set_wrap(true);
    message_.set_justify(Gtk::Justification::CENTER);
    message_.set_halign(Gtk::Align::CENTER);
    // Caps the natural width at about 60 characters; wrapping alone would still let a long
    // sentence ask for a single line.
    message_.set_max_width_chars(60);
    append(message_);
    setTexts(title, message);
}

void LibraryEmptyState::setTexts(const std::string& title, const std::string& message) {
    title_.set_text(title);
    message_.set_text(message);
    // Joins both texts for assistive technology: "Empty" and "Nothing here" become "Empty. Nothing
    // here".
    setAccessibleLabel(*this, title + ". " + message);
}

}  // namespace mirl
