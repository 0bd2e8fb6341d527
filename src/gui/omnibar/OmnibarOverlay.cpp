#include "gui/omnibar/OmnibarOverlay.h"

#include <gtkmm/gestureclick.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "core/omnibar/OmnibarPresentation.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

OmnibarOverlay::OmnibarOverlay(BrowserWindowState& window, UserDefaults* defaults)
    : window_(window), panel_(window, defaults) {
    set_name("omnibar-overlay");
    panel_.set_parent(*this);
    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this, click](int, double x, double y) {
        auto* picked = pick(x, y, Gtk::PickFlags::DEFAULT);
        for (auto* widget = picked; widget; widget = widget->get_parent())
            if (widget == &panel_) return;
        // A click beside the card closes the bar; the text and the engine stay.
        window_.omnibarVisible = false;
    });
    add_controller(click);
    connections_.push_back(window_.omnibarVisible.changed().connect([this] { follow(); }));
    follow();
}

OmnibarOverlay::~OmnibarOverlay() {
    for (auto& connection : connections_) connection.disconnect();
    panel_.unparent();
}

void OmnibarOverlay::follow() {
    const bool open = window_.omnibarVisible.get();
    if (open == get_visible()) {
        if (open) panel_.appear();
        return;
    }
    set_visible(open);
    if (open)
        panel_.appear();
    else
        panel_.disappear();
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
