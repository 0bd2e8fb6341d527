#pragma once

#include "core/base/Uuid.h"

namespace mirl {

// Two tabs shown side by side in one window; `fraction` is the left tab's share of the width.
struct BrowserSplit {
    Uuid left;
    Uuid right;
    double fraction = 0.5;

    bool operator==(const BrowserSplit&) const = default;
};

}  // namespace mirl
