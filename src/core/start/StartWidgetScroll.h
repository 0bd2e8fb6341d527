#pragma once

namespace mirl {

// Content inside a start-page card that may be taller than the card: it scrolls only when it is
// more than 1.5 points taller than the visible area, and otherwise sits still, centred when asked.
struct StartWidgetScroll {
    static constexpr double slack = 1.5;

    double contentHeight = 0;
    double viewportHeight = 0;
    double offset = 0;

    bool scrolls() const;
    // The furthest the content may move up; 0 when it may not scroll.
    double maximumOffset() const;
    // Moves by `delta` points (positive shows what lies below), held within what may scroll;
    // whether the offset changed.
    bool scrollBy(double delta);
    // New heights keep the offset within what may scroll.
    void resize(double content, double viewport);
    // Moves the least that shows the span from `top` to `bottom` (in the content's coordinates);
    // a span taller than the area shows its top.
    bool reveal(double top, double bottom);
    // Where the content's top lies in the visible area: short content sits in the middle when
    // `centered`, at the top otherwise.
    double contentTop(bool centered) const;
};

}  // namespace mirl
