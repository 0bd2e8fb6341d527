#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/sites/ChromeControls.h"

namespace mirl {

// The name of the GL driver the toolkit draws with on `display` (its GL_RENDERER text), "" where
// it has none. The driver is asked once per display: a GL context of its own costs a few
// milliseconds.
const std::string& displayGLRenderer(GdkDisplay* display);

// How the window of `widget` redraws a small change of it, by its renderer and the display's GL
// driver (see `windowRedraws`); a changed part only while the widget has no renderer yet.
WindowRedraws widgetWindowRedraws(GtkWidget* widget);

// Whether the window of `widget` draws with the toolkit's cairo renderer, which works out every
// pixel on the processor; false while the widget has no renderer yet.
bool widgetDrawsWithCairo(GtkWidget* widget);

}  // namespace mirl
