#include "gui/omnibar/OmnibarOverlay.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <chrono>

#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/omnibar/OmnibarMotion.h"
#include "core/omnibar/OmnibarPresentation.h"
#include "core/omnibar/OmnibarState.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

OmnibarOverlay::OmnibarOverlay(WindowContext& window, OmnibarState& omnibar, UserDefaults* defaults)
    : window_(window), omnibar_(omnibar), panel_(window.state(), defaults) {
    set_name("omnibar-overlay");
    panel_.set_parent(*this);
    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this, click](int, double x, double y) {
        auto* picked = pick(x, y, Gtk::PickFlags::DEFAULT);
        for (auto* widget = picked; widget; widget = widget->get_parent())
            if (widget == &panel_) return;
        // A click beside the card closes the bar; the text and the engine stay.
        omnibar_.visible = false;
    });
    add_controller(click);
    connections_.push_back(omnibar_.visible.changed().connect([this] { follow(); }));
    follow();
}

OmnibarOverlay::~OmnibarOverlay() {
    if (tick_) remove_tick_callback(tick_);
    for (auto& connection : connections_) connection.disconnect();
    panel_.unparent();
}

void OmnibarOverlay::follow() {
    const bool open = omnibar_.visible.get();
    if (open) {
        const bool hidden = !get_visible();
        const bool returning = closing_;
        closing_ = false;
        set_can_target(true);
        if (hidden) {
            // The first frame is drawn clear; the fade starts with the next one (a frame, not an
            // idle turn, which frames that keep coming would hold back).
            opacity_.set(0);
            applyOpacity();
            set_visible(true);
        }
        panel_.appear();
        if (hidden && !window_.application.environment().desktop.reduceMotion && get_mapped() && !tick_) {
            tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                tick_ = 0;
                if (!closing_) fade(true);
                return false;
            });
        } else if (hidden || returning) {
            fade(true);
        }
        return;
    }
    if (!get_visible() || closing_) return;
    closing_ = true;
    panel_.disappear();
    set_can_target(false);
    // Typing goes nowhere near a closing bar.
    if (auto* root = get_root()) {
        GtkWidget* focus = gtk_root_get_focus(root->gobj());
        if (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(gobj()))) gtk_root_set_focus(root->gobj(), nullptr);
    }
    fade(false);
}

double OmnibarOverlay::now() const {
    return std::chrono::duration<double>(window_.application.environment().clock.monotonic()).count();
}

double OmnibarOverlay::shownOpacity() const { return opacity_.value(now()); }

bool OmnibarOverlay::fading() const { return opacity_.animating(now()); }

void OmnibarOverlay::fade(bool appearing) {
    // Nothing is drawn off screen: an unmapped overlay stands at its end at once.
    const bool reduce = window_.application.environment().desktop.reduceMotion || !get_mapped();
    opacity_.animate(appearing ? 1 : 0, OmnibarMotion::overlayCurve(appearing, reduce), now());
    applyOpacity();
    if (tick_ || !get_visible()) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        applyOpacity();
        if (get_visible() && opacity_.animating(now())) return true;
        tick_ = 0;
        return false;
    });
}

void OmnibarOverlay::applyOpacity() {
    set_opacity(opacity_.value(now()));
    if (closing_ && !opacity_.animating(now())) {
        closing_ = false;
        set_visible(false);
    }
}

void OmnibarOverlay::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimum = 0;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 600 : 400;
    minimumBaseline = naturalBaseline = -1;
}

void OmnibarOverlay::size_allocate_vfunc(int width, int height, int baseline) {
    auto geometry = omnibarOverlayGeometry(width, height);
    panel_.setSizes(geometry.width, geometry.suggestionHeight);
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    const int panelWidth = static_cast<int>(geometry.width);
    panel_.measure(Gtk::Orientation::VERTICAL, panelWidth, minimum, natural, b1, b2);
    const int x = (width - panelWidth) / 2;
    panel_.size_allocate(Gtk::Allocation(x, static_cast<int>(geometry.topInset), panelWidth, natural), baseline);
}

void OmnibarOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const GdkRGBA dim = {0, 0, 0, 0.06f};
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_append_color(snapshot->gobj(), &dim, &area);
    snapshot_child(panel_, snapshot);
}

}  // namespace mirl
