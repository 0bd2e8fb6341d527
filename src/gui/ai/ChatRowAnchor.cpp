/*
 * Scrolls so that a held row keeps its distance from the view's top.
 */
#include "gui/ai/ChatRowAnchor.h"

#include <cmath>

namespace mirl {

void ChatRowAnchor::keep(Gtk::Adjustment& adjustment, std::optional<double> top) {
    if (!held_) return;
    if (!top) {
        held_.reset();
        return;
    }
    const double value = *top - held_->second;
    if (std::abs(adjustment.get_value() - value) < 0.5) return;
    // A viewMoved() call arriving during set_value() must not drop the hold.
    moving_ = true;
    adjustment.set_value(value);
    moving_ = false;
}

}  // namespace mirl
