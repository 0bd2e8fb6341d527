#include "gui/start/StartWidgetScrollContent.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

namespace mirl {

StartWidgetScrollContent::StartWidgetScrollContent(bool centered) : centered_(centered) {
    set_overflow(Gtk::Overflow::HIDDEN);
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    auto* controller = wheel.get();
    wheel->signal_scroll().connect(
        [this, controller](double, double dy) {
            unit_ = controller->get_unit();
            return scrolled(dy);
        },
        false);
    add_controller(wheel);
    signal_map().connect([this] { followFocus(); });
    signal_unmap().connect([this] { focusWatch_.disconnect(); });
}

StartWidgetScrollContent::~StartWidgetScrollContent() { setChild(nullptr); }

void StartWidgetScrollContent::setChild(Gtk::Widget* child) {
    if (child == child_) return;
    if (child_ && child_->get_parent() == this) child_->unparent();
    child_ = child;
    // Content laid out again for a new reading keeps its place; the next layout holds it within
    // the new content.
    if (child_) child_->set_parent(*this);
    queue_resize();
}

bool StartWidgetScrollContent::scrollBy(double delta) {
    if (!scroll_.scrollBy(delta)) return false;
    queue_allocate();
    return true;
}

bool StartWidgetScrollContent::scrolled(double dy) {
    // Content that may not scroll hands the wheel on to the page around the card.
    if (!scroll_.scrolls()) return false;
    // A wheel's notch moves as far as the toolkit's own scrolled windows move it.
    const double step = unit_ == Gdk::ScrollUnit::WHEEL ? std::pow(scroll_.viewportHeight, 2.0 / 3.0) : 1.0;
    scrollBy(dy * step);
    return true;
}

void StartWidgetScrollContent::reveal(Gtk::Widget& descendant) {
    if (!child_) return;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(descendant.gobj(), child_->gobj(), &bounds)) return;
    if (scroll_.reveal(bounds.origin.y, bounds.origin.y + bounds.size.height)) queue_allocate();
}

Gtk::SizeRequestMode StartWidgetScrollContent::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void StartWidgetScrollContent::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                             int& minimumBaseline, int& naturalBaseline) const {
    // The card gives the room; what does not fit in it scrolls.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void StartWidgetScrollContent::size_allocate_vfunc(int width, int height, int) {
    if (!child_ || !child_->get_visible()) {
        scroll_.resize(0, height);
        return;
    }
    int minimum = 0, natural = 0, ignored = -1;
    child_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    const int content = std::max(minimum, natural);
    scroll_.resize(content, height);
    const int top = static_cast<int>(std::lround(scroll_.contentTop(centered_)));
    child_->size_allocate(Gtk::Allocation(0, top, width, content), -1);
}

void StartWidgetScrollContent::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (child_) snapshot_child(*child_, snapshot);
}

void StartWidgetScrollContent::followFocus() {
    // The keyboard reaches a control scrolled out of sight: it comes into view.
    focusWatch_.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    focusWatch_ = window->property_focus_widget().signal_changed().connect([this, window] {
        auto* focused = window->get_focus();
        if (focused && child_ && (focused == child_ || focused->is_ancestor(*child_))) reveal(*focused);
    });
}

}  // namespace mirl
