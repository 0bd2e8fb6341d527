#include "gui/ui/HoverTracking.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

#include <optional>
#include <utility>

#include "platform/GLibMainQueue.h"

namespace mirl {

namespace {

// Where the pointer lies in a window, in the window's coordinates, as its last motion said;
// nothing once it left.
struct WindowPointer {
    std::optional<std::pair<double, double>> at;
};

const char* const pointerKey = "mirl-hover-pointer";

// Where the pointer is over the window now, asked of the display; nothing when it is elsewhere.
std::optional<std::pair<double, double>> pointerOnWindow(Gtk::Window& window) {
    auto surface = window.get_surface();
    auto display = window.get_display();
    if (!surface || !display) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display->gobj());
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!device || !gdk_surface_get_device_position(surface->gobj(), device, &x, &y, nullptr)) return std::nullopt;
    if (x < 0 || y < 0 || x >= surface->get_width() || y >= surface->get_height()) return std::nullopt;
    double dx = 0, dy = 0;
    window.get_surface_transform(dx, dy);
    return std::pair{x - dx, y - dy};
}

WindowPointer* watchWindow(Gtk::Window& window) {
    if (auto* known = static_cast<WindowPointer*>(g_object_get_data(G_OBJECT(window.gobj()), pointerKey)))
        return known;
    auto* pointer = new WindowPointer{pointerOnWindow(window)};
    g_object_set_data_full(G_OBJECT(window.gobj()), pointerKey, pointer,
                           [](gpointer data) { delete static_cast<WindowPointer*>(data); });
    // Capture phase: the window hears every move before its children take it.
    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_enter().connect([pointer](double x, double y) {
        pointer->at = {x, y};
        widgetHoverTracker().sample();
    });
    motion->signal_motion().connect([pointer](double x, double y) {
        pointer->at = {x, y};
        widgetHoverTracker().sample();
    });
    // Crossings between the window's own widgets come here as leaves too: only a pointer that
    // is really off the window's surface is gone.
    motion->signal_leave().connect([pointer, &window] {
        pointer->at = pointerOnWindow(window);
        widgetHoverTracker().sample();
    });
    window.add_controller(motion);
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll->signal_scroll().connect(
        [](double, double) {
            widgetHoverTracker().setNeedsSample();
            return false;
        },
        false);
    window.add_controller(scroll);
    window.property_is_active().signal_changed().connect([] { widgetHoverTracker().setNeedsSample(); });
    window.property_visible().signal_changed().connect([] { widgetHoverTracker().setNeedsSample(); });
    return pointer;
}

bool minimized(Gtk::Window& window) {
    GdkSurface* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
    return surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

std::optional<PointerHoverTracker::Probe> probe(Gtk::Widget& widget) {
    PointerHoverTracker::Probe answer;
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_root());
    if (!window) return answer;
    auto* pointer = watchWindow(*window);
    answer.inActiveWindow = window->is_active() && window->get_visible() && !minimized(*window);
    if (!answer.inActiveWindow || !pointer->at || !widget.is_drawable() || widget.get_opacity() <= 0.01)
        return answer;
    // The pointer in the widget and in every container around it: a widget scrolled partly out
    // of view is hovered only over its visible part.
    const graphene_point_t inWindow{static_cast<float>(pointer->at->first),
                                    static_cast<float>(pointer->at->second)};
    for (GtkWidget* area = widget.gobj(); area && area != GTK_WIDGET(window->gobj());
         area = gtk_widget_get_parent(area)) {
        graphene_point_t local{};
        if (!gtk_widget_compute_point(GTK_WIDGET(window->gobj()), area, &inWindow, &local)) return answer;
        if (local.x < 0 || local.y < 0 || local.x >= gtk_widget_get_width(area) ||
            local.y >= gtk_widget_get_height(area))
            return answer;
    }
    answer.inside = true;
    return answer;
}

}  // namespace

PointerHoverTracker& widgetHoverTracker() {
    static GLibMainQueue queue;
    static PointerHoverTracker tracker{queue};
    return tracker;
}

HoverTracking::HoverTracking(Gtk::Widget& widget, std::function<void(bool inside)> changed)
    : widget_(widget), changed_(std::move(changed)) {
    connections_.push_back(widget_.signal_map().connect([this] { start(); }));
    connections_.push_back(
        widget_.signal_unmap().connect([this] { widgetHoverTracker().unregisterView(this); }));
    if (widget_.get_mapped()) start();
}

HoverTracking::~HoverTracking() {
    for (auto& connection : connections_) connection.disconnect();
    if (waiting_) widget_.remove_tick_callback(waiting_);
    // Gone with its owner: no last report to a callback that may no longer be valid, not even
    // the one an earlier unmap left pending.
    widgetHoverTracker().forgetView(this);
}

void HoverTracking::start() {
    // A widget just shown has no size until the next layout: it joins once it has one, so its
    // first report is where it really lies.
    if (widget_.get_width() <= 0 && widget_.get_height() <= 0) {
        if (!waiting_)
            waiting_ = widget_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                if (widget_.get_width() <= 0 && widget_.get_height() <= 0) return true;
                waiting_ = 0;
                start();
                return false;
            });
        return;
    }
    widgetHoverTracker().registerView(
        this, [this](bool inside) { changed_(inside); }, [this] { return probe(widget_); });
}

}  // namespace mirl
