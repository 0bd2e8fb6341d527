#include "gui/sites/DrawnIcons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/sites/IconFont.h"

namespace mirl {

namespace {

constexpr double degrees = std::numbers::pi / 180;

void roundedRectangle(cairo_t* cr, double left, double top, double right, double bottom, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -90 * degrees, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, 90 * degrees);
    cairo_arc(cr, left + radius, bottom - radius, radius, 90 * degrees, 180 * degrees);
    cairo_arc(cr, left + radius, top + radius, radius, 180 * degrees, 270 * degrees);
    cairo_close_path(cr);
}

// The shapes are laid out on a grid of 16 units, the ink of a 16-point icon's 14-point picture.
void insecurePadlock(cairo_t* cr) {
    // The body, a rounded square.
    const double top = 7;
    roundedRectangle(cr, 2.5, top, 13.5, 14.5, 1.5);
    // The shackle, open: its right leg lifted off the body.
    cairo_move_to(cr, 5, top);
    cairo_line_to(cr, 5, 4.5);
    cairo_arc(cr, 8, 4.5, 3, 180 * degrees, 360 * degrees);
    cairo_line_to(cr, 11, 5.25);
    cairo_stroke(cr);
    // The keyhole.
    cairo_move_to(cr, 8, 10);
    cairo_line_to(cr, 8, 11.75);
    cairo_stroke(cr);
}

void globe(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 8, 8, 6.5, 0, 360 * degrees);
    cairo_close_path(cr);
    // The meridians, an ellipse through the poles.
    cairo_save(cr);
    cairo_translate(cr, 8, 8);
    cairo_scale(cr, 0.42, 1);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 6.5, 0, 360 * degrees);
    cairo_close_path(cr);
    cairo_restore(cr);
    // The equator.
    cairo_move_to(cr, 1.5, 8);
    cairo_line_to(cr, 14.5, 8);
    cairo_stroke(cr);
}

// A rectangle split into two panes side by side.
void tray(cairo_t* cr) {
    const double top = 3, bottom = 13;
    roundedRectangle(cr, 1.5, top, 14.5, bottom, 2);
    cairo_move_to(cr, 8, top);
    cairo_line_to(cr, 8, bottom);
    cairo_stroke(cr);
}

// A puzzle piece: a square with a knob on its top edge and one on its right edge.
void extensionPiece(cairo_t* cr) {
    const double left = 2, top = 5, right = 11.5, bottom = 14, knob = 1.75;
    const double topKnobX = (left + right) / 2, rightKnobY = (top + bottom) / 2;
    cairo_move_to(cr, left, top);
    cairo_arc(cr, topKnobX, top - knob * std::sin(40 * degrees), knob, 140 * degrees, 400 * degrees);
    cairo_line_to(cr, right, top);
    cairo_arc(cr, right + knob * std::sin(40 * degrees), rightKnobY, knob, 230 * degrees, 490 * degrees);
    cairo_line_to(cr, right, bottom);
    cairo_line_to(cr, left, bottom);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

// A magnifying glass: a lens with its handle to the bottom right.
void magnifier(cairo_t* cr) {
    const double centre = 6.75, radius = 4.75;
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre, centre, radius, 0, 360 * degrees);
    cairo_close_path(cr);
    const double rim = centre + radius * std::numbers::sqrt2 / 2;
    cairo_move_to(cr, rim, rim);
    cairo_line_to(cr, 14, 14);
    cairo_stroke(cr);
}

}  // namespace

bool hasDrawnIcon(MirlIcon icon) {
    switch (icon) {
        case MirlIcon::insecure:
        case MirlIcon::globe:
        case MirlIcon::tray:
        case MirlIcon::extensionPuzzle:
        case MirlIcon::search: return true;
        default: return false;
    }
}

double iconStrokeWidth(double size, double weight) {
    // Measured on the font's own stem: the ink across the middle row of a lower-case l, drawn
    // four times over for a fraction of a point.
    constexpr int scale = 4;
    if (auto* font = IconFont::shared()) {
        if (auto image = font->image("l", size, weight, false, true, scale)) {
            auto& mask = image->mask;
            mask->flush();
            const unsigned char* row = mask->get_data() + (mask->get_height() / 2) * mask->get_stride();
            double ink = 0;
            for (int x = 0; x < mask->get_width(); ++x) ink += row[x] / 255.0;
            if (ink > 0) return ink / scale;
        }
    }
    // Without the font: its stems run from about 2.5 % of the size at 100 to 12 % at 900.
    return size * (0.025 + (std::clamp(weight, 100.0, 900.0) - 100) / 800 * 0.095);
}

void drawIcon(cairo_t* cr, MirlIcon icon, double size, double frame, double stroke) {
    if (!hasDrawnIcon(icon)) return;
    // The picture spans size - 2 points, as the desktop's symbolic icons do in its place.
    const double picture = std::max(size - 2, 1.0);
    const double unit = picture / 16;
    // At the smallest sizes the font's thinnest stems are a fraction of a pixel, which a glyph's
    // many curves carry but a few lines of a drawing don't: never thinner than one pixel.
    double pixelX = 1, pixelY = 0;
    cairo_device_to_user_distance(cr, &pixelX, &pixelY);
    stroke = std::max(stroke, std::hypot(pixelX, pixelY));
    cairo_save(cr);
    cairo_translate(cr, (frame - picture) / 2, (frame - picture) / 2);
    cairo_scale(cr, unit, unit);
    cairo_set_line_width(cr, stroke / unit);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (icon) {
        case MirlIcon::insecure: insecurePadlock(cr); break;
        case MirlIcon::globe: globe(cr); break;
        case MirlIcon::tray: tray(cr); break;
        case MirlIcon::extensionPuzzle: extensionPiece(cr); break;
        case MirlIcon::search: magnifier(cr); break;
        default: break;
    }
    cairo_restore(cr);
}

}  // namespace mirl
