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
            out.push_back({children[i], windowTitle(display, children[i])});
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace mirl::test
