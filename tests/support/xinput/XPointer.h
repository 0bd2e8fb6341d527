#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirl::test {

// The real pointer and keyboard, moved and pressed through the X server's test extension, so
// that the toolkit sees the same events as from a mouse and a keyboard.
class XPointer {
public:
    using Point = std::pair<int, int>;

    // Screen coordinates of (x, y) in `widget`.
    static Point at(Gtk::Widget& widget, double x, double y);
    static Point centreOf(Gtk::Widget& widget) {
        return at(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
    }
    static void move(Point point);
    // Presses or lets go of a button: 1 the primary, 3 the secondary.
    static void button(bool down, int number = 1);
    // Presses and lets go of a button where the pointer is.
    static void click(int number = 1);
    // One notch of the wheel, down (towards the user) or up.
    static void wheel(bool down);
    // Holds or lets go of Shift, of Control, or of Alt.
    static void shift(bool down);
    static void control(bool down);
    static void alt(bool down);
    // Presses and lets go of a key (an X key symbol), with Control held when asked.
    static void typeKey(unsigned long keysym, bool withControl = false);
    // Types printable ASCII text key by key, holding Shift for the characters that need it.
    static void typeText(const std::string& text);
    // The screen centre of a shown top-level window of any process with that title, which
    // the keyboard then reaches; none while no such window is shown.
    static std::optional<Point> shownWindow(const std::string& title);
    // Where the top-most shown top-level window of the program with the window class `program` is
    // on the screen (x, y, width, height): a dialog without a title that came up over its window.
    static std::optional<std::pair<Point, Point>> topWindowOf(const std::string& program);
    // What the screen shows in a rectangle, as the X server has it: one 0xRRGGBB value a pixel,
    // row by row; none where the rectangle leaves the screen.
    static std::vector<unsigned long> screenPixels(Point origin, Point size);
    // Whether the X server sends the keyboard to the window: its focus is the window or inside it.
    static bool holdsKeyboard(Gtk::Window& window);
    // The pixel at (x, y) of the shown top-level window of any process with that title, as the
    // X server has it (0xRRGGBB on the test session's screen), though other windows cover it;
    // none while no such window is shown.
    static std::optional<unsigned long> windowPixel(const std::string& title, Point at);
    // Whether the X server sends the keyboard into the shown top-level window of any process
    // with that title.
    static bool keyboardIn(const std::string& title);
    // Places a top-level window at (x, y) of the screen.
    static void place(Gtk::Window& window, int x, int y);
    // From now on, X errors are ignored rather than fatal.
    static void ignoreServerErrors();
    // Runs the main loop for a few turns, so the toolkit takes in what the server sent.
    static void settle();
    // Moves in steps from `from` to `to`, letting the toolkit see each step.
    static void glide(Point from, Point to, int steps = 8);
};

// While one lives, X errors are ignored rather than fatal: other clients' windows (a window
// manager's frames among them) may go while a test reads them.
class IgnoredServerErrors {
public:
    IgnoredServerErrors();
    ~IgnoredServerErrors();
    IgnoredServerErrors(const IgnoredServerErrors&) = delete;
    IgnoredServerErrors& operator=(const IgnoredServerErrors&) = delete;
};

}  // namespace mirl::test
