/*
 * Picks the cursor for a drag surface by testing the pointer against the ellipse inside the knob's
 * rectangle.
 */
#include "core/ui/CursorRegion.h"

#include <cmath>

namespace mirl::CursorRegion {

bool ovalContains(const Rect& rect, double x, double y) {
    if (!(rect.width > 0 && rect.height > 0)) return false;
    const double rx = rect.width / 2, ry = rect.height / 2;
    // Offsets are divided by the radii, so the edge lies at distance 1 and counts as inside: in a
    // 20 by 10 rect at the origin, (20, 5) gives dx 1 and dy 0.
    const double dx = (x - (rect.x + rx)) / rx, dy = (y - (rect.y + ry)) / ry;
    return dx * dx + dy * dy <= 1;
}

Cursor cursorAt(bool hasHandler, bool dragging, const Rect& knob, double x, double y) {
    if (!hasHandler) return Cursor::arrow;
    if (dragging) return Cursor::closedHand;
    return ovalContains(knob, x, y) ? Cursor::knob : Cursor::arrow;
}

Rect squareAround(double cx, double cy, double side) { return {cx - side / 2, cy - side / 2, side, side}; }

}  // namespace mirl::CursorRegion
