#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "core/model/FrameText.h"

namespace mirl {

// The part of the display's first monitor that panels and docks leave free, where the desktop
// tells it (X11's work area), else the whole monitor; in window-frame points from that
// monitor's lower-left corner. None without a monitor.
std::optional<FrameRect> primaryWorkArea(GdkDisplay* display);

}  // namespace mirl
