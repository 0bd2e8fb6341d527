#pragma once

#include <gdk/gdk.h>
#include <gtkmm/window.h>

namespace mirl::test {

// A panel along the bottom of the screen, as a desktop's, that leaves `free` points of height to
// the windows: the window manager works the free part (the work area) out from its strut.
class BottomPanel {
public:
    explicit BottomPanel(int free);
    ~BottomPanel();
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;

    // The first monitor's work area as the toolkit reads it from the window manager.
    static GdkRectangle workArea();

private:
    unsigned long window_ = 0;
};

// Where a shown window stands on the screen, as the X server has it.
GdkRectangle screenFrame(Gtk::Window& window);

}  // namespace mirl::test
