/*
 * Stacks rows vertically and shows as many from the top as the allocated height allows. Allocation
 * measures the rows, stores the resulting count in shown_ and places that many; drawing then
 * relies on the same count. append() and clear() change the list and queue a new layout.
 */
#include "gui/start/StartWidgetRows.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/start/StartWidgetEditing.h"
#include "gui/ui/FocusRelease.h"

namespace mirl {

StartWidgetRows::StartWidgetRows(int spacing) : spacing_(spacing) {
    set_name("start-widget-rows");
    set_overflow(Gtk::Overflow::HIDDEN);
    set_vexpand(true);
    set_hexpand(true);
}

StartWidgetRows::~StartWidgetRows() { clear(); }

void StartWidgetRows::append(Gtk::Widget& row) {
    rows_.push_back(&row);
    row.set_parent(*this);
    queue_resize();
}

void StartWidgetRows::clear() {
    // Has to come first, while the rows are still children and the focused one can be found within
    // this widget.
    releaseFocusWithin(*this);
    // Managed rows go with their parent's reference.
    for (auto* row : rows_) row->unparent();
    rows_.clear();
    shown_ = 0;
    queue_resize();
}

Gtk::SizeRequestMode StartWidgetRows::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// The width is that of the widest row. Vertically the minimum stays 0, so the list can be squeezed
// to any height, while the natural height is the full stack: rows of 20, 20 and 30 with a spacing
// of 8 give 86.
void StartWidgetRows::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        int rowMinimum = 0, rowNatural = 0, ignored = -1;
        rows_[i]->measure(orientation, orientation == Gtk::Orientation::VERTICAL ? forSize : -1, rowMinimum,
                          rowNatural, ignored, ignored);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = std::max(minimum, rowMinimum);
            natural = std::max(natural, rowNatural);
        } else {
            natural += rowNatural + (i > 0 ? spacing_ : 0);
        }
    }
}

void StartWidgetRows::size_allocate_vfunc(int width, int height, int) {
    std::vector<double> heights;
    for (auto* row : rows_) {
        int minimum = 0, natural = 0, ignored = -1;
        // Measured at the final width, since a row's height may depend on it.
        row->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        heights.push_back(std::max(minimum, natural));
    }
    shown_ = startRowsThatFit(heights, spacing_, height);
    int y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A row left out leaves the keyboard's reach with the pointer's.
        rows_[i]->set_child_visible(i < shown_);
        if (i >= shown_) continue;
        const int rowHeight = static_cast<int>(heights[i]);
        rows_[i]->size_allocate(Gtk::Allocation(0, y, width, rowHeight), -1);
        // Rows 30 high with a spacing of 8 start at 0, 38 and 76.
        y += rowHeight + spacing_;
    }
}

void StartWidgetRows::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Rows appended since the last layout lie beyond shown_ and are not drawn before they have
    // been allocated.
    for (std::size_t i = 0; i < rows_.size() && i < shown_; ++i) snapshot_child(*rows_[i], snapshot);
}

}  // namespace mirl
