#pragma once

#include <sigc++/signal.h>

#include "core/base/Published.h"

namespace mirl {

// The window's own controls: full screen, the controls shown over a full-screen page, and the
// height at which the window buttons sit, which the sidebar header lines up with.
class WindowChromeState {
public:
    sigc::signal<void()> objectWillChange;

    Published<double> controlsCenterY{objectWillChange, 16};
    Published<bool> fullscreenControlsVisible{objectWillChange, false};
    Published<bool> isFullscreen{objectWillChange, false};
};

}  // namespace mirl
