#include "gui/windows/WindowChrome.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gdkmm/seat.h>
#include <gdkmm/device.h>
#include <gtkmm/native.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <cmath>

#include "core/ui/ChromePalette.h"
#include "core/windows/ApplicationState.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

WindowDragArea::WindowDragArea(std::function<void()> click) : click_(std::move(click)) {
    hideFromAccessibility(*this);
    auto drag = Gtk::GestureDrag::create();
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
        if (presses == 2 && !click_) pressed(2, x, y);
    });
    add_controller(clicks);
}

void WindowDragArea::pressed(int presses, double x, double y) {
    startX_ = x;
    startY_ = y;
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
    if (std::hypot(dx, dy) >= dragThreshold) {
        holding_ = false;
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
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return;
    double wx = 0, wy = 0;
    translate_coordinates(*dynamic_cast<Gtk::Widget*>(native), x, y, wx, wy);
    auto display = get_display();
    auto seat = display ? display->get_default_seat() : nullptr;
    auto pointer = seat ? seat->get_pointer() : nullptr;
    if (!pointer) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface->gobj()), pointer->gobj(), button_, wx, wy, GDK_CURRENT_TIME);
}

WindowControls::WindowControls(BrowserWindowState& state, bool fullscreenOnly)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 11), state_(state), fullscreenOnly_(fullscreenOnly) {
    installContentStyles();
    add_css_class("mirl-window-controls");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::START);
    set_margin_start(9);
    set_margin_top(9);
    set_size_request(76 - 9, 32 - 9);
    const char* classes[] = {"close", "minimize", "zoom"};
    const char* labels[] = {"close window", "minimize window", "enter full screen"};
    Gtk::Button* buttons[] = {&close_, &minimize_, &zoom_};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->add_css_class("mirl-window-control");
        buttons[i]->add_css_class(classes[i]);
        buttons[i]->set_valign(Gtk::Align::START);
        buttons[i]->set_focusable(false);
        setAccessibleLabel(*buttons[i], labels[i]);
        buttons[i]->set_tooltip_text(labels[i]);
        append(*buttons[i]);
    }
    close_.signal_clicked().connect([this] {
        if (auto* w = window()) w->close();
    });
    minimize_.signal_clicked().connect([this] {
        if (auto* w = window(); w && !w->is_fullscreen()) w->minimize();
    });
    zoom_.signal_clicked().connect([this] {
        if (auto* w = window()) w->is_fullscreen() ? w->unfullscreen() : w->fullscreen();
    });
    setHovering(false);
}

Gtk::Window* WindowControls::window() const { return dynamic_cast<Gtk::Window*>(const_cast<WindowControls*>(this)->get_root()); }

void WindowControls::setHovering(bool hovering) {
    hovering_ = hovering;
    if (hovering_ || fullscreenOnly_) remove_css_class("idle");
    else add_css_class("idle");
}

void WindowControls::update(bool dark, const RgbaColor& tint) {
    dark_ = dark;
    // Idle dots take the tint of the window's profile, as the chrome around them does.
    std::string dots = ".mirl-window-controls.idle .mirl-window-control { background-image: none; background-color: " +
                       cssColor(WindowSurface::controlDotTint(dark, tint)) + "; }";
    if (dots != dotStyle_) {
        dotStyle_ = dots;
        if (!dotProvider_) {
            dotProvider_ = Gtk::CssProvider::create();
            for (auto* button : {&close_, &minimize_, &zoom_})
                button->get_style_context()->add_provider(dotProvider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        }
        dotProvider_->load_from_data(dots);
    }
    auto* w = window();
    WindowSurface::ControlState controls;
    controls.fullscreen = w && w->is_fullscreen();
    controls.browserWindow = w != nullptr;
    controls.onboarding = state_.application.onboardingVisible.get();
    controls.resizable = !w || w->get_resizable();
    controls.fullscreenOnly = fullscreenOnly_;
    Gtk::Button* buttons[] = {&close_, &minimize_, &zoom_};
    for (int i = 0; i < 3; ++i) buttons[i]->set_sensitive(WindowSurface::controlEnabled(i, controls));
    const char* zoomLabel = controls.fullscreen ? "exit full screen" : "enter full screen";
    setAccessibleLabel(zoom_, zoomLabel);
    zoom_.set_tooltip_text(zoomLabel);
}

ProfileWindowSurface::ProfileWindowSurface() {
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
    if (target.color == target_.color && target.opacity == target_.opacity) return;
    if (animate && desktopAnimates() && get_mapped()) {
        // From wherever it stands, even midway through the last switch.
        from_ = shown();
        progress_.set(0);
        progress_.animate(1, WindowSurface::profileSwitchCurve(), now());
        if (!ticking_)
            ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                queue_draw();
                if (progress_.animating(now())) return true;
                ticking_ = 0;
                return false;
            });
    } else {
        progress_.set(1);
    }
    target_ = target;
    queue_draw();
}

void ProfileWindowSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto paint = shown();
    snapshot->append_color(toRGBA(paint.color, paint.opacity), Gdk::Rectangle(0, 0, get_width(), get_height()));
}

}  // namespace mirl
