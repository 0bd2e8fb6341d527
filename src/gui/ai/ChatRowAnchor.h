#pragma once

#include <gtkmm/adjustment.h>

#include <optional>
#include <utility>

#include "core/base/Uuid.h"

namespace mirl {

// Holds a chat transcript's view on one row while the rows above it are made and grow from
// their estimates; a scroll of the user's lets go of it.
class ChatRowAnchor {
public:
    void hold(const Uuid& turn, double offset) { held_ = std::make_pair(turn, offset); }
    bool holding() const { return held_.has_value(); }
    const Uuid& turn() const { return held_->first; }
    // The view moved: unless it was this anchor's own move, what stood there no longer holds it.
    void viewMoved() {
        if (!moving_) held_.reset();
    }
    // Puts the held row back where it stood, given where it is now; a row with no place (gone,
    // not laid out) lets go.
    void keep(Gtk::Adjustment& adjustment, std::optional<double> top);

private:
    std::optional<std::pair<Uuid, double>> held_;
    bool moving_ = false;
};

}  // namespace mirl
