/*
 * Decides whether a gesture's scrolling belongs to the row, and what its released offset does.
 * begin clears the sums, scroll adds to them until one direction wins, and end reports the result.
 */
#include "core/start/WidgetTaskSwipe.h"

#include <algorithm>
#include <cmath>

namespace mirl {

WidgetTaskSettlement settleWidgetTask(double offset) {
    if (offset < -80) return {WidgetTaskAction::remove, 0};
    if (offset > 80) return {WidgetTaskAction::toggle, 0};
    if (std::fabs(offset) > 24) return {WidgetTaskAction::none, offset < 0 ? -44.0 : 44.0};
    return {WidgetTaskAction::none, 0};
}

WidgetTaskSwipe::Result WidgetTaskSwipe::begin(bool inside) {
    startOffset_ = restingOffset;
    active_ = inside;
    captured_ = false;
    rejected_ = false;
    x_ = 0;
    y_ = 0;
    return {};
}

WidgetTaskSwipe::Result WidgetTaskSwipe::scroll(double dx, double dy) {
    if (!active_ || rejected_) return {};
    x_ += dx;
    y_ += dy;
    if (!captured_) {
        if (std::fabs(y_) > 8 && std::fabs(y_) >= std::fabs(x_)) {
            rejected_ = true;
            return {};
        }
        // Still undecided: 12 across and 9 down passes neither test, and the sums keep growing.
        if (!(std::fabs(x_) > 10 && std::fabs(x_) > 1.5 * std::fabs(y_))) return {};
        captured_ = true;
    }
    return {true, std::clamp(startOffset_ - x_, -100.0, 100.0), std::nullopt};
}

WidgetTaskSwipe::Result WidgetTaskSwipe::end(bool cancelled) {
    if (!active_ || rejected_) return {};
    // captured_ stays set, so momentum() swallows the inertia until the next begin.
    active_ = false;
    if (!captured_) return {};
    return {true, std::nullopt, cancelled ? 0.0 : startOffset_ - x_};
}

}  // namespace mirl
