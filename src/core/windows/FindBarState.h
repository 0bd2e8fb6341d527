#pragma once

#include <sigc++/signal.h>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The find bar of one window: whether it shows, and a token that changes each time its field
// should take the keyboard focus again.
class FindBarState {
public:
    sigc::signal<void()> objectWillChange;

    Published<bool> visible{objectWillChange, false};
    Published<Uuid> focusID{objectWillChange, Uuid::make()};
};

}  // namespace mirl
