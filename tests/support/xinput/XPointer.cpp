#include "support/xinput/XPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

#include <functional>
#include <vector>

#include "support/MainLoop.h"

namespace mirl::test {

namespace {

// GDK's connection where the process has a display open; a test that only drives another program
// opens none (GTK would watch that program's selections), so it gets a plain connection of its own.
Display* display() {
    if (GdkDisplay* gdk = gdk_display_get_default()) return gdk_x11_display_get_xdisplay(gdk);
    static Display* own = XOpenDisplay(nullptr);
    return own;
}

// The handler before the outermost IgnoredServerErrors, and how many live.
XErrorHandler handlerBeforeIgnoring = nullptr;
int ignoring = 0;

int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

IgnoredServerErrors::IgnoredServerErrors() {
    if (ignoring++ == 0) handlerBeforeIgnoring = XSetErrorHandler(ignoreError);
}

IgnoredServerErrors::~IgnoredServerErrors() {
    // The replies to what was asked meanwhile arrive while errors are still ignored.
    XSync(display(), False);
    if (--ignoring == 0) XSetErrorHandler(handlerBeforeIgnoring);
}

XPointer::Point XPointer::at(Gtk::Widget& widget, double x, double y) {
    // Through GTK's own calls: a C++ wrapper made here for a window the toolkit made itself (its
    // print dialog) would outlive it.
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    double nx = x, ny = y, sx = 0, sy = 0;
    gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(native), x, y, &nx, &ny);
    gtk_native_get_surface_transform(native, &sx, &sy);
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(display(), xid, DefaultRootWindow(display()), static_cast<int>(nx + sx),
                          static_cast<int>(ny + sy), &rx, &ry, &child);
    return {rx, ry};
}

void XPointer::move(Point point) {
    XTestFakeMotionEvent(display(), -1, point.first, point.second, CurrentTime);
    XFlush(display());
}

void XPointer::button(bool down, int number) {
    XTestFakeButtonEvent(display(), number, down, CurrentTime);
    XFlush(display());
}

void XPointer::click(int number) {
    button(true, number);
    button(false, number);
}

void XPointer::wheel(bool down) {
    XTestFakeButtonEvent(display(), down ? 5 : 4, True, CurrentTime);
    XTestFakeButtonEvent(display(), down ? 5 : 4, False, CurrentTime);
    XFlush(display());
}

void XPointer::shift(bool down) {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XK_Shift_L), down, CurrentTime);
    XFlush(display());
}

void XPointer::control(bool down) {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XK_Control_L), down, CurrentTime);
    XFlush(display());
}

void XPointer::alt(bool down) {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XK_Alt_L), down, CurrentTime);
    XFlush(display());
}

void XPointer::typeKey(unsigned long keysym, bool withControl) {
    if (withControl) control(true);
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), True, CurrentTime);
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), False, CurrentTime);
    if (withControl) control(false);
    XFlush(display());
}

void XPointer::typeText(const std::string& text) {
    for (const char c : text) {
        // A printable ASCII character's key symbol is its own code.
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode keycode = XKeysymToKeycode(display(), keysym);
        int perCode = 0;
        KeySym* symbols = XGetKeyboardMapping(display(), keycode, 1, &perCode);
        const bool shifted = symbols && perCode > 1 && symbols[0] != keysym && symbols[1] == keysym;
        if (symbols) XFree(symbols);
        if (shifted) shift(true);
        XTestFakeKeyEvent(display(), keycode, True, CurrentTime);
        XTestFakeKeyEvent(display(), keycode, False, CurrentTime);
        if (shifted) shift(false);
    }
    XFlush(display());
}

namespace {

// The shown window named `title` among `window`'s children, topmost first, searched into the
// children's own: a window manager puts each top-level window into a frame of its own.
std::optional<XPointer::Point> shownWindowUnder(Display* x, Window window, const std::string& title,
                                                int depth) {
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<XPointer::Point> found;
    // The last in the stacking order is the one on top.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        bool named = false;
        if (XGetWindowProperty(x, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &value) == Success &&
            value) {
            named = type == utf8 && std::string(reinterpret_cast<char*>(value), items) == title;
            XFree(value);
        }
        if (named) {
            int rx = 0, ry = 0;
            Window child = 0;
            XTranslateCoordinates(x, children[i], root, 0, 0, &rx, &ry, &child);
            found = XPointer::Point{rx + attributes.width / 2, ry + attributes.height / 2};
        } else if (depth > 0) {
            found = shownWindowUnder(x, children[i], title, depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

std::optional<std::pair<XPointer::Point, XPointer::Point>> XPointer::topWindowOf(const std::string& program) {
    IgnoredServerErrors ignored;
    Display* x = display();
    const Window root = DefaultRootWindow(x);
    // The program's window itself or, under a window manager, the one in its frame.
    auto programWindow = [&](Window window) -> std::optional<Window> {
        Window top = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> candidates{window};
        if (XQueryTree(x, window, &top, &parent, &children, &count))
            for (unsigned int i = count; i-- > 0;) candidates.push_back(children[i]);
        if (children) XFree(children);
        for (Window candidate : candidates) {
            XClassHint hint{};
            if (!XGetClassHint(x, candidate, &hint)) continue;
            bool ours = hint.res_class && program == hint.res_class;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (ours) return candidate;
        }
        return std::nullopt;
    };
    Window top = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, root, &top, &parent, &children, &count)) return std::nullopt;
    std::optional<std::pair<Point, Point>> found;
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes frame;
        if (!XGetWindowAttributes(x, children[i], &frame) || frame.map_state != IsViewable) continue;
        auto window = programWindow(children[i]);
        XWindowAttributes attributes;
        if (!window || !XGetWindowAttributes(x, *window, &attributes) || attributes.width <= 1) continue;
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(x, *window, root, 0, 0, &rx, &ry, &child);
        found = std::pair{Point{rx, ry}, Point{attributes.width, attributes.height}};
    }
    if (children) XFree(children);
    return found;
}

bool XPointer::keyboardIn(const std::string& title) {
    IgnoredServerErrors ignored;
    Display* x = display();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
    // From the focus up to the root: the focus may be a child of the named window or its frame's.
    for (Window window = focus; window && window != PointerRoot && window != DefaultRootWindow(x);) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        bool named = false;
        if (XGetWindowProperty(x, window, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &value) == Success &&
            value) {
            named = type == utf8 && std::string(reinterpret_cast<char*>(value), items) == title;
            XFree(value);
        }
        if (named) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        window = parent;
    }
    return false;
}

std::optional<unsigned long> XPointer::windowPixel(const std::string& title, Point at) {
    IgnoredServerErrors ignored;
    Display* x = display();
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
    // The shown window of that title among the root's children and their own, as a window
    // manager's frames hold them.
    std::function<Window(Window, int)> find = [&](Window window, int depth) -> Window {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = count; i-- > 0 && !found;) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(x, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                                   &value) == Success &&
                value) {
                if (type == utf8 && std::string(reinterpret_cast<char*>(value), items) == title) found = children[i];
                XFree(value);
            }
            if (!found && depth > 0) found = find(children[i], depth - 1);
        }
        if (children) XFree(children);
        return found;
    };
    const Window window = find(DefaultRootWindow(x), 2);
    if (!window) return std::nullopt;
    std::optional<unsigned long> pixel;
    if (XImage* image = XGetImage(x, window, at.first, at.second, 1, 1, AllPlanes, ZPixmap)) {
        pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
    }
    return pixel;
}

std::vector<unsigned long> XPointer::screenPixels(Point origin, Point size) {
    IgnoredServerErrors ignored;
    Display* x = display();
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), origin.first, origin.second, size.first, size.second,
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<std::size_t>(size.first) * size.second);
    for (int row = 0; row < size.second; ++row)
        for (int column = 0; column < size.first; ++column)
            pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

std::optional<XPointer::Point> XPointer::shownWindow(const std::string& title) {
    IgnoredServerErrors ignored;
    return shownWindowUnder(display(), DefaultRootWindow(display()), title, 2);
}

namespace {

// The window's frame on the screen: the root's child that holds it (itself without a window
// manager), where it is, and whether it is shown.
struct Frame {
    int x = 0, y = 0;
    bool viewable = false;
};

Frame frameOf(Display* x, Window window) {
    IgnoredServerErrors ignored;
    Window root = DefaultRootWindow(x), parent = 0, top = window;
    for (;;) {
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, top, &root, &parent, &children, &count)) return {};
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, top, &attributes)) return {};
    return {attributes.x, attributes.y, attributes.map_state == IsViewable};
}

}  // namespace

bool XPointer::holdsKeyboard(Gtk::Window& window) {
    if (!window.get_surface()) return false;
    IgnoredServerErrors ignored;
    const Window xid = gdk_x11_surface_get_xid(window.get_surface()->gobj());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    // Up from the focus to the root: the toolkit gives the focus to a child of its window.
    while (focus != 0 && focus != PointerRoot) {
        if (focus == xid) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display(), focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (focus == root) return false;
        focus = parent;
    }
    return false;
}

void XPointer::place(Gtk::Window& window, int x, int y) {
    Window xid = gdk_x11_surface_get_xid(window.get_surface()->gobj());
    // A window manager places a new window by itself once it maps it, and carries out a move as a
    // request later: the window is where it was asked to be only once its frame is there.
    runMainLoopUntil([&] { return frameOf(display(), xid).viewable; }, 10);
    XMoveWindow(display(), xid, x, y);
    XFlush(display());
    runMainLoopUntil(
        [&] {
            XSync(display(), False);
            Frame frame = frameOf(display(), xid);
            return frame.x == x && frame.y == y;
        },
        10);
    settle();
}

void XPointer::ignoreServerErrors() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }

void XPointer::settle() {
    for (int i = 0; i < 3; ++i) {
        gdk_display_sync(gdk_display_get_default());
        while (g_main_context_iteration(nullptr, false)) {
        }
    }
}

void XPointer::glide(Point from, Point to, int steps) {
    for (int i = 1; i <= steps; ++i) {
        move({from.first + (to.first - from.first) * i / steps,
              from.second + (to.second - from.second) * i / steps});
        settle();
    }
}

}  // namespace mirl::test
