/*
 * Takes a list page apart in a fixed order, skipping the steps a page leaves empty.
 */
#include "gui/ui/ListPage.h"

namespace mirl {

ListPage::ListPage() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {}

ListPage::~ListPage() = default;

void ListPage::tearDown(const Teardown& steps) {
    scroller_.unset_child();
    if (steps.list) steps.list();
    if (steps.work) steps.work();
    for (auto& connection : connections_) connection.disconnect();
    if (steps.rest) steps.rest();
    for (Gtk::Widget* clamp : clamps_) remove(*clamp);
    // Emptied so that a repeated call does not remove the same clamps again.
    clamps_.clear();
}

}  // namespace mirl
