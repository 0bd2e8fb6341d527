/*
 * Paints a fixed-size rounded square in a faint tint of the style's text colour, with one letter
 * centred on it. The letter comes from the title, in the constructor and again in setTitle.
 * Measuring depends on the size alone, so a new letter needs a redraw but no new layout.
 */
#include "gui/passwords/PasswordSiteMark.h"

#include <gtk/gtk.h>
#include <pangomm/layout.h>

#include "core/passwords/PasswordPresentation.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

PasswordSiteMark::PasswordSiteMark(const std::string& title, int size)
    : letter_(passwordSiteMarkLetter(title)), size_(size) {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_can_target(false);
    hideFromAccessibility(*this);
}

void PasswordSiteMark::setTitle(const std::string& title) {
    auto letter = passwordSiteMarkLetter(title);
    // Titles that give the same letter leave the picture as it is, so no redraw is queued.
    if (letter == letter_) return;
    letter_ = std::move(letter);
    queue_draw();
}

void PasswordSiteMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimum = natural = size_;
    // A baseline of -1 tells GTK that the widget has none to align by.
    minimumBaseline = naturalBaseline = -1;
}

void PasswordSiteMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const Gdk::RGBA ink = get_style_context()->get_color();
    const float side = static_cast<float>(size_);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, side, side);
    GskRoundedRect square;
    // The corner follows the side: 27 gives a radius of 0.24 × 27 = 6.48.
    gsk_rounded_rect_init_from_rect(&square, &bounds, 0.24f * side);
    const GdkRGBA fill{ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha() * 0.045f};
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &square);
    gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
    gtk_snapshot_pop(snapshot->gobj());
    if (letter_.empty()) return;

    auto layout = create_pango_layout(letter_);
    Pango::FontDescription font;
    // The rounded face where the desktop has one, at medium weight.
    font.set_family("SF Pro Rounded, Nunito, Cantarell, sans-serif");
    font.set_weight(Pango::Weight::MEDIUM);
    // An absolute size is in device units, not points: side 27 gives 11.34 pixels, scaled to
    // Pango's units.
    font.set_absolute_size(0.42 * side * PANGO_SCALE);
    layout->set_font_description(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // A letter measuring 9 by 15 in a side of 27 starts at (9, 6).
    graphene_point_t at = GRAPHENE_POINT_INIT((side - static_cast<float>(width)) / 2,
                                              (side - static_cast<float>(height)) / 2);
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &at);
    gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), ink.gobj());
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace mirl
