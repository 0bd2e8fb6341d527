#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "support/MainLoop.h"
#include "support/WindowPicture.h"

namespace mirl::test {

// Runs the main loop until `widget` has drawn `count` more frames; false when it drew none
// within the limit (it is not shown).
inline bool waitForFrames(Gtk::Widget& widget, int count, double limitSeconds = 10) {
    return waitForFrames(widget.gobj(), count, limitSeconds);
}

// Saves the screen as `name`.png in the folder MIRL_SCREENSHOTS names, after some frames of
// `window` and of every other shown window have painted (one, for what moves); does nothing
// without the variable. For looking at, not for checks.
void captureScreen(Gtk::Window& window, const std::string& name, int frames = 20);

}  // namespace mirl::test
