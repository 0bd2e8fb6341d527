#pragma once

#include <gtkmm/window.h>

#include <cstdint>
#include <optional>

namespace mirl {

// The window manager's part of a dialog's frame, as the Motif hints give it: which functions
// (move, close...) and which decorations (title, border...) it offers.
struct DialogFrameHints {
    unsigned long functions = 0;
    unsigned long decorations = 0;
};

// A dialog of a browser window, framed as a sheet of that window: on an X11 desktop its window
// manager draws a border round it, no title bar with buttons to minimise or maximise it, and
// offers to move and close it but not to resize it (GTK names it a dialog but leaves every
// function and decoration on). Elsewhere nothing changes.
void frameAsDialog(Gtk::Window& window);

// The hints the window's X11 surface carries now; none off X11 or before the window is shown.
std::optional<DialogFrameHints> dialogFrameHints(Gtk::Window& window);

}  // namespace mirl
