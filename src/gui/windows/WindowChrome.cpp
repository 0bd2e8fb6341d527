/*
 * Provides the parts of a window that stand in for a title bar and a backdrop: an area that drags
 * it, its buttons and the coloured surface behind it. The drag area sorts presses into clicks and
 * moves, and leaves the moving to the windowing system. The buttons run a local action group whose
 * enabled states are worked out afresh whenever the window's or the application's state changes.
 * The surface blends between two paints on the frame clock and signals when it starts or stops
 * being opaque.
 */
#include "gui/windows/WindowChrome.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gdkmm/seat.h>
#include <gdkmm/device.h>
#include <gtkmm/native.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <cmath>

#include "core/ui/ChromePalette.h"
#include "core/windows/ApplicationState.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

WindowDragArea::WindowDragArea(std::function<void()> click) : click_(std::move(click)) {
    hideFromAccessibility(*this);
    auto drag = Gtk::GestureDrag::create();
    // The gesture is captured as a plain pointer: a counted one in its own handler would keep it
    // alive for good. The drag begins with the press itself, so this reports single presses too;
    // the button is noted for beginMove().
    drag->signal_drag_begin().connect([this, drag = drag.get()](double x, double y) {
        button_ = static_cast<int>(drag->get_current_button());
        int presses = 1;
        pressed(presses, x, y);
    });
    drag->signal_drag_update().connect([this](double dx, double dy) { moved(dx, dy); });
    drag->signal_drag_end().connect([this](double dx, double dy) { released(dx, dy); });
    add_controller(drag);
    auto clicks = Gtk::GestureClick::create();
    clicks->signal_pressed().connect([this](int presses, double x, double y) {
        // The drag gesture doesn't count presses, so the double one comes from here. With a click
        // handler it is left out, and each press counts as a click of its own.
        if (presses == 2 && !click_) pressed(2, x, y);
    });
    add_controller(clicks);
}

void WindowDragArea::pressed(int presses, double x, double y) {
    startX_ = x;
    startY_ = y;
    // With a click handler nothing happens yet: moved() or released() decides what the press was.
    if (click_) {
        holding_ = true;
        return;
    }
    if (presses == 2) {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            window->is_maximized() ? window->unmaximize() : window->maximize();
        return;
    }
    beginMove(x, y);
}

void WindowDragArea::moved(double dx, double dy) {
    if (!holding_) return;
    // An offset of (2, 3) is about 3.6 long and still a click; (3, 3) is about 4.2 and drags. The
    // hold ends before the move starts, so the release that follows doesn't click as well.
    if (std::hypot(dx, dy) >= dragThreshold) {
        holding_ = false;
        // Starts from where the press was, not from where the pointer is now, so the grabbed point
        // is the one first touched.
        beginMove(startX_, startY_);
    }
}

void WindowDragArea::released(double dx, double dy) {
    if (!holding_) return;
    holding_ = false;
    if (std::hypot(dx, dy) < dragThreshold && click_) click_();
}

void WindowDragArea::beginMove(double x, double y) {
    auto* native = get_native();
    if (!native) return;
    auto surface = native->get_surface();
    // Only a toplevel surface can be moved by the user; inside a popover the press does nothing.
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return;
    double wx = 0, wy = 0;
    // The press is in this area's coordinates and is carried over to those of the widget that owns
    // the surface.
    translate_coordinates(*dynamic_cast<Gtk::Widget*>(native), x, y, wx, wy);
    auto display = get_display();
    auto seat = display ? display->get_default_seat() : nullptr;
    auto pointer = seat ? seat->get_pointer() : nullptr;
    if (!pointer) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface->gobj()), pointer->gobj(), button_, wx, wy, GDK_CURRENT_TIME);
}

WindowControls::WindowControls(WindowContext& state, bool fullscreenOnly)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), state_(state), fullscreenOnly_(fullscreenOnly) {
    installContentStyles();
    add_css_class("mirl-window-controls");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    append(buttons_);
    // The buttons' actions, taken here before the window's own: the same close, minimise and
    // maximise, with the rules of the window's state (no minimising in full screen, no maximising
    // during the onboarding) and, in full-screen mode, the third leaving full screen.
    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("close", [this] {
        if (auto* w = window()) w->close();
    });
    actions_->add_action("minimize", [this] {
        if (auto* w = window(); w && !w->is_fullscreen()) w->minimize();
    });
    actions_->add_action("toggle-maximized", [this] {
        auto* w = window();
        if (!w) return;
        if (fullscreenOnly_ || w->is_fullscreen())
            w->unfullscreen();
        else
            w->is_maximized() ? w->unmaximize() : w->maximize();
    });
    // Actions are looked up from the button outward through its parents, so a group with the
    // prefix `window` on this box is met first. The action names must stay those the toolkit's
    // buttons use.
    insert_action_group("window", actions_);
    followLayout();
    if (auto settings = Gtk::Settings::get_default())
        connections_.push_back(
            settings->property_gtk_decoration_layout().signal_changed().connect([this] { followLayout(); }));
    // The window is only known once the box is inside one. Realizing can happen again, perhaps in
    // another window, so the old connections go first; otherwise updates would pile up or follow
    // the wrong window.
    connections_.push_back(signal_realize().connect([this] {
        for (auto& connection : windowConnections_) connection.disconnect();
        windowConnections_.clear();
        if (auto* w = window()) {
            windowConnections_.push_back(
                w->property_fullscreened().signal_changed().connect([this] { updateActions(); }));
            windowConnections_.push_back(w->property_resizable().signal_changed().connect([this] { updateActions(); }));
        }
        updateActions();
    }));
    connections_.push_back(state_.application.onboardingVisible.changed().connect([this] { updateActions(); }));
    updateActions();
}

WindowControls::~WindowControls() {
    // The settings and the application's state can outlive this box, and their handlers hold
    // `this`.
    for (auto& connection : connections_) connection.disconnect();
    for (auto& connection : windowConnections_) connection.disconnect();
}

Gtk::Window* WindowControls::window() const { return dynamic_cast<Gtk::Window*>(const_cast<WindowControls*>(this)->get_root()); }

void WindowControls::followLayout() {
    auto settings = Gtk::Settings::get_default();
    std::string desktop = settings ? settings->property_gtk_decoration_layout().get_value().raw() : std::string();
    auto layout = WindowSurface::leadingWindowButtons(desktop);
    // The first call compares with an empty layout; after that, a desktop change that gives the
    // same leading buttons leaves them alone.
    if (layout == layout_) return;
    layout_ = layout;
    buttons_.set_decoration_layout(layout_);
}

void WindowControls::updateActions() {
    auto* w = window();
    WindowSurface::ControlState controls;
    controls.fullscreen = w && w->is_fullscreen();
    controls.browserWindow = w != nullptr;
    controls.onboarding = state_.application.onboardingVisible.get();
    // Before there is a window, it counts as resizable; the realize handler asks again.
    controls.resizable = !w || w->get_resizable();
    controls.fullscreenOnly = fullscreenOnly_;
    // The index tells controlEnabled() which button is meant. Close isn't in the list and so stays
    // enabled.
    for (auto [index, name] : {std::pair{1, "minimize"}, std::pair{2, "toggle-maximized"}})
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name)))
            action->set_enabled(WindowSurface::controlEnabled(index, controls));
}

void WindowControls::update(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    if (dark_) add_css_class("dark");
    else remove_css_class("dark");
}

ProfileWindowSurface::ProfileWindowSurface() {
    // Pointer events pass through to whatever else is there.
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    hideFromAccessibility(*this);
}

ProfileWindowSurface::~ProfileWindowSurface() {
    // The widget's own object may have gone first, and its tick callbacks with it.
    if (ticking_ && gobj()) remove_tick_callback(ticking_);
}

double ProfileWindowSurface::now() const {
    // Both clocks count microseconds on the same monotonic base, so falling back before there is a
    // frame clock doesn't make the time jump; the result is in seconds.
    auto clock = get_frame_clock();
    return static_cast<double>(clock ? clock->get_frame_time() : g_get_monotonic_time()) / 1e6;
}

WindowSurface::SurfacePaint ProfileWindowSurface::shown() const {
    return WindowSurface::surfacePaintBetween(from_, target_, progress_.value(now()));
}

// Until the frame that draws its end has run: the frame clock's time runs on between frames.
bool ProfileWindowSurface::animating() const { return ticking_ != 0 || progress_.animating(now()); }

void ProfileWindowSurface::update(const RgbaColor& color, double transparency, bool reduceTransparency,
                                  bool animate) {
    WindowSurface::SurfacePaint target{color, WindowSurface::surfaceOpacity(transparency, reduceTransparency)};
    // Compared with the target and not with what is shown, so a repeated call during a motion
    // doesn't start it over.
    if (target.color == target_.color && target.opacity == target_.opacity) return;
    if (animate && desktopAnimates() && get_mapped()) {
        // From wherever it stands, even midway through the last switch.
        from_ = shown();
        progress_.set(0);
        progress_.animate(1, WindowSurface::profileSwitchCurve(), now());
        // A callback still running from the last motion is kept and serves the new one; a second
        // would never be removed, as only one id is stored.
        if (!ticking_)
            ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                queue_draw();
                if (progress_.animating(now())) return true;
                // Cleared before noteOpacity(), which asks animating(): with the id still set, the
                // surface would go on counting as moving.
                ticking_ = 0;
                noteOpacity();
                return false;
            });
    } else {
        progress_.set(1);
    }
    // Set only now because shown() above still needed the old target, and before noteOpacity(),
    // which reads the new one.
    target_ = target;
    noteOpacity();
    queue_draw();
}

void ProfileWindowSurface::noteOpacity() {
    // From a translucent paint it turns opaque only once the frame that ends the motion has run.
    const bool opaque = target_.opacity >= 1 && (!animating() || from_.opacity >= 1);
    if (opaque == opaque_) return;
    opaque_ = opaque;
    opaqueChanged_.emit();
}

void ProfileWindowSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto paint = shown();
    snapshot->append_color(toRGBA(paint.color, paint.opacity), Gdk::Rectangle(0, 0, get_width(), get_height()));
}

}  // namespace mirl
