#pragma once

#include <optional>

#include "core/base/Uuid.h"

namespace mirl {

// Where a dropped tab lands: next to the tab `target`, behind it when `after` is set.
struct TabDropPosition {
    Uuid target;
    bool after = false;
    bool operator==(const TabDropPosition&) const = default;
};

// Where a tab dragged over the pins would land: in the pinned row or the pin grid, next to
// the pin that `position` names.
struct PinDropPreview {
    bool row = false;
    std::optional<TabDropPosition> position;
    bool operator==(const PinDropPreview&) const = default;
};

}  // namespace mirl
