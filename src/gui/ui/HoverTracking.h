#pragma once

#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <functional>
#include <vector>

#include "core/ui/PointerHoverTracker.h"

namespace mirl {

// The application's one hover tracker for widgets: a widget is hovered while the pointer lies
// in its visible bounds, it is drawn and not faded out, its window is the active one and no menu
// is up. The windows' pointer motion, scrolling and activation ask the tracker for samples, and
// every menu (a popover menu, or a popover marked with `treatAsMenu`) says when it is up.
PointerHoverTracker& widgetHoverTracker();

// Counts a popover of our own as a menu while it is up.
void treatAsMenu(Gtk::Popover& popover);

// Gives the widget the style class "hovered", or takes it away.
void showHover(Gtk::Widget& widget, bool hovered);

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
    void stopWaiting();

    Gtk::Widget& widget_;
    GtkWidget* object_;
    std::function<void(bool)> changed_;
    std::vector<sigc::connection> connections_;
    // While the widget waits for a size: the frame clock it listens to, and the handler.
    GdkFrameClock* waitingClock_ = nullptr;
    gulong waiting_ = 0;
};

// A button whose style class "hovered" follows the hover tracker rather than the desktop's
// crossing events: it never stays lit under an open menu, and follows content that moves under
// a still pointer.
class HoverButton : public Gtk::Button {
public:
    HoverButton();

private:
    HoverTracking hover_;
};

}  // namespace mirl
