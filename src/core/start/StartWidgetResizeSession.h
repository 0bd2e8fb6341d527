#pragma once

#include "core/model/StartWidgetSize.h"

namespace mirl {

// A corner resize in progress: the size it began with, the page geometry of that moment and the
// size chosen so far.
struct StartWidgetResizeSession {
    StartWidgetSize original = StartWidgetSize::small;
    double columnWidth = 300;
    int columns = 2;
    StartWidgetSize preview = StartWidgetSize::small;

    StartWidgetResizeSession() = default;
    StartWidgetResizeSession(StartWidgetSize size, double columnWidth, int columns)
        : original(size), columnWidth(columnWidth), columns(columns), preview(size) {}

    // Picks the size for the pointer's travel since the drag began (positive when it moves right
    // and down). Each boundary lies 8 points past its midpoint away from the current preview, so
    // the preview holds until the pointer clearly passes it. Never a banner.
    StartWidgetSize update(double dx, double dy);
};

}  // namespace mirl
