#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <vector>

#include "core/ui/PointerHoverTracker.h"

namespace mirl {

// The application's one hover tracker for widgets: a widget is hovered while the pointer lies
// in its visible bounds, it is drawn and not faded out, and its window is the active one. The
// windows' pointer motion, scrolling and activation ask the tracker for samples.
PointerHoverTracker& widgetHoverTracker();

// Tells `changed` whether the pointer is over `widget`, from when it is shown until it is hidden
// or this goes away; only changes are reported.
class HoverTracking {
public:
    HoverTracking(Gtk::Widget& widget, std::function<void(bool inside)> changed);
    ~HoverTracking();
    HoverTracking(const HoverTracking&) = delete;
    HoverTracking& operator=(const HoverTracking&) = delete;

private:
    void start();

    Gtk::Widget& widget_;
    std::function<void(bool)> changed_;
    std::vector<sigc::connection> connections_;
    guint waiting_ = 0;
};

}  // namespace mirl
