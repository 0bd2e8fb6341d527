#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/base/Uuid.h"
#include "core/start/StartWidgetPointer.h"

typedef struct _GdkDrag GdkDrag;
typedef struct _GdkDrop GdkDrop;

namespace mirl {

class DragEscapeWatch;
class StartPage;

// The widget drag under way in this program: the drop target takes only this drag.
struct ActiveStartWidgetDrag {
    GdkDrag* drag = nullptr;
    StartPage* page = nullptr;
    std::string widget;
    // The pointer is outside the grid: letting go there hides the widget.
    bool hiding = false;
};
const ActiveStartWidgetDrag* activeStartWidgetDrag();
// The pointer moved over the page during a widget drag (none: it left the page); the drag's
// picture turns red while it is outside the grid.
void startWidgetDragPointer(StartPage& page, std::optional<StartPoint> point);

// Makes a card's header (or the whole search bar) drag its widget: a press that moves 4 points
// starts a drag of the widget's payload; a drag that ends with no target outside the grid hides
// the widget; Escape never does. The owner outlives the handle, and loses its gesture with it.
class StartWidgetDragHandle {
public:
    StartWidgetDragHandle(Gtk::Widget& owner, StartPage& page, std::string id);
    ~StartWidgetDragHandle();

    StartWidgetDragHandle(const StartWidgetDragHandle&) = delete;
    StartWidgetDragHandle& operator=(const StartWidgetDragHandle&) = delete;

    // The pointer in the page with the grid's visible rectangle; the picture turns red outside.
    void pointerMoved(StartPoint point, std::optional<StartRect> grid);
    // The grid took the drop.
    void landed() { machine_.landed(); }

private:
    void start();
    static void ended(GdkDrag* drag, int how, gpointer self);

    Gtk::Widget& owner_;
    StartPage& page_;
    std::string id_;
    Glib::RefPtr<Gtk::GestureDrag> gesture_;
    StartWidgetDragMachine machine_;
    double pressX_ = 0, pressY_ = 0;
    // The reference the start gave, held until the drag ends.
    GObjectRef<GdkDrag> drag_;
    std::unique_ptr<DragEscapeWatch> escape_;
    Uuid profileID_;
};

// The corner of a card: dragging it previews sizes and stores the last on release; a click or
// Escape stores nothing and gives the focus back. The corner outlives the handle, and loses its
// controllers with it.
class StartWidgetResizeHandle {
public:
    StartWidgetResizeHandle(Gtk::Widget& owner, StartPage& page, std::string id);
    ~StartWidgetResizeHandle();

private:
    void end(bool commit);
    // A point of the corner's, in its window's coordinates now.
    std::optional<StartPoint> inWindow(double x, double y);

    Gtk::Widget& owner_;
    StartPage& page_;
    std::string id_;
    Glib::RefPtr<Gtk::GestureDrag> gesture_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    StartWidgetResizeMachine machine_;
    GtkWidget* previousFocus_ = nullptr;
    std::optional<StartPoint> pressed_;
};

// The grid accepts a widget drag of this window's page, previews its cell and stores it.
void attachStartWidgetDropTarget(Gtk::Widget& grid, StartPage& page);

}  // namespace mirl
