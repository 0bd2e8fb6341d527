#pragma once

#include <gdk/gdk.h>

namespace mirl {

// Picks the renderer of the windows to come on this display (see `preferredWindowRenderer`).
// Call it once the display is open and before the first window is shown.
void chooseWindowRenderer(GdkDisplay* display);

}  // namespace mirl
