/*
 * Tracks pointer gestures on a widget card with two small state machines. A drag goes from press
 * through move to dragging, after which pointerMoved, escape and landed only record facts that end
 * weighs before it resets everything. A resize feeds the travel since begin into a session, and
 * finish hands back the last preview.
 */
#include "core/start/StartWidgetPointer.h"

#include <cmath>

namespace mirl {

void StartWidgetDragMachine::press(StartPoint point) {
    // Neither press nor release disturbs a running drag; that one stops in end.
    if (phase_ == Phase::dragging) return;
    phase_ = Phase::pressed;
    origin_ = point;
}

void StartWidgetDragMachine::release() {
    if (phase_ == Phase::dragging) return;
    phase_ = Phase::idle;
    origin_.reset();
}

bool StartWidgetDragMachine::move(StartPoint point) {
    if (phase_ != Phase::pressed || !origin_) return false;
    // The distance is a straight line: a move of (2, 3) is about 3.6 and stays a press, while (3,
    // 4) is 5 and starts the drag.
    if (std::hypot(point.x - origin_->x, point.y - origin_->y) < threshold) return false;
    phase_ = Phase::dragging;
    hiding_ = false;
    cancelled_ = false;
    landed_ = false;
    return true;
}

bool StartWidgetDragMachine::isOutside(std::optional<StartPoint> point, std::optional<StartRect> gridRect) {
    if (!point || !gridRect || gridRect->width <= 0 || gridRect->height <= 0) return false;
    return point->x < gridRect->x - outsideMargin || point->y < gridRect->y - outsideMargin ||
           point->x > gridRect->maxX() + outsideMargin || point->y > gridRect->maxY() + outsideMargin;
}

bool StartWidgetDragMachine::pointerMoved(std::optional<StartPoint> point,
                                          std::optional<StartRect> gridRect) {
    if (phase_ != Phase::dragging) return false;
    bool outside = isOutside(point, gridRect);
    if (outside == hiding_) return false;
    hiding_ = outside;
    return true;
}

void StartWidgetDragMachine::escape() {
    if (phase_ == Phase::dragging) cancelled_ = true;
}

void StartWidgetDragMachine::landed() {
    if (phase_ == Phase::dragging) landed_ = true;
}

bool StartWidgetDragMachine::end(Ending ending, std::optional<StartPoint> point,
                                 std::optional<StartRect> gridRect) {
    bool hide = false;
    if (phase_ == Phase::dragging && !cancelled_) {
        // Without a final point, the last answer of pointerMoved decides.
        const bool outside = point ? isOutside(point, gridRect) : hiding_;
        // A drop counts as having reached nobody unless landed was called before end, so the order
        // of those two calls matters.
        const bool reachedNobody =
            ending == Ending::noTarget || ending == Ending::failed || (ending == Ending::dropped && !landed_);
        hide = outside && reachedNobody;
    }
    phase_ = Phase::idle;
    origin_.reset();
    hiding_ = false;
    cancelled_ = false;
    landed_ = false;
    return hide;
}

void StartWidgetResizeMachine::begin(StartWidgetSize size, double columnWidth, int columns) {
    session_ = StartWidgetResizeSession(size, columnWidth, columns);
    moved_ = false;
}

std::optional<StartWidgetSize> StartWidgetResizeMachine::drag(double dx, double dy) {
    if (!session_) return std::nullopt;
    // Coming back within 2 points of the start reports nothing and leaves the preview as it was;
    // moved_ stays set, so a committed finish still returns that preview.
    if (std::hypot(dx, dy) < threshold) return std::nullopt;
    moved_ = true;
    auto before = session_->preview;
    auto next = session_->update(dx, dy);
    if (next == before) return std::nullopt;
    return next;
}

std::optional<StartWidgetSize> StartWidgetResizeMachine::finish(bool commit) {
    if (!session_) return std::nullopt;
    std::optional<StartWidgetSize> result;
    if (commit && moved_) result = session_->preview;
    session_.reset();
    moved_ = false;
    return result;
}

}  // namespace mirl
