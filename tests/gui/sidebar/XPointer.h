#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <utility>

namespace mirl::test {

// The real pointer, moved and pressed through the X server's test extension, so that the
// toolkit sees the same events as from a mouse.
class XPointer {
public:
    using Point = std::pair<int, int>;

    // Screen coordinates of (x, y) in `widget`.
    static Point at(Gtk::Widget& widget, double x, double y);
    static Point centreOf(Gtk::Widget& widget) { return at(widget, widget.get_width() / 2.0, widget.get_height() / 2.0); }
    static void move(Point point);
    static void button(bool down);
    // One notch of the wheel, down (towards the user) or up.
    static void wheel(bool down);
    // Holds or lets go of Shift.
    static void shift(bool down);
    // Places a top-level window at (x, y) of the screen.
    static void place(Gtk::Window& window, int x, int y);
    // From now on, X errors are ignored rather than fatal.
    static void ignoreServerErrors();
    // Runs the main loop for a few turns, so the toolkit takes in what the server sent.
    static void settle();
    // Moves in steps from `from` to `to`, letting the toolkit see each step.
    static void glide(Point from, Point to, int steps = 8);
};

}  // namespace mirl::test
