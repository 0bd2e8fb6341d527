#pragma once

#include <optional>

#include "core/start/StartWidgetLayout.h"
#include "core/start/StartWidgetResizeSession.h"

namespace mirl {

// The drag source of a widget card: a press becomes a drag after 4 points; while it runs the
// pointer is inside or outside the grid, and its end says whether the widget is hidden.
class StartWidgetDragMachine {
public:
    enum class Phase { idle, pressed, dragging };
    enum class Ending { dropped, cancelledByUser, noTarget, failed };

    static constexpr double threshold = 4;
    // How far past the grid's visible rectangle the pointer may go and still count as inside.
    static constexpr double outsideMargin = 16;

    Phase phase() const { return phase_; }
    bool hiding() const { return hiding_; }

    void press(StartPoint point);
    void release();
    // True when this move starts the drag.
    bool move(StartPoint point);
    // The pointer moved during the drag; true when the hide look changes. An empty grid
    // rectangle (none registered, or not visible) never counts as outside.
    bool pointerMoved(std::optional<StartPoint> point, std::optional<StartRect> gridRect);
    // Escape during the drag: the drag ends without hiding, wherever it ends.
    void escape();
    // The grid's drop target took the drop. Only it takes a widget: a drag that the window
    // system reports dropped without it reached nobody (its last "no target" answer may not
    // have come back before the release).
    void landed();
    // The drag ended; true when the widget is to be hidden: it found no target and the pointer
    // was outside (or, where the platform cannot tell a cancel from Escape, outside and not
    // escaped).
    bool end(Ending ending, std::optional<StartPoint> point, std::optional<StartRect> gridRect);

    static bool isOutside(std::optional<StartPoint> point, std::optional<StartRect> gridRect);

private:
    Phase phase_ = Phase::idle;
    std::optional<StartPoint> origin_;
    bool hiding_ = false;
    bool cancelled_ = false;
    bool landed_ = false;
};

// The corner resize of a card: nothing before the pointer travels 2 points; then every change of
// the chosen size is reported once; release gives the size, Escape or a click nothing.
class StartWidgetResizeMachine {
public:
    static constexpr double threshold = 2;

    bool active() const { return session_.has_value(); }
    void begin(StartWidgetSize size, double columnWidth, int columns);
    // The new preview when this move changes it.
    std::optional<StartWidgetSize> drag(double dx, double dy);
    // The size to store: the preview after a completed drag that moved, else none.
    std::optional<StartWidgetSize> finish(bool commit);

private:
    std::optional<StartWidgetResizeSession> session_;
    bool moved_ = false;
};

}  // namespace mirl
