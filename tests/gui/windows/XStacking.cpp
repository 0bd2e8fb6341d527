#include "XStacking.h"

#include <X11/Xlib.h>

namespace mirl::test {

namespace {

// The window's title: the toolkit writes it as UTF-8 in _NET_WM_NAME.
std::string windowTitle(::Display* display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &left,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    return title;
}

// The window a top-level window stands for: itself, or the named window a window manager framed in
// it.
StackedWindow framedWindow(::Display* display, ::Window window, int depth) {
    StackedWindow own{window, windowTitle(display, window)};
    if (!own.name.empty() || depth == 0) return own;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return own;
    for (unsigned i = count; i-- > 0;) {
        StackedWindow inner = framedWindow(display, children[i], depth - 1);
        if (!inner.name.empty()) {
            own = inner;
            break;
        }
    }
    if (children) XFree(children);
    return own;
}

}  // namespace

std::vector<StackedWindow> stackedWindows() {
    std::vector<StackedWindow> out;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The server lists the root's children from the bottom of the stack to the top.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            out.push_back(framedWindow(display, children[i], 2));
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace mirl::test
