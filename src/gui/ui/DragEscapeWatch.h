#pragma once

#include "core/base/GLibHandle.h"

typedef struct _GdkDrag GdkDrag;
typedef struct _GdkDisplay GdkDisplay;

namespace mirl {

// Escape cancels a drag this program began, as the user expects of every drag. On X11, GTK 4.8's
// drag grabs Escape on the root window, and GDK drops every key event reported there: the drag
// never hears the key, and a release then drops where the pointer is. While one lives, an Escape
// press cancels the drag the way the drag itself would (a cancel by the user).
class DragEscapeWatch {
public:
    explicit DragEscapeWatch(GdkDrag* drag);
    ~DragEscapeWatch();

    DragEscapeWatch(const DragEscapeWatch&) = delete;
    DragEscapeWatch& operator=(const DragEscapeWatch&) = delete;

private:
    static int seen(GdkDisplay* display, const void* xevent, gpointer self);
    void stop();

    GObjectRef<GdkDrag> drag_;
    GdkDisplay* display_ = nullptr;
    unsigned long handler_ = 0;
    int inputOpcode_ = -1;
    unsigned escapeKeycode_ = 0;
};

}  // namespace mirl
