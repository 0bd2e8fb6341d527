#include "XStacking.h"

#include <algorithm>

#include "support/xinput/XPointer.h"

// After the toolkit: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The window the window manager names as its own on the root window: openbox keeps it mapped,
// off the screen, at the top of the stack.
::Window windowManagerWindow(::Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    ::Window own = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &left, &data) == Success &&
        data) {
        if (items == 1 && format == 32) own = *reinterpret_cast<::Window*>(data);
        XFree(data);
    }
    return own;
}

}  // namespace

std::vector<StackedWindow> stackedWindows() {
    std::vector<StackedWindow> out;
    // Windows may go while they are read.
    IgnoredServerErrors ignored;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const ::Window windowManager = windowManagerWindow(display);
    // The server lists the root's children from the bottom of the stack to the top.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == windowManager) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            out.push_back(framedWindow(display, children[i], 2));
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return out;
}

std::vector<std::uint32_t> windowPixelRow(unsigned long window, double heightShare) {
    std::vector<std::uint32_t> row;
    IgnoredServerErrors ignored;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return row;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.width > 0 && attributes.height > 0) {
        int y = std::clamp(static_cast<int>(heightShare * attributes.height), 0, attributes.height - 1);
        if (XImage* image = XGetImage(display, window, 0, y, attributes.width, 1, AllPlanes, ZPixmap)) {
            // Each channel from where the visual keeps it, scaled to 8 bits.
            auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
                if (!mask) return 0;
                int shift = 0;
                while (!(mask & 1)) {
                    mask >>= 1;
                    ++shift;
                }
                return static_cast<std::uint32_t>(((pixel >> shift) & mask) * 255 / mask);
            };
            for (int x = 0; x < attributes.width; ++x) {
                unsigned long pixel = XGetPixel(image, x, 0);
                row.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                              channel(pixel, image->blue_mask));
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return row;
}

}  // namespace mirl::test
