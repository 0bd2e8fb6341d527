/*
 * Places a child in a centred column of limited width. Measuring and allocating share the same
 * width calculation, so the height asked for fits the width the child later gets.
 */
#include "gui/ui/WidthClamp.h"

#include <algorithm>

namespace mirl {

WidthClamp::WidthClamp(Gtk::Widget& child, int maximum, int padding)
    : child_(child), maximum_(maximum), padding_(padding) {
    child_.set_parent(*this);
    set_hexpand(true);
}

int WidthClamp::childWidth(int width, int maximum, int padding) {
    // With a maximum of 600 and padding of 20, a width of 800 gives 600 and a width of 400 gives
    // 360; a width of 30 gives 0, not -10.
    return std::max(0, std::min(width - 2 * padding, maximum));
}

int WidthClamp::childLeft(int width, int maximum, int padding) {
    return std::max(padding, (width - childWidth(width, maximum, padding)) / 2);
}

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        child_.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
        minimum = std::min(minimum, maximum_) + 2 * padding_;
        natural = std::min(natural, maximum_) + 2 * padding_;
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    // `forSize` includes the padding, so the child is asked about its narrower column; otherwise
    // wrapped text could report too small a height.
    int width = forSize < 0 ? -1 : childWidth(forSize, maximum_, padding_);
    child_.measure(orientation, width, minimum, natural, minimumBaseline, naturalBaseline);
}

void WidthClamp::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Allocation area(childLeft(width, maximum_, padding_), 0, childWidth(width, maximum_, padding_), height);
    child_.size_allocate(area, baseline);
}

}  // namespace mirl
