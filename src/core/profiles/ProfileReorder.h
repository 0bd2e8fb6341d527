#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"

namespace mirl {

// Where a dragged profile would land: before or after the profile of the row under the pointer.
struct ProfileDropPosition {
    Uuid target;
    bool after = false;
    bool operator==(const ProfileDropPosition&) const = default;
};

namespace ProfileReorder {

// The content format of a dragged profile; it carries the profile's id as upper-case text.
inline constexpr const char* pasteboardType = "app.quorvel.mirl.profile";
// A press becomes a drag once the pointer has moved this far.
constexpr double dragThreshold = 4;

// The position for a pointer `y` points down a row of `rowHeight`: its lower half means after,
// the upper half and the exact middle before; none over the dragged row itself, for unknown
// ids, and where the drop would leave the order as it is.
std::optional<ProfileDropPosition> dropPosition(const std::vector<Uuid>& order, const Uuid& dragged,
                                                const Uuid& target, double y, double rowHeight);
// The profile `offset` places away in the order (−1 above, +1 below), or none.
std::optional<Uuid> neighborID(const std::vector<Uuid>& order, const Uuid& id, int offset);
// Whether a dragged text names exactly the dragged profile.
bool carriesProfile(std::string_view text, const Uuid& dragged);

// The drag image: the row's size held within 160…300 by 36…64.
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
Size dragImageSize(Size row);
// The insertion line: 24 points in from the row's leading edge, 2 high, at its top (before) or
// bottom (after).
struct Line {
    double x = 0, y = 0, width = 0, height = 2;
    bool operator==(const Line&) const = default;
};
Line insertionLine(Size row, bool after);

}  // namespace ProfileReorder

}  // namespace mirl
