#include "XWheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include "XPointer.h"

namespace mirl::test {

void turnWheel(bool up) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // The wheel is buttons 4 (up) and 5 (down) of the core pointer.
    const unsigned button = up ? 4 : 5;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    XPointer::settle();
}

}  // namespace mirl::test
