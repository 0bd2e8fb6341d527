#pragma once

namespace mirl {

// A drag surface over a control: the cursor it shows over its round knob, while dragging and
// elsewhere. Coordinates have their origin at the region's top left.
namespace CursorRegion {

enum class Cursor { arrow, knob, closedHand };

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Whether the point lies in the oval inscribed in `rect` (its corners are outside).
bool ovalContains(const Rect& rect, double x, double y);

// The cursor at a point: the arrow without a handler (a disabled control), the closed hand while
// dragging, the knob's cursor over the oval of `knob`, else the arrow.
Cursor cursorAt(bool hasHandler, bool dragging, const Rect& knob, double x, double y);

// The square of `side` points centred on a point, as a knob around a thumb.
Rect squareAround(double cx, double cy, double side);

}  // namespace CursorRegion

}  // namespace mirl
