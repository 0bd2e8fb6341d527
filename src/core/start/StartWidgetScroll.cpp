/*
 * Keeps a card's scroll offset between 0 and maximumOffset; reveal goes through scrollBy, so it
 * obeys the same limits.
 */
#include "core/start/StartWidgetScroll.h"

#include <algorithm>
#include <cmath>

namespace mirl {

bool StartWidgetScroll::scrolls() const { return contentHeight > viewportHeight + slack; }

double StartWidgetScroll::maximumOffset() const { return scrolls() ? contentHeight - viewportHeight : 0; }

bool StartWidgetScroll::scrollBy(double delta) {
    if (!std::isfinite(delta)) return false;
    const double moved = std::clamp(offset + delta, 0.0, maximumOffset());
    if (moved == offset) return false;
    offset = moved;
    return true;
}

void StartWidgetScroll::resize(double content, double viewport) {
    contentHeight = std::isfinite(content) ? std::max(content, 0.0) : 0;
    viewportHeight = std::isfinite(viewport) ? std::max(viewport, 0.0) : 0;
    // Content that shrinks until it no longer scrolls brings the offset back to 0.
    offset = std::clamp(offset, 0.0, maximumOffset());
}

bool StartWidgetScroll::reveal(double top, double bottom) {
    if (!std::isfinite(top) || !std::isfinite(bottom)) return false;
    double wanted = offset;
    if (bottom > offset + viewportHeight) wanted = bottom - viewportHeight;
    // The top is checked last so that it wins: with an area of 100 at offset 0, a span from 50 to
    // 250 first wants 150, then 50.
    if (top < wanted) wanted = top;
    return scrollBy(wanted - offset);
}

double StartWidgetScroll::contentTop(bool centered) const {
    if (scrolls()) return -offset;
    if (centered && contentHeight < viewportHeight) return (viewportHeight - contentHeight) / 2;
    return 0;
}

}  // namespace mirl
