#include "gui/ui/HoverTracking.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

#include <optional>
#include <utility>

#include "gui/ui/TooltipsUnderMenus.h"
#include "platform/GLibMainQueue.h"

namespace mirl {

namespace {

// Where the pointer lies on a window or popover, in its own coordinates, as its last motion
// said; nothing once it left.
struct SurfacePointer {
    std::optional<std::pair<double, double>> at;
    // When the display last confirmed it (monotonic microseconds).
    gint64 confirmed = 0;
    // The frame clock of the surface, whose drawn frames tell the tracker that content may have
    // moved; cleared when the clock goes with its surface.
    GdkFrameClock* clock = nullptr;
    gulong layout = 0;
    gulong afterPaint = 0;
    // The frame being drawn laid widgets out. Only then can a widget have moved under the
    // pointer, as far as the probes can tell (they read allocations): a frame that only paints
    // (a turning loading arc) brings no sample.
    bool laidOut = false;

    ~SurfacePointer() { unfollow(); }
    void unfollow() {
        if (!clock) return;
        g_signal_handler_disconnect(clock, layout);
        g_signal_handler_disconnect(clock, afterPaint);
        g_object_remove_weak_pointer(G_OBJECT(clock), reinterpret_cast<gpointer*>(&clock));
        clock = nullptr;
    }
    // Hears the frames of the native's surface as it is now (a surface made again has another
    // clock).
    void followFrames(GtkNative* native) {
        GdkSurface* surface = gtk_native_get_surface(native);
        GdkFrameClock* now = surface ? gdk_surface_get_frame_clock(surface) : nullptr;
        if (now == clock) return;
        unfollow();
        if (!now) return;
        clock = now;
        g_object_add_weak_pointer(G_OBJECT(clock), reinterpret_cast<gpointer*>(&clock));
        layout = g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                      static_cast<SurfacePointer*>(data)->laidOut = true;
                                  }),
                                  this);
        afterPaint = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                          auto* pointer = static_cast<SurfacePointer*>(data);
                                          if (!std::exchange(pointer->laidOut, false)) return;
                                          widgetHoverTracker().frameDrawn();
                                      }),
                                      this);
    }
};

const char* const pointerKey = "mirl-hover-pointer";
const char* const menuKey = "mirl-hover-menu";
const char* const menuWatchedKey = "mirl-hover-menu-watched";

// Where the pointer is over the window or popover now, asked of the display; nothing when it is
// elsewhere.
std::optional<std::pair<double, double>> pointerOn(GtkNative* native) {
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!device || !gdk_surface_get_device_position(surface, device, &x, &y, nullptr)) return std::nullopt;
    if (x < 0 || y < 0 || x >= gdk_surface_get_width(surface) || y >= gdk_surface_get_height(surface))
        return std::nullopt;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    return std::pair{x - dx, y - dy};
}

// Follows the pointer over a window or a popover (which has a surface of its own).
SurfacePointer* watchNative(GtkNative* native) {
    GObject* object = G_OBJECT(native);
    if (auto* known = static_cast<SurfacePointer*>(g_object_get_data(object, pointerKey))) return known;
    auto* pointer = new SurfacePointer{pointerOn(native)};
    g_object_set_data_full(object, pointerKey, pointer,
                           [](gpointer data) { delete static_cast<SurfacePointer*>(data); });
    Gtk::Widget& widget = *Glib::wrap(GTK_WIDGET(native));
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
    motion->signal_leave().connect([pointer, native] {
        pointer->at = pointerOn(native);
        widgetHoverTracker().sample();
    });
    widget.add_controller(motion);
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll->signal_scroll().connect(
        [](double, double) {
            widgetHoverTracker().setNeedsSample();
            return false;
        },
        false);
    widget.add_controller(scroll);
    if (auto* window = dynamic_cast<Gtk::Window*>(&widget))
        window->property_is_active().signal_changed().connect([] { widgetHoverTracker().setNeedsSample(); });
    widget.property_visible().signal_changed().connect([] { widgetHoverTracker().setNeedsSample(); });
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
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!window || !native) return answer;
    auto* pointer = watchNative(native);
    pointer->followFrames(native);
    // The toolkit does not always say when the pointer leaves a window for the desktop: a
    // pointer believed on it is confirmed with the display, once per sample.
    if (pointer->at) {
        const gint64 now = g_get_monotonic_time();
        if (now - pointer->confirmed > 10'000) {
            pointer->at = pointerOn(native);
            pointer->confirmed = now;
        }
    }
    answer.inActiveWindow = window->is_active() && window->get_visible() && !minimized(*window);
    answer.pointerInWindow = pointer->at.has_value();
    if (!answer.inActiveWindow || !pointer->at || !widget.is_drawable() || widget.get_opacity() <= 0.01)
        return answer;
    // The pointer in the widget and in every container around it: a widget scrolled partly out
    // of view is hovered only over its visible part.
    GtkWidget* surfaceWidget = GTK_WIDGET(native);
    const graphene_point_t onSurface{static_cast<float>(pointer->at->first),
                                     static_cast<float>(pointer->at->second)};
    for (GtkWidget* area = widget.gobj(); area && area != surfaceWidget; area = gtk_widget_get_parent(area)) {
        graphene_point_t local{};
        if (!gtk_widget_compute_point(surfaceWidget, area, &onSurface, &local)) return answer;
        if (local.x < 0 || local.y < 0 || local.x >= gtk_widget_get_width(area) ||
            local.y >= gtk_widget_get_height(area))
            return answer;
    }
    answer.inside = true;
    return answer;
}

bool isMenu(GtkWidget* widget) {
    return GTK_IS_POPOVER_MENU(widget) ||
           (GTK_IS_POPOVER(widget) && g_object_get_data(G_OBJECT(widget), menuKey));
}

// Every menu of the program, as it comes up and goes, whoever made it: while one is up nothing
// under it is hovered.
gboolean menuMappedOrUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer mapped) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!widget || !isMenu(widget)) return TRUE;
    if (mapped && !g_object_get_data(G_OBJECT(widget), menuWatchedKey)) {
        // A menu finalized while up must not hold hover off for good.
        g_object_set_data(G_OBJECT(widget), menuWatchedKey, GINT_TO_POINTER(1));
        g_object_weak_ref(
            G_OBJECT(widget), [](gpointer, GObject* gone) { widgetHoverTracker().setMenuOpen(gone, false); },
            nullptr);
    }
    widgetHoverTracker().setMenuOpen(widget, mapped != nullptr);
    return TRUE;
}

void watchMenus() {
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, menuMappedOrUnmapped,
                               GINT_TO_POINTER(1), nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, menuMappedOrUnmapped, nullptr,
                               nullptr);
}

}  // namespace

PointerHoverTracker& widgetHoverTracker() {
    // Kept for the life of the program: widgets and menus may still go after static
    // destruction began.
    static PointerHoverTracker* const tracker = [] {
        auto* made = new PointerHoverTracker(*new GLibMainQueue);
        watchMenus();
        keepTooltipsOffOpenMenus();
        return made;
    }();
    return *tracker;
}

void treatAsMenu(Gtk::Popover& popover) {
    g_object_set_data(G_OBJECT(popover.gobj()), menuKey, GINT_TO_POINTER(1));
}

HoverButton::HoverButton() : hover_(*this, [this](bool inside) { showHover(*this, inside); }) {}

void showHover(Gtk::Widget& widget, bool hovered) {
    if (hovered)
        widget.add_css_class("hovered");
    else
        widget.remove_css_class("hovered");
}

HoverTracking::HoverTracking(Gtk::Widget& widget, std::function<void(bool inside)> changed)
    : widget_(widget), object_(widget.gobj()), changed_(std::move(changed)) {
    // Told when the toolkit's object goes, which may be before this does.
    g_object_add_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
    connections_.push_back(widget_.signal_map().connect([this] { start(); }));
    connections_.push_back(widget_.signal_unmap().connect([this] {
        stopWaiting();
        widgetHoverTracker().unregisterView(this);
    }));
    // A widget faded out counts as gone: its opacity changes no allocation, so it asks for a
    // sample of its own (the frames that only paint bring none).
    connections_.push_back(
        widget_.property_opacity().signal_changed().connect([] { widgetHoverTracker().setNeedsSample(); }));
    if (widget_.get_mapped()) start();
}

HoverTracking::~HoverTracking() {
    for (auto& connection : connections_) connection.disconnect();
    stopWaiting();
    // The widget's object may have gone first; the wrapper may be gone too, so only the object
    // itself is asked.
    if (object_) g_object_remove_weak_pointer(G_OBJECT(object_), reinterpret_cast<gpointer*>(&object_));
    // Gone with its owner: no last report to a callback that may no longer be valid, not even
    // the one an earlier unmap left pending.
    widgetHoverTracker().forgetView(this);
}

void HoverTracking::stopWaiting() {
    if (!waitingClock_) return;
    g_signal_handler_disconnect(waitingClock_, waiting_);
    g_object_remove_weak_pointer(G_OBJECT(waitingClock_), reinterpret_cast<gpointer*>(&waitingClock_));
    waitingClock_ = nullptr;
    waiting_ = 0;
}

void HoverTracking::start() {
    stopWaiting();
    // A widget just shown has no size until the next layout: it joins once it has one, so its
    // first report is where it really lies. It looks after each frame drawn, without asking for
    // frames: a widget that stays without a size must not keep the program awake.
    if (widget_.get_width() <= 0 && widget_.get_height() <= 0) {
        GdkFrameClock* clock = object_ ? gtk_widget_get_frame_clock(object_) : nullptr;
        if (!clock) return;
        waitingClock_ = clock;
        g_object_add_weak_pointer(G_OBJECT(clock), reinterpret_cast<gpointer*>(&waitingClock_));
        waiting_ =
            g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](HoverTracking* self) {
                                         if (self->widget_.get_width() > 0 || self->widget_.get_height() > 0)
                                             self->start();
                                     }),
                                     this);
        // The layout that gives it a size may be one GTK has yet to run.
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
        return;
    }
    widgetHoverTracker().registerView(
        this, [this](bool inside) { changed_(inside); }, [this] { return probe(widget_); });
}

}  // namespace mirl
