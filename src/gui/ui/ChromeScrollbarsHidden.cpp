#include "gui/ui/ChromeScrollbarsHidden.h"

#include <gtk/gtk.h>

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

// A bar the window would show becomes one it never shows, while the content still scrolls.
Gtk::PolicyType withoutBar(Gtk::PolicyType policy) {
    return policy == Gtk::PolicyType::NEVER ? policy : Gtk::PolicyType::EXTERNAL;
}

}  // namespace

void hideScrollbars(Gtk::ScrolledWindow& scroller) {
    if (!scroller.get_overlay_scrolling()) scroller.set_overlay_scrolling(true);
    Gtk::PolicyType horizontal = Gtk::PolicyType::AUTOMATIC, vertical = Gtk::PolicyType::AUTOMATIC;
    scroller.get_policy(horizontal, vertical);
    const auto wantedHorizontal = withoutBar(horizontal), wantedVertical = withoutBar(vertical);
    if (wantedHorizontal != horizontal || wantedVertical != vertical)
        scroller.set_policy(wantedHorizontal, wantedVertical);
}

ChromeScrollbarsHidden::ChromeScrollbarsHidden() {
    set_can_target(false);
    set_can_focus(false);
    hideFromAccessibility(*this);
}

ChromeScrollbarsHidden::~ChromeScrollbarsHidden() {
    for (auto& connection : watching_) connection.disconnect();
}

Gtk::ScrolledWindow* ChromeScrollbarsHidden::scroller() {
    return dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
}

void ChromeScrollbarsHidden::update() {
    if (auto* found = scroller()) hideScrollbars(*found);
}

void ChromeScrollbarsHidden::on_map() {
    Gtk::Widget::on_map();
    if (auto* found = scroller()) {
        // Undone as it is made: a resize queued from here, or a setting changed during the window's
        // own layout, could be dropped when that layout ends, leaving the bar shown.
        auto undo = [this] { update(); };
        watching_.push_back(found->property_hscrollbar_policy().signal_changed().connect(undo));
        watching_.push_back(found->property_vscrollbar_policy().signal_changed().connect(undo));
        watching_.push_back(found->property_overlay_scrolling().signal_changed().connect(undo));
    }
    update();
}

void ChromeScrollbarsHidden::on_unmap() {
    for (auto& connection : watching_) connection.disconnect();
    watching_.clear();
    Gtk::Widget::on_unmap();
}

void ChromeScrollbarsHidden::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget::size_allocate_vfunc(width, height, baseline);
    update();
}

}  // namespace mirl
