#pragma once

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <string>

#include "support/MainLoop.h"

namespace mirl::test {

// Saves the screen as `name`.png in the folder MIRL_SCREENSHOTS names, after some frames of
// `window` have painted; does nothing without the variable. For looking at, not for checks.
inline void captureScreen(Gtk::Window& window, const std::string& name) {
    const char* target = g_getenv("MIRL_SCREENSHOTS");
    if (!target) return;
    int frames = 0;
    window.add_tick_callback([&frames](const Glib::RefPtr<Gdk::FrameClock>&) { return ++frames < 20; });
    runMainLoopUntil([&] { return frames >= 20; }, 10);
    const std::string command =
        "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + std::string(target) + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace mirl::test
