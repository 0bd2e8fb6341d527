#pragma once

#include <cairo.h>

#include "core/icons/MirlIcon.h"

namespace mirl {

// The icons of the set that the icon font has no glyph for and that mirl draws itself, as
// stroked paths in the look of the font's glyphs: strokes as thick as the font's stems at the
// same size and weight, with rounded ends and joins. Drawing them needs no image decoder.
bool hasDrawnIcon(MirlIcon icon);

// The thickness of the icon font's stems at `size` points and `weight`, in points.
double iconStrokeWidth(double size, double weight);

// Strokes (and fills, for dots) the icon in `cr`'s current source, centred in a square of
// `frame` points whose top left corner is the origin; `size` is the icon's size in points, and
// strokes are `stroke` points thick but never thinner than one device pixel.
// Draws nothing for an icon without a drawing.
void drawIcon(cairo_t* cr, MirlIcon icon, double size, double frame, double stroke);

}  // namespace mirl
