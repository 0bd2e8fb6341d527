#pragma once

#include <gtkmm/widget.h>

#include <algorithm>

#include "support/MainLoop.h"
#include "support/WindowPicture.h"

namespace mirl::test {

// Where a drawn glyph leaves ink: the columns and rows it crosses (a quarter opaque at least),
// and how many of its pixels are solid (half opaque at least). Empty when nothing was drawn.
struct GlyphInk {
    int width = 0;
    int height = 0;
    int solid = 0;
};

inline GlyphInk glyphInk(Gtk::Widget& glyph) {
    GlyphInk ink;
    if (!waitForFrames(glyph.gobj(), 2)) return ink;
    auto pixels = widgetPixels(glyph.gobj());
    int left = pixels.width, right = -1, top = pixels.height, bottom = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (const int alpha = pixels.at(x, y)[3]; alpha >= 64) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                if (alpha >= 128) ++ink.solid;
            }
    if (right >= left) ink.width = right - left + 1;
    if (bottom >= top) ink.height = bottom - top + 1;
    return ink;
}

}  // namespace mirl::test
