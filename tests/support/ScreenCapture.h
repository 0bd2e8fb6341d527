#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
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
// `window` have painted (one, for what moves); does nothing without the variable. For looking
// at, not for checks.
inline void captureScreen(Gtk::Window& window, const std::string& name, int frames = 20) {
    const char* target = g_getenv("MIRL_SCREENSHOTS");
    if (!target) return;
    waitForFrames(window, frames);
    const std::string command = "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" +
                                std::string(target) + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace mirl::test
